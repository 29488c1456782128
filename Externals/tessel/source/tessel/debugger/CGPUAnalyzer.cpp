/*
 * Records the draw calls of a captured frame and measures which pixels, samples and vertices each
 * one produced. Beginning a capture recycles the previous one, opens a frame and changes a driver
 * option; draws are then opened, measured and closed one at a time, and ending the capture
 * finalizes them and restores the option. Results are integers in a per-draw vector, indexed by
 * column ids that the analyzer hands out by name. Pixel measurements go from frame buffer to mask,
 * from mask to owner map, and from either of those to a tile-compressed coverage. Records go back
 * to a pool, so their queries and feedback buffers can serve later draws.
 */
#include "tessel/debugger/CGPUAnalyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SClearRecord.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/io/Fs.h"

namespace tessel::debugger {

namespace {

// The tools match these reports by their source and text.
constexpr const char* kAnalyzerCheckSource = "include/tessel/debugger/CGPUAnalyzer_impl";

// A failed check also leaves the enclosing function with false, even when the report is silenced
// or asserts are off, so this fits only functions returning bool. The static flag belongs to one
// expansion, so silencing one site leaves the others active.
#define TESSEL_ANALYZER_CHECK(cond, line, text)                                                            \
    do {                                                                                                   \
        static std::atomic<bool> analyzerCheckNeverAgain_{false};                                          \
        if (!(cond)) {                                                                                     \
            if (!analyzerCheckNeverAgain_.load(std::memory_order_relaxed) && ::zkf::AreAssertsEnabled()) { \
                ::zkf::detail::OnAssertResult(::zkf::Assert(kAnalyzerCheckSource, line, "%s", text),       \
                                              analyzerCheckNeverAgain_);                                   \
            }                                                                                              \
            return false;                                                                                  \
        }                                                                                                  \
    } while (0)

// Reports `text` against the analyzer's own source, once per site until
// silenced, and goes on.
#define TESSEL_ANALYZER_REPORT(cond, text)                                                                         \
    do {                                                                                                           \
        static std::atomic<bool> analyzerReportNeverAgain_{false};                                                 \
        if (!(cond) && !analyzerReportNeverAgain_.load(std::memory_order_relaxed) && ::zkf::AreAssertsEnabled()) { \
            ::zkf::detail::OnAssertResult(::zkf::Assert(kAnalyzerSource, __LINE__, "%s", text),                    \
                                          analyzerReportNeverAgain_);                                              \
        }                                                                                                          \
    } while (0)

constexpr const char* kAnalyzerSource = "source/tessel/debugger/CGPUAnalyzer";

// 10 ms polls of a query's availability before its result is read.
constexpr int kQueryPolls = 5;

// The position of a name becomes its column id, because the constructor registers the names in
// this order and ids count up from 0. The order must therefore follow the ECC_ constants, which
// are used directly as column ids.
constexpr const char* kCpuColumns[CGPUAnalyzer::ECC_COUNT] = {
    "cpu_draw_rank",
    "cpu_draw_uid",
    "cpu_primitive_type",
    "cpu_primitive_count",
    "cpu_vertex_count",
    "cpu_index_count",
    "cpu_vertex_count_per_primitive",
    "cpu_material_renderer_id",
    "cpu_technique_id",
    "cpu_pass_id",
    "cpu_is_transparent",
    "cpu_viewport_x",
    "cpu_viewport_y",
    "cpu_viewport_w",
    "cpu_viewport_h",
};

// Robert Jenkins' 32-bit integer hash.
u32 jenkinsHash(u32 a)
{
    // Unsigned arithmetic wraps modulo 2^32, which the mixing relies on. Changing a step, a
    // constant or the order changes the draw uids built from this hash.
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

}  // namespace

void CGPUAnalyzer::setDrawValue(std::vector<s32>& values, u32 index, s32 value)
{
    // Columns may be set in any order: writing column 5 of an empty vector makes six entries, the
    // first five 0. A column that was skipped this way reads as 0, just like one that was set to
    // 0.
    if (values.size() <= index) {
        values.resize(size_t(index) + 1, 0);
    }
    values[index] = value;
}

s32 CGPUAnalyzer::getDrawValue(const SCaptureDrawRecord& draw, const char* name, s32 fallback) const
{
    // The fallback covers an unknown name and a column past the end of this draw's vector. A
    // column inside the vector that was never set gives 0, not the fallback.
    const s32 index = findValueName(name);
    if (index < 0 || size_t(index) >= draw.values.size()) {
        return fallback;
    }
    return draw.values[size_t(index)];
}

u32 CGPUAnalyzer::getPrimitiveClass(u32 primitiveType)
{
    // The class equals the number of vertices in one separate primitive of that kind; types not
    // listed, quads among them, give 0.
    switch (primitiveType) {
    case video::EPT_POINTS:
        return 1;
    case video::EPT_LINE_STRIP:
    case video::EPT_LINE_LOOP:
    case video::EPT_LINES:
        return 2;
    case video::EPT_TRIANGLE_STRIP:
    case video::EPT_TRIANGLE_FAN:
    case video::EPT_TRIANGLES:
        return 3;
    default:
        return 0;
    }
}

// ---- end of what the capture passes keep ----

// ---- Columns ----

CGPUAnalyzer::CGPUAnalyzer(video::IVideoDriver* driver) : m_driver(driver)
{
    // This has to come before any other column is registered, or the fixed names would not get the
    // ids from 0 up.
    for (const char* name : kCpuColumns) {
        getColumnId(name);
    }
}

CGPUAnalyzer::~CGPUAnalyzer() = default;

u32 CGPUAnalyzer::getColumnId(const char* name)
{
    // A null name is treated as the empty name.
    const std::string key = name != nullptr ? name : "";
    const auto found = m_columnIds.find(key);
    if (found != m_columnIds.end()) {
        return found->second;
    }
    // The id is the index the name is about to take in m_valueNames, so the map and the vector
    // must grow together. reset() leaves both alone, which keeps ids stable from one capture to
    // the next.
    const u32 id = u32(m_valueNames.size());
    m_columnIds.emplace(key, id);
    m_valueNames.push_back(key);
    return id;
}

s32 CGPUAnalyzer::findValueName(const char* name) const
{
    // Unlike getColumnId this does not register the name, so asking for a column that nobody
    // measured adds none.
    const auto found = m_columnIds.find(name != nullptr ? name : "");
    return found != m_columnIds.end() ? s32(found->second) : -1;
}

// ---- Capture options and the tools' folder ----

void addCaptureOption(u32& flags, const char* name, s32 enabled)
{
    static constexpr struct {
        const char* name;
        u32 flag;
    } kOptions[] = {
        {"add_points", ECF_POINTS},
        {"add_lines", ECF_LINES},
        {"add_triangles", ECF_TRIANGLES},
        {"read_frame_buffer", ECF_READ_FRAME_BUFFER},
    };
    // Options only add bits: a zero enabled leaves the flag as it was instead of clearing it, and
    // a name outside the table is ignored.
    if (enabled == 0 || name == nullptr) {
        return;
    }
    for (const auto& option : kOptions) {
        if (std::strcmp(option.name, name) == 0) {
            flags |= option.flag;
            return;
        }
    }
}

std::string getToolsPath()
{
    // A non-empty environment variable wins over the settings file. If neither gives a path the
    // result is an empty string and the log tells which step failed.
    const char* configured = std::getenv("ZK_ENGINE_TOOLS");
    if (configured != nullptr && configured[0] != 0) {
        return configured;
    }
    zkf::Fs* fs = zkf::Fs::GetInstance();
    const char* home = fs != nullptr ? fs->GetHomeDir() : nullptr;
    std::ifstream settings;
    if (home != nullptr && home[0] != 0) {
        settings.open(std::string(home) + "/settings.ini");
    }
    if (!settings.is_open()) {
        os::Printer::log("Could not open the registry key.", ELL_ERROR);
        return {};
    }
    // The carriage return is trimmed as well, so a file with CRLF line ends gives the same values
    // as one with plain line feeds.
    const auto trimmed = [](const std::string& text) -> std::string {
        const size_t first = text.find_first_not_of(" \t\r");
        return first == std::string::npos ? std::string()
                                          : text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    };
    std::string line;
    while (std::getline(settings, line)) {
        // Splitting at the first equals sign lets the value contain more of them: "EngineTools =
        // /opt/a=b" gives "/opt/a=b".
        const size_t equals = line.find('=');
        if (equals != std::string::npos && trimmed(line.substr(0, equals)) == "EngineTools") {
            const std::string value = trimmed(line.substr(equals + 1));
            // An entry with an empty value does not end the search; a later line may still give
            // the path.
            if (!value.empty()) {
                return value;
            }
        }
    }
    os::Printer::log("Could not get the event message file.", ELL_ERROR);
    return {};
}

// ---- Capture lifecycle ----

void CGPUAnalyzer::beginCapture(const SFrameDesc& desc, s32 mode, u32 flags)
{
    // Draws and coverages of the previous capture are dropped here, so results have to be read
    // before the next capture begins.
    reset();
    TESSEL_ANALYZER_REPORT(desc.SubId != -1, "frameDesc.SubId != -1");
    // Must be set before setFrameBuffer, which reads the flags to choose the mode of the new
    // frame.
    m_captureFlags = flags;
    setFrameBuffer(desc, mode);
    if (desc.SubId != -1) {
        m_mainFrame = m_currentFrame;
        // The window's rows are read upright, as a screen capture gives them.
        m_mainFrame->RowOrder = 0;
    }
    m_state = ES_CAPTURING;
    if (m_driver != nullptr) {
        // The option's present value is kept so that endFrame can put it back.
        m_keptRenderTargetOption = m_driver->getOption(video::EDO_MULTISAMPLING_OFF);
        m_driver->setOption(video::EDO_MULTISAMPLING_OFF, true);
    }
}

SCaptureFrame& CGPUAnalyzer::beginCapture(s32 mode, u32 width, u32 height)
{
    SFrameDesc desc;
    desc.Name = "FB";
    desc.Width = s32(width);
    desc.Height = s32(height);
    beginCapture(desc, mode, ECF_POINTS | ECF_LINES | ECF_TRIANGLES | ECF_QUADS | ECF_READ_FRAME_BUFFER);
    return *m_mainFrame;
}

void CGPUAnalyzer::setFrameBuffer(const SFrameDesc& desc, s32 mode)
{
    if (desc.SubId == -1) {
        // The frame left keeps its final colour image; only frames measured
        // through the frame buffer read one.
        if (m_currentFrame != nullptr && m_currentFrame->Mode != CFrame::EM_QUERIES) {
            // A null draw reads the whole frame rather than one viewport.
            m_currentFrame->readFrameBuffer(CFrame::ERT_COLOR, 0, nullptr);
        }
        m_currentFrame = m_mainFrame;
        return;
    }
    // Any SubId other than -1 opens a new frame and makes it current. The main frame stays in
    // m_mainFrame, which is how a later -1 finds its way back to it.
    auto created = std::make_unique<CFrame>();
    created->analyzer = this;
    created->Index = s32(m_frames.size());
    created->Name = desc.Name;
    created->Width = desc.Width;
    created->Height = desc.Height;
    created->SubId = desc.SubId;
    created->Aux = desc.Aux;
    // Without ECF_READ_FRAME_BUFFER the mode asked for is replaced by 1.
    created->Mode = (m_captureFlags & ECF_READ_FRAME_BUFFER) != 0 ? mode : 1;
    // The raw pointer stays good when m_frames grows, because the vector moves the owning pointers
    // and not the frames.
    m_currentFrame = created.get();
    m_frames.push_back(std::move(created));
}

void CGPUAnalyzer::endFrame()
{
    // Draws are finalized only now because an opaque draw's pixels are known only after the later
    // draws had their chance to cover them.
    for (const std::unique_ptr<SCaptureDrawRecord>& draw : m_draws) {
        draw->finalize();
    }
    // Cleared first, so that the switch back reads the last frame's colour image and then leaves
    // no current frame. The mode passed below is not used on that path.
    m_mainFrame = nullptr;
    SFrameDesc back;
    back.SubId = -1;
    setFrameBuffer(back, 2);
    if (m_driver != nullptr) {
        m_driver->setOption(video::EDO_MULTISAMPLING_OFF, m_keptRenderTargetOption);
    }
    m_state = ES_COMPLETE;
}

void CGPUAnalyzer::endCapture()
{
    // Outside a capture this does nothing, so a second call is harmless.
    if (m_state == ES_CAPTURING) {
        endFrame();
    }
}

void CGPUAnalyzer::reset()
{
    m_state = ES_IDLE;
    m_currentFrame = nullptr;
    m_mainFrame = nullptr;
    // Frames are emptied here but stay in the list, so Index goes on counting across captures.
    for (const std::unique_ptr<CFrame>& frame : m_frames) {
        frame->clear();
    }
    if (m_currentDraw) {
        m_pool.push_back(std::move(m_currentDraw));
    }
    for (std::unique_ptr<SCaptureDrawRecord>& draw : m_draws) {
        m_pool.push_back(std::move(draw));
    }
    m_draws.clear();
    // A coverage is created with the address of its draw record. Dropping the coverages here keeps
    // them from referring to a record that the pool hands out for another draw.
    m_coverages.clear();
    // Starting from an empty history lets the same sequence of draws produce the same uids in the
    // next capture.
    resetUidHistory();
}

s32 CGPUAnalyzer::getObjectId(const char* category, const void* object)
{
    // Ids count from 0 separately within each category, and the address alone identifies the
    // object; it is not dereferenced.
    std::map<const void*, s32>& registry = m_objectIds[category != nullptr ? category : ""];
    const auto found = registry.find(object);
    if (found != registry.end()) {
        return found->second;
    }
    // The size is taken before the insertion, so the third new object of a category gets id 2.
    const s32 id = s32(registry.size());
    registry.emplace(object, id);
    return id;
}

// ---- Draw identifiers ----

void CGPUAnalyzer::resetUidHistory()
{
    for (u32& entry : m_uidHistory) {
        entry = 0;
    }
    m_uidHistoryIndex = 0;
}

u32 CGPUAnalyzer::computeDrawUid(u64 materialStateKey, u32 technique, const video::CVertexStreams* streams,
                                 const video::SIndexStream& primitives)
{
    ++m_drawUidCount;
    const u32 count = primitives.IndexCount;
    // The 64-bit key is split because the hash takes 32 bits. The last entry is the vertex span,
    // held at 0 when EndVertex lies before FirstVertex: 10 and 4 give 4 - min(10, 4) = 0 instead
    // of a wrapped value.
    const u32 values[] = {
        u32(materialStateKey),
        u32(materialStateKey >> 32),
        technique,
        primitives.PrimitiveType,
        primitives.IndexType,
        video::getPrimitiveCount(primitives.PrimitiveType, count),
        video::getTriangleCount(primitives.PrimitiveType, count),
        count,
        primitives.FirstVertex,
        primitives.EndVertex - std::min(primitives.FirstVertex, primitives.EndVertex),
    };
    u32 uid = 0;
    for (u32 value : values) {
        uid ^= jenkinsHash(value);
    }
    // Folding in the stream layout separates draws that agree in material and counts but read
    // their vertices differently. XOR ignores order, so the streams may come in any sequence.
    if (streams != nullptr) {
        for (const video::SVertexStream* stream = streams->getStreams(); stream != streams->getStreamsEnd(); ++stream) {
            uid ^= jenkinsHash(stream->Offset) ^ jenkinsHash(stream->Attribute) ^
                   jenkinsHash(stream->ComponentType | u32(stream->ComponentCount) << 16) ^ jenkinsHash(stream->Stride);
        }
    }
    // Mixing in recent draws gives a repeated draw another uid according to what came before it.
    for (u32 entry : m_uidHistory) {
        uid ^= entry;
    }
    // The hash is stored and not the uid itself: with the plain uid, repeating the first draw at
    // once would XOR its uid with itself and give 0. The index steps through four slots, so the
    // oldest entry is overwritten.
    m_uidHistory[m_uidHistoryIndex] = jenkinsHash(uid);
    m_uidHistoryIndex = (m_uidHistoryIndex + 1) & 3;
    return uid;
}

// ---- Draw records ----

std::unique_ptr<SCaptureDrawRecord> CGPUAnalyzer::takeRecord()
{
    // m_allocatedDraws counts records newly made, not reuses. A pooled record still owns its query
    // objects and feedback buffer, which saves creating them again.
    if (m_pool.empty()) {
        ++m_allocatedDraws;
        return std::make_unique<SCaptureDrawRecord>();
    }
    std::unique_ptr<SCaptureDrawRecord> record = std::move(m_pool.back());
    m_pool.pop_back();
    return record;
}

bool CGPUAnalyzer::beginDrawCall(u32 uid, u32 key, u32 transparent, const core::recti& viewport, u32 primitiveType,
                                 u32 primitiveCount, u32 vertexCount, u32 indexCount)
{
    TESSEL_ANALYZER_REPORT(!m_currentDraw, "CurrentDrawCall == 0");
    // The range tests rely on the enum listing points, lines, triangles and quads in that order. A
    // type beyond the quads needs no flag and is captured whatever the flags say.
    u32 needed = 0;
    if (primitiveType == video::EPT_POINTS) {
        needed = ECF_POINTS;
    } else if (primitiveType <= video::EPT_LINES) {
        needed = ECF_LINES;
    } else if (primitiveType <= video::EPT_TRIANGLES) {
        needed = ECF_TRIANGLES;
    } else if (primitiveType <= video::EPT_QUADS) {
        needed = ECF_QUADS;
    }
    // Returns before anything is opened, so after false there is no new draw to measure.
    if (needed != 0 && (m_captureFlags & needed) == 0) {
        return false;
    }
    // A draw that was opened but not closed goes back to the pool and does not appear among the
    // results.
    if (m_currentDraw) {
        m_pool.push_back(std::move(m_currentDraw));
    }
    m_currentDraw = takeRecord();
    SCaptureDrawRecord& draw = *m_currentDraw;
    TESSEL_ANALYZER_REPORT(draw.PendingQueries.empty(), "PendingQueries.empty()");
    // The pooled record still carries data of its last draw. Values and links are emptied here,
    // while the query objects stay for addQuery to reuse.
    draw.PendingQueries.clear();
    draw.coverageLinks.clear();
    draw.values.clear();
    draw.analyzer = this;
    draw.frame = m_currentFrame;
    // Ranks start at 1, so they cannot be mistaken for the -1 that marks an unowned pixel in the
    // owner map.
    draw.setValue(ECC_DRAW_RANK, s32(m_draws.size() + 1));
    draw.setValue(ECC_DRAW_UID, s32(uid));
    draw.setValue(ECC_PRIMITIVE_TYPE, s32(primitiveType));
    draw.setValue(ECC_PRIMITIVE_COUNT, s32(primitiveCount));
    draw.setValue(ECC_VERTEX_COUNT, s32(vertexCount));
    draw.setValue(ECC_INDEX_COUNT, s32(indexCount));
    // getVerticesPerPrimitive reads the primitive type column, so that column has to be set first.
    draw.setValue(ECC_VERTEX_COUNT_PER_PRIMITIVE, s32(draw.getVerticesPerPrimitive()));
    // The key packs the renderer id above bit 16, the technique in bits 8 to 15 and the pass in
    // bits 0 to 7: 0x00120305 gives renderer 18, technique 3 and pass 5.
    draw.setValue(ECC_MATERIAL_RENDERER_ID, s32(key >> 16));
    draw.setValue(ECC_TECHNIQUE_ID, s32((key >> 8) & 255));
    draw.setValue(ECC_PASS_ID, s32(key & 255));
    draw.setValue(ECC_IS_TRANSPARENT, s32(transparent & 255));
    // The viewport clipped to the frame; one wholly outside keeps its
    // corner on the frame's edge with no extent.
    const s32 width = m_currentFrame != nullptr ? m_currentFrame->Width : 0;
    const s32 height = m_currentFrame != nullptr ? m_currentFrame->Height : 0;
    const s32 right = std::min(width, viewport.LowerRightCorner.X);
    const s32 bottom = std::min(height, viewport.LowerRightCorner.Y);
    // In an 800 by 600 frame, a viewport from (-10, 20) to (300, 700) gives x = 0, y = 20, right =
    // 300 and bottom = 600, so the extent is 300 by 580. Taking the minimum with right and bottom
    // keeps the extent from going negative.
    const s32 x = std::min(std::max(viewport.UpperLeftCorner.X, 0), right);
    const s32 y = std::min(std::max(viewport.UpperLeftCorner.Y, 0), bottom);
    draw.setValue(ECC_VIEWPORT_X, x);
    draw.setValue(ECC_VIEWPORT_Y, y);
    draw.setValue(ECC_VIEWPORT_W, right - x);
    draw.setValue(ECC_VIEWPORT_H, bottom - y);
    return true;
}

SCaptureDrawRecord* CGPUAnalyzer::beginDrawCall(s32 x0, s32 y0, s32 x1, s32 y1)
{
    if (!isFrameCaptureActive()) {
        return nullptr;
    }
    // Opens an opaque triangle draw with zero uid, key and counts, for which only the viewport is
    // given. It is still subject to the triangle flag, so the caller must expect null.
    if (!beginDrawCall(0, 0, 0, core::recti(x0, y0, x1, y1), video::EPT_TRIANGLES, 0, 0, 0)) {
        return nullptr;
    }
    // The analyzer keeps ownership. The record's address survives endDrawCall, which moves only
    // the owning pointer into the list.
    return m_currentDraw.get();
}

void CGPUAnalyzer::endDrawCall()
{
    TESSEL_ANALYZER_REPORT(m_currentDraw, "CurrentDrawCall");
    if (!m_currentDraw) {
        return;
    }
    // The list order is the order in which draws are closed, and its size gives the next draw its
    // rank.
    m_draws.push_back(std::move(m_currentDraw));
    CGPUDebugger::sendAnalyzerProgress(u32(m_draws.size()));
}

void CGPUAnalyzer::endDraw(video::IVideoDriver& driver)
{
    // A draw that the capture flags filtered out gets here without a record, so this returns
    // quietly where endDrawCall would report.
    if (!m_currentDraw) {
        return;
    }
    // Queries must end before endDrawCall, which moves the record away and leaves m_currentDraw
    // empty.
    m_currentDraw->endQueries(driver);
    endDrawCall();
}

s32 CGPUAnalyzer::newCoverage(const SCaptureDrawRecord& draw)
{
    m_coverages.push_back(std::make_unique<CCoverage>(&draw));
    // The index is what records and masks pass around; it stays valid until reset() empties the
    // list.
    return s32(m_coverages.size() - 1);
}

// ---- Record operations ----

void SCaptureDrawRecord::setValue(u32 column, s32 value)
{
    CGPUAnalyzer::setDrawValue(values, column, value);
}

s32 SCaptureDrawRecord::getRank() const
{
    return getValue(CGPUAnalyzer::ECC_DRAW_RANK);
}

u32 SCaptureDrawRecord::getVerticesPerPrimitive() const
{
    // Strips and fans count like lists: types 4 to 6 all give 3. Other types give 0, which leads
    // to an empty feedback size, and finalize() tests for that before dividing.
    switch (getValue(CGPUAnalyzer::ECC_PRIMITIVE_TYPE)) {
    case 0:
        return 1;
    case 1:
    case 2:
    case 3:
        return 2;
    case 4:
    case 5:
    case 6:
        return 3;
    default:
        return 0;
    }
}

core::recti SCaptureDrawRecord::getViewport() const
{
    const s32 x = getValue(CGPUAnalyzer::ECC_VIEWPORT_X);
    const s32 y = getValue(CGPUAnalyzer::ECC_VIEWPORT_Y);
    return core::recti(x, y, x + getValue(CGPUAnalyzer::ECC_VIEWPORT_W), y + getValue(CGPUAnalyzer::ECC_VIEWPORT_H));
}

s32 SCaptureDrawRecord::findCoverage(s32 column) const
{
    const auto found = coverageLinks.find(column);
    // -1 means the column has no coverage, and the measuring functions reject it as an index.
    return found != coverageLinks.end() ? found->second : -1;
}

void SCaptureDrawRecord::addQuery(video::IVideoDriver& driver, u32 column, u32 type)
{
    // Written first, so the column exists and reads 0 even when the driver lacks this kind of
    // query or cannot create one.
    setValue(column, 0);
    // The query kinds' features follow each other in E_QUERY_TYPE order
    // (bits 17 to 22 of the second feature word).
    if (type >= video::EQT_COUNT || !driver.queryFeature(video::EVDF_QUERY_SAMPLE_COUNT + type)) {
        return;
    }
    // Queries are stored at the index of their column, which lets finalize() write each result
    // without a lookup. The gaps hold null and are skipped there.
    if (queries.size() <= column) {
        queries.resize(size_t(column) + 1);
    }
    // A reused record already has its query for this column, so one is created only when the slot
    // is empty.
    if (!queries[column]) {
        queries[column] = driver.createQueryChecked(type);
    }
    if (queries[column]) {
        // The pending list holds raw pointers; the record's queries vector keeps the objects
        // alive.
        PendingQueries.push_back(queries[column].get());
    }
}

void SCaptureDrawRecord::beginQueries(video::IVideoDriver& driver)
{
    // Has to run after the addQuery calls and before the measured draw is issued, with endQueries
    // following the draw.
    for (video::IQuery* query : PendingQueries) {
        driver.beginQuery(query);
    }
}

void SCaptureDrawRecord::endQueries(video::IVideoDriver& driver)
{
    for (video::IQuery* query : PendingQueries) {
        driver.endQuery(query);
    }
    // The next beginDrawCall that reuses this record expects an empty list and reports otherwise.
    // The results are fetched later, in finalize().
    PendingQueries.clear();
}

video::IBuffer* SCaptureDrawRecord::getFeedbackBuffer(video::IVideoDriver& driver)
{
    // Created on first use and then kept with the record. Read access is requested because
    // finalize() maps the buffer to count vertices.
    if (!transformFeedbackBuffer) {
        transformFeedbackBuffer =
            driver.createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STREAM | video::EBU_READ, 0));
        if (!transformFeedbackBuffer) {
            return nullptr;
        }
    }
    // Sixteen bytes per vertex hold four f32 values, so 100 triangles need 3 * 100 * 16 = 4800
    // bytes. The product is formed in 64 bits and capped below, so a huge count cannot wrap to a
    // small buffer; a negative count is taken as 0.
    const u64 size =
        u64(getVerticesPerPrimitive()) * u64(std::max(getValue(CGPUAnalyzer::ECC_PRIMITIVE_COUNT), 0)) * 16u;
    transformFeedbackBuffer->reset(u32(std::min<u64>(size, 0x7FFFFFFFu)), nullptr, false);
    // The binding lasts until finalize() unbinds the same slot.
    transformFeedbackBuffer->bind(0, 0);
    return transformFeedbackBuffer.get();
}

void SCaptureDrawRecord::finalize()
{
    if (analyzer == nullptr) {
        return;
    }
    const u32 filled = analyzer->getColumnId("fb_sample_filled");
    s32 coverage = -1;
    s32 count = 0;
    // A transparent draw owns no pixels in the owner map, so its filled value and coverage are
    // taken from the samples it passed. Those must have been recorded before this point, and both
    // columns then refer to one coverage.
    if (getValue(CGPUAnalyzer::ECC_IS_TRANSPARENT) != 0) {
        const u32 passed = analyzer->getColumnId("fb_sample_passed");
        coverage = findCoverage(s32(passed));
        count = getValue(passed);
    } else {
        // Without an owner map of the frame the draw owns no pixel.
        coverage = analyzer->newCoverage(*this);
        count = frame != nullptr ? frame->computeOwnerCoverage(coverage, *this) : 0;
    }
    setValue(filled, count);
    coverageLinks[s32(filled)] = coverage;

    // The index is both the query's slot and its result column.
    for (u32 column = 0; column < queries.size(); ++column) {
        video::IQuery* query = queries[column].get();
        if (query == nullptr) {
            continue;
        }
        // Poll a few times; then take the result anyway: the graphics
        // interface's result read waits for a query still running, and a
        // driver whose queries never report (a stand-in) must not hold the
        // render thread forever.
        for (int poll = 0; query->State == 1; ++poll) {
            if (query->isResultAvailable() || poll == kQueryPolls) {
                query->State = 2;
            } else {
                zkf::Thread::Sleep(10);
            }
        }
        s32 result = 0;
        // The cached value lets a later pass over the same query skip the driver.
        if (query->State == 3) {
            result = query->CachedResult;
        } else if (query->State == 2) {
            result = s32(query->getResult());
            query->CachedResult = result;
            query->State = 3;
        } else {
            os::Printer::log("quering result of query object before first use", ELL_WARNING);
        }
        setValue(column, result);
    }

    const u32 enable = analyzer->getColumnId("tfb_enable");
    const u32 written = analyzer->getColumnId("tfb_vertex_written");
    const u32 unclipped = analyzer->getColumnId("tfb_vertex_unclipped");
    // Without a feedback buffer only the enable column is written, so tfb_enable tells whether the
    // two vertex counts mean anything.
    if (!transformFeedbackBuffer) {
        setValue(enable, 0);
        return;
    }
    const u32 perPrimitive = getVerticesPerPrimitive();
    // Must follow the query loop above, which fills this column. Looking it up with findValueName
    // avoids adding the column when nobody asked for it.
    const s32 primitiveColumn = analyzer->findValueName("gpu_primitive_written");
    const u32 primitives = u32(std::max(primitiveColumn >= 0 ? getValue(u32(primitiveColumn)) : 0, 0));
    // Never read past what the buffer holds, whatever the query says.
    const u32 bytes = transformFeedbackBuffer->getSize();
    const u32 stride = perPrimitive * 16u;
    // A triangle takes 48 bytes, so a buffer of 4800 bytes limits a query result of 120 primitives
    // to 100. A zero stride, from a type without a vertex count, gives 0 instead of a division by
    // zero.
    const u32 kept = stride != 0 ? std::min(primitives, bytes / stride) : 0;
    u32 inside = 0;
    if (kept != 0) {
        const void* mapped = transformFeedbackBuffer->map(video::EBMA_READ, 0, kept * stride, 0);
        // A failed mapping leaves the count at 0.
        if (mapped != nullptr) {
            inside = countUnclippedVertices(static_cast<const f32*>(mapped), perPrimitive, kept);
            transformFeedbackBuffer->unmap();
        }
    }
    setValue(enable, 1);
    // The written count follows the query, not the limited number: 120 triangles give 360 even if
    // only 100 could be read back.
    setValue(written, s32(perPrimitive * primitives));
    setValue(unclipped, s32(inside));
    transformFeedbackBuffer->unbind(0, 0);
}

u32 countUnclippedVertices(const f32* vertices, u32 perPrimitive, u32 primitives)
{
    u32 inside = 0;
    for (u32 p = 0; p < primitives; ++p) {
        // Vertices are four consecutive f32 values in the order x, y, z, w, with the primitives
        // laid end to end.
        const f32* primitive = vertices + size_t(p) * perPrimitive * 4;
        for (u32 v = 0; v < perPrimitive; ++v) {
            const f32* xyzw = primitive + v * 4;
            const f32 w = std::fabs(xyzw[3]);
            // Only the upper bounds count, as the tool expects.
            if (xyzw[0] <= w && xyzw[1] <= w && xyzw[2] <= w) {
                // One vertex inside counts the whole primitive, and the break keeps it from
                // counting again: of two triangles with one vertex inside between them, the result
                // is 3.
                inside += perPrimitive;
                break;
            }
        }
    }
    return inside;
}

// ---- Coverage encoding ----

void CCaptureCoverage::reset()
{
    // The box starts inverted, with its minimum above its maximum. getOrigin and getSize test the
    // pixel count first, so an empty coverage does not expose these values.
    minX = 0xFFFF;
    minY = 0xFFFF;
    maxX = 0;
    maxY = 0;
    setTileCount(0);
    m_codes.clear();
    m_pixelCount = 0;
}

void CCaptureCoverage::setTileCount(s32 count)
{
    m_tileCount = std::max(count, 0);
    // Two bits per tile, rounded up to whole bytes: four tiles give (8 + 6) >> 3 = 1 byte and five
    // give (10 + 6) >> 3 = 2. The bytes must start at zero because build() ORs the types in.
    m_tileTypes.assign(m_tileCount != 0 ? size_t((2 * m_tileCount + 6) >> 3) : 0, 0);
}

core::vector2di CCaptureCoverage::getOrigin() const
{
    // A pixel count of -1, meaning all pixels are set, passes this test as well, so a full
    // coverage still reports its box.
    return m_pixelCount != 0 ? core::vector2di(minX, minY) : core::vector2di(0, 0);
}

core::dimension2di CCaptureCoverage::getSize() const
{
    // The maxima are inclusive, hence the + 1: columns 10 to 19 give a width of 10.
    return m_pixelCount != 0 ? core::dimension2di(maxX - minX + 1, maxY - minY + 1) : core::dimension2di(0, 0);
}

const u8* CCaptureCoverage::getChunk(s32 index, s32& length) const
{
    // Chunk 0 holds the packed tile types and chunk 1 the code bytes. The pointer leads into this
    // object's own vectors, so it is valid only until the coverage is built or reset again.
    if (index == 0) {
        length = s32((2 * m_tileCount + 6) >> 3);
        return m_tileTypes.empty() ? nullptr : m_tileTypes.data();
    }
    if (index == 1) {
        length = s32(m_codes.size());
        return m_codes.empty() ? nullptr : m_codes.data();
    }
    TESSEL_ANALYZER_REPORT(false, "Bad chunck");
    length = 0;
    return nullptr;
}

template <typename IsSet>
void CCaptureCoverage::build(s32 width, s32 height, SWorkspace& workspace, IsSet isSet)
{
    // Works in two passes: the first finds the bounding box and the count, the second encodes the
    // box in tiles of 8 by 8 pixels. With nothing set the coverage stays in its reset state.
    reset();
    workspace.output.clear();
    if (width <= 0 || height <= 0) {
        return;
    }
    s64 count = 0;
    s32 x1 = width;
    s32 y1 = height;
    s32 x2 = -1;
    s32 y2 = -1;
    for (s32 y = 0; y < height; ++y) {
        for (s32 x = 0; x < width; ++x) {
            if (isSet(x, y)) {
                ++count;
                x1 = std::min(x1, x);
                x2 = std::max(x2, x);
                y1 = std::min(y1, y);
                y2 = std::max(y2, y);
            }
        }
    }
    if (count == 0) {
        return;
    }
    minX = u16(x1);
    minY = u16(y1);
    maxX = u16(x2);
    maxY = u16(y2);
    // A fully set area is marked by -1 and gets a box but no tiles, so code using the count must
    // handle that value.
    if (count == s64(width) * height) {
        m_pixelCount = -1;
        return;
    }
    m_pixelCount = s32(count);
    const s32 boxWidth = x2 - x1 + 1;
    const s32 boxHeight = y2 - y1 + 1;
    // Partial tiles count as whole ones: a box 20 wide and 9 high has 3 * 2 = 6 tiles.
    setTileCount(((boxHeight + 7) >> 3) * ((boxWidth + 7) >> 3));
    s32 tile = 0;
    for (s32 ty = 0; ty < boxHeight; ty += 8) {
        const s32 rows = std::min(8, boxHeight - ty);
        for (s32 tx = 0; tx < boxWidth; tx += 8, ++tile) {
            // Tiles at the right and bottom edges are cut to the box, so the last tile of a box 20
            // wide has 4 columns. Its pixels are numbered with that smaller width, and a decoder
            // needs the box size to do the same.
            const s32 columns = std::min(8, boxWidth - tx);
            const s32 pixels = rows * columns;
            s32 set = 0;
            for (s32 i = 0; i < pixels; ++i) {
                const u8 flag = isSet(x1 + tx + i % columns, y1 + ty + i / columns) ? 1 : 0;
                workspace.flags[i] = flag;
                set += flag;
            }
            u32 type = 0;
            s32 codeLength = 0;
            // Types 1 (nothing set) and 2 (all set) add no code bytes. Type 3 is followed by runs
            // and type 0 by a plain bit mask.
            if (set == 0) {
                type = 1;
            } else if (set == pixels) {
                type = 2;
            } else {
                // Runs of equal pixels, one byte each: at most 63 long, the
                // value in bit 6 and bit 7 on the tile's last run.
                for (s32 i = 0; i < pixels;) {
                    s32 run = 1;
                    while (i + run < pixels && run < 63 && workspace.flags[i + run] == workspace.flags[i]) {
                        ++run;
                    }
                    // In a full tile whose first 10 pixels are set and the other 54 clear, the
                    // runs are 10 | 64 = 0x4A and 54, which becomes 0xB6 with the end bit.
                    // Alternating pixels can need 64 bytes here before the mask replaces them, so
                    // the code buffer must hold that many.
                    workspace.code[codeLength++] = u8(run | (workspace.flags[i] << 6));
                    i += run;
                }
                workspace.code[codeLength - 1] |= 0x80;
                const s32 maskLength = (pixels + 7) >> 3;
                // The mask is used only when strictly shorter; a tie keeps the runs. A full tile
                // has a mask of 8 bytes, so nine or more runs lose to it.
                if (codeLength > maskLength) {
                    // The run bytes still lie in this buffer and must be cleared before mask bits
                    // are ORed in. The mask itself is taken from the flags.
                    for (s32 b = 0; b < maskLength; ++b) {
                        workspace.code[b] = 0;
                    }
                    for (s32 i = 0; i < pixels; ++i) {
                        // The lowest bit comes first: pixel 10 goes to bit 2 of byte 1.
                        workspace.code[i >> 3] |= u8(workspace.flags[i] << (i & 7));
                    }
                    codeLength = maskLength;
                    type = 0;
                } else {
                    type = 3;
                }
            }
            // Codes are appended in tile order without offsets, so a reader has to walk the tiles
            // from the first one.
            workspace.output.insert(workspace.output.end(), workspace.code, workspace.code + codeLength);
            // Four tiles share a byte, the first in the lowest bits: tile 5 goes to bits 2 and 3
            // of byte 1.
            m_tileTypes[size_t(tile) >> 2] |= u8(type << ((tile & 3) * 2));
        }
    }
    if (!workspace.output.empty()) {
        // Copied and not moved, so the workspace keeps its storage for the next coverage.
        m_codes = workspace.output;
    }
}

void CCaptureCoverage::buildFromOwner(s32 width, s32 height, SWorkspace& workspace, const s32* source, s32 rowLength,
                                      s32 rank)
{
    // The row length counts map entries, not bytes.
    build(width, height, workspace,
          [&](s32 x, s32 y) { return source[size_t(y) * size_t(rowLength) + size_t(x)] == rank; });
}

void CCaptureCoverage::buildFromMask(s32 width, s32 height, SWorkspace& workspace, const u8* source, s32 rowLength,
                                     u8 bit)
{
    // Testing one bit lets a single mask serve several statistics.
    build(width, height, workspace,
          [&](s32 x, s32 y) { return (source[size_t(y) * size_t(rowLength) + size_t(x)] & bit) != 0; });
}

// ---- Frame-buffer measuring ----

bool SCaptureFrame::checkSlot(u32 slot, const SCaptureDrawRecord* draw, bool needPixels) const
{
    // A null draw stands for the whole frame. Reading calls this without the pixel checks, since
    // it is about to fill the slot itself.
    TESSEL_ANALYZER_CHECK(slot < kBufferCount, __LINE__, "!\"Invalid frame buffer\"");
    TESSEL_ANALYZER_CHECK(draw == nullptr || draw->frame == this, __LINE__, "!\"Bad draw call\"");
    if (!needPixels) {
        return true;
    }
    const SFrameBuffer& buffer = buffers[slot];
    TESSEL_ANALYZER_CHECK(!buffer.pixels.empty(), __LINE__, "!\"Empty frame buffer\"");
    // The exact size match is what lets the callers compute pixel offsets from width and height
    // without further bounds tests.
    TESSEL_ANALYZER_CHECK(
        buffer.BytesPerPixel > 0 && buffer.Width > 0 && buffer.Height > 0 &&
            u64(buffer.Width) * u64(buffer.Height) * u64(buffer.BytesPerPixel) == buffer.pixels.size(),
        __LINE__, "!\"Bad size\"");
    return true;
}

void SCaptureFrame::viewportIn(const SFrameBuffer& buffer, const SCaptureDrawRecord* draw, s32 rect[4]) const
{
    // The result is left, top, right and bottom, with the right and bottom edges exclusive.
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = buffer.Width;
    rect[3] = buffer.Height;
    if (draw == nullptr) {
        return;
    }
    // The viewport columns are clipped to the frame when the draw opens;
    // the slot may still be smaller (a frame read at another size).
    const core::recti viewport = draw->getViewport();
    rect[0] = std::clamp(viewport.UpperLeftCorner.X, 0, buffer.Width);
    rect[1] = std::clamp(viewport.UpperLeftCorner.Y, 0, buffer.Height);
    // Clamping from the left edge upwards keeps the width from going negative, even for a viewport
    // wholly outside the slot.
    rect[2] = std::clamp(viewport.LowerRightCorner.X, rect[0], buffer.Width);
    rect[3] = std::clamp(viewport.LowerRightCorner.Y, rect[1], buffer.Height);
}

void SCaptureFrame::readFrameBuffer(u32 type, u32 slot, const SCaptureDrawRecord* draw)
{
    if (!checkSlot(slot, draw, false)) {
        return;
    }
    SFrameBuffer& buffer = buffers[slot];
    buffer.Width = std::max(Width, 0);
    buffer.Height = std::max(Height, 0);
    // Format and pixel size are cleared before the type is examined, so after an unknown type
    // checkSlot rejects the slot for measuring and writing.
    buffer.PixelFormat = video::EPF_UNKNOWN;
    buffer.BytesPerPixel = 0;
    if (type == ERT_COLOR) {
        buffer.PixelFormat = video::EPF_R8G8B8A8;
        buffer.BytesPerPixel = 4;
    } else if (type == ERT_STENCIL) {
        buffer.PixelFormat = video::EPF_STENCIL8;
        buffer.BytesPerPixel = 1;
    } else {
        TESSEL_ANALYZER_REPORT(false, "!\"Bad frame buffer type\"");
        return;
    }
    const size_t bytesPerPixel = size_t(buffer.BytesPerPixel);
    // Resizing to the same size keeps the old bytes, so a read limited to one viewport updates
    // that part and leaves the rest of the image as it was.
    buffer.pixels.resize(size_t(buffer.Height) * bytesPerPixel * size_t(buffer.Width), 0);
    s32 rect[4];
    viewportIn(buffer, draw, rect);
    const s32 w = rect[2] - rect[0];
    const s32 h = rect[3] - rect[1];
    video::IVideoDriver* driver = analyzer != nullptr ? analyzer->getDriver() : nullptr;
    if (driver == nullptr || w <= 0 || h <= 0) {
        return;
    }
    const core::recti area(rect[0], rect[1], rect[2], rect[3]);
    // When the rectangle covers the whole slot the rows already have the right stride, so the
    // driver can write straight into the slot.
    if (w == buffer.Width && h == buffer.Height) {
        TESSEL_ANALYZER_REPORT(rect[0] == 0 && rect[1] == 0,
                               "viewport.UpperLeftCorner.getX() == 0 && viewport.UpperLeftCorner.getY() == 0");
        driver->readPixels(area, u32(buffer.PixelFormat), u32(w) * u32(bytesPerPixel), RowOrder, 0,
                           buffer.pixels.data());
        return;
    }
    const size_t rowBytes = size_t(w) * bytesPerPixel;
    // The driver delivers a partial area as tightly packed rows, which are then copied to their
    // place in the full-width image. If the read fails, the slot's pixels stay unchanged.
    buffer.scratch.resize(rowBytes * size_t(h));
    if (!driver->readPixels(area, u32(buffer.PixelFormat), u32(rowBytes), RowOrder, 0, buffer.scratch.data())) {
        return;
    }
    const size_t frameRowBytes = size_t(buffer.Width) * bytesPerPixel;
    for (s32 i = 0; i < h; ++i) {
        // In a slot 100 pixels wide with 4 bytes each, a rectangle starting at (10, 5) has its
        // first row at 5 * 400 + 10 * 4 = 2040.
        std::memcpy(buffer.pixels.data() + size_t(rect[1] + i) * frameRowBytes + size_t(rect[0]) * bytesPerPixel,
                    buffer.scratch.data() + size_t(i) * rowBytes, rowBytes);
    }
}

void SCaptureFrame::writeFrameBuffer(u32 slot, const SCaptureDrawRecord* draw)
{
    // The slot must already hold pixels from an earlier read, unlike for readFrameBuffer.
    if (!checkSlot(slot, draw, true)) {
        return;
    }
    SFrameBuffer& buffer = buffers[slot];
    video::IVideoDriver* driver = analyzer != nullptr ? analyzer->getDriver() : nullptr;
    s32 rect[4];
    viewportIn(buffer, draw, rect);
    const s32 w = rect[2] - rect[0];
    const s32 h = rect[3] - rect[1];
    if (driver == nullptr || w <= 0 || h <= 0) {
        return;
    }
    const core::recti area(rect[0], rect[1], rect[2], rect[3]);
    const u32 format = u32(buffer.PixelFormat);
    const size_t bytesPerPixel = size_t(buffer.BytesPerPixel);
    // The reverse of the partial read: the viewport's rows are gathered from the image into
    // scratch, so pixels outside the viewport are not sent to the driver.
    if (w != buffer.Width || h != buffer.Height) {
        const size_t rowBytes = size_t(w) * bytesPerPixel;
        const size_t frameRowBytes = size_t(buffer.Width) * bytesPerPixel;
        buffer.scratch.resize(rowBytes * size_t(h));
        for (s32 i = 0; i < h; ++i) {
            std::memcpy(buffer.scratch.data() + size_t(i) * rowBytes,
                        buffer.pixels.data() + size_t(rect[1] + i) * frameRowBytes + size_t(rect[0]) * bytesPerPixel,
                        rowBytes);
        }
        driver->writePixels(area, format, video::computePitch(format, u32(w)), RowOrder, buffer.scratch.data());
        return;
    }
    TESSEL_ANALYZER_REPORT(rect[0] == 0 && rect[1] == 0,
                           "viewport.UpperLeftCorner.getX() == 0 && viewport.UpperLeftCorner.getY() == 0");
    driver->writePixels(area, format, video::computePitch(format, u32(buffer.Width)), RowOrder, buffer.pixels.data());
}

template <typename IsSet, typename Store>
void SCaptureFrame::buildMask(u32 slot, const SCaptureDrawRecord& draw, IsSet isSet, Store store)
{
    s32 rect[4];
    viewportIn(buffers[slot], &draw, rect);
    // The minima start at the largest value and the maxima at 0, so the first set pixel defines
    // the box.
    s32 box[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    bool any = false;
    for (s32 y = rect[1]; y < rect[3]; ++y) {
        for (s32 x = rect[0]; x < rect[2]; ++x) {
            if (isSet(x, y)) {
                any = true;
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
        }
    }
    // Nothing set: the mask stays as the pass left it (emptied).
    if (!any) {
        return;
    }
    // The mask covers just the box, whose maxima are inclusive. Set pixels at (3, 4) and (6, 5)
    // give a box 4 wide and 2 high, so a mask of 8 bytes in which pixels that are not set are
    // stored too.
    std::copy(box, box + 4, maskBox);
    mask.assign(size_t(box[2] - box[0] + 1) * size_t(box[3] - box[1] + 1), 0);
    u8* entry = mask.data();
    for (s32 y = box[1]; y <= box[3]; ++y) {
        for (s32 x = box[0]; x <= box[2]; ++x) {
            *entry++ = store(x, y);
        }
    }
}

void SCaptureFrame::computeColorMask(u32 slot, u32 value, const SCaptureDrawRecord& draw)
{
    if (!checkSlot(slot, &draw, true)) {
        return;
    }
    const SFrameBuffer& buffer = buffers[slot];
    // The comparison below reads four bytes per pixel, so a stencil slot is turned away.
    if (buffer.BytesPerPixel != 4) {
        TESSEL_ANALYZER_REPORT(false, "!\"Bad size\"");
        return;
    }
    const u8* pixels = buffer.pixels.data();
    const size_t rowBytes = size_t(buffer.Width) * 4;
    // A pixel counts as drawn when it differs from value, which must have the byte order the
    // pixels have in memory. The copy avoids reading a u32 through a byte pointer that may not be
    // aligned.
    const auto differs = [&](s32 x, s32 y) {
        u32 pixel;
        std::memcpy(&pixel, pixels + size_t(y) * rowBytes + size_t(x) * 4, sizeof(pixel));
        return pixel != value;
    };
    buildMask(slot, draw, differs, [&](s32 x, s32 y) { return u8(differs(x, y) ? 1 : 0); });
}

void SCaptureFrame::computeStencilMask(u32 slot, const SCaptureDrawRecord& draw)
{
    if (!checkSlot(slot, &draw, true)) {
        return;
    }
    const SFrameBuffer& buffer = buffers[slot];
    const u8* pixels = buffer.pixels.data();
    const size_t rowBytes = size_t(buffer.Width) * size_t(buffer.BytesPerPixel);
    const size_t pixelBytes = size_t(buffer.BytesPerPixel);
    const auto stencil = [&](s32 x, s32 y) { return pixels[size_t(y) * rowBytes + size_t(x) * pixelBytes]; };
    // The whole stencil byte is stored and not just a flag, so its eight bits can be counted
    // separately by recordMaskStatistics.
    buildMask(
        slot, draw, [&](s32 x, s32 y) { return stencil(x, y) != 0; }, stencil);
}

void SCaptureFrame::markOwner(u8 bit, const SCaptureDrawRecord& draw)
{
    if (draw.frame != this) {
        TESSEL_ANALYZER_REPORT(false, "!\"Bad draw call\"");
        return;
    }
    const u32 width = maskWidth();
    const u32 height = maskHeight();
    // Works on the mask left by the last mask pass, so that pass must have been made for this
    // draw. Transparent draws take no ownership, and an empty mask changes nothing.
    if (draw.getValue(CGPUAnalyzer::ECC_IS_TRANSPARENT) != 0 || mask.empty() || mask.size() != size_t(width) * height ||
        Width <= 0 || Height <= 0) {
        return;
    }
    // Created with the first opaque draw that reaches this point; -1 marks a pixel without an
    // owner.
    if (ownerMap.empty()) {
        ownerMap.assign(size_t(Width) * size_t(Height), -1);
    }
    const s32 rank = draw.getRank();
    for (u32 y = 0; y < height; ++y) {
        const s64 frameY = s64(maskBox[1]) + y;
        for (u32 x = 0; x < width; ++x) {
            const s64 frameX = s64(maskBox[0]) + x;
            if ((mask[size_t(y) * width + x] & bit) != 0 && frameX >= 0 && frameY >= 0 && frameX < Width &&
                frameY < Height) {
                // A later draw overwrites an earlier one, so the map ends up with the last opaque
                // draw at each pixel.
                ownerMap[size_t(frameY) * size_t(Width) + size_t(frameX)] = rank;
            }
        }
    }
}

s32 SCaptureFrame::computeMaskCoverage(u8 bit, s32 coverage)
{
    if (mask.empty() || analyzer == nullptr || coverage < 0 || size_t(coverage) >= analyzer->getCoverages().size()) {
        return 0;
    }
    const s32 width = s32(maskWidth());
    const s32 height = s32(maskHeight());
    if (mask.size() != size_t(width) * size_t(height)) {
        TESSEL_ANALYZER_REPORT(false, "!\"Bad size\"");
        return 0;
    }
    CCaptureCoverage& target = *analyzer->getCoverages()[size_t(coverage)];
    // The coverage is built in mask coordinates first and moved into the frame afterwards.
    target.buildFromMask(width, height, analyzer->getCoverageWorkspace(), mask.data(), width, bit);
    // An empty coverage still has its inverted box, which must not be shifted.
    if (target.getPixelCount() == 0) {
        return 0;
    }
    // With a mask box starting at column 40, a coverage starting at mask column 2 begins at frame
    // column 42.
    target.minX = u16(target.minX + maskBox[0]);
    target.maxX = u16(target.maxX + maskBox[0]);
    target.minY = u16(target.minY + maskBox[1]);
    target.maxY = u16(target.maxY + maskBox[1]);
    // A fully set mask is stored as -1, but the caller gets the real number: a mask 4 wide and 2
    // high returns 8.
    return target.getPixelCount() == -1 ? width * height : target.getPixelCount();
}

s32 SCaptureFrame::computeOwnerCoverage(s32 coverage, const SCaptureDrawRecord& draw)
{
    if (draw.frame != this) {
        TESSEL_ANALYZER_REPORT(false, "!\"Bad draw call\"");
        return 0;
    }
    if (draw.getValue(CGPUAnalyzer::ECC_IS_TRANSPARENT) != 0) {
        TESSEL_ANALYZER_REPORT(false, "!\"Bad usage\"");
        return 0;
    }
    // A missing map is no error: it means that no opaque draw has marked a pixel in this frame.
    if (ownerMap.empty() || analyzer == nullptr || coverage < 0 ||
        size_t(coverage) >= analyzer->getCoverages().size()) {
        return 0;
    }
    if (Width <= 0 || Height <= 0 || ownerMap.size() != size_t(Width) * size_t(Height)) {
        TESSEL_ANALYZER_REPORT(false, "!\"Bad size\"");
        return 0;
    }
    CCaptureCoverage& target = *analyzer->getCoverages()[size_t(coverage)];
    // The map spans the whole frame, so the coverage's box is already in frame coordinates and
    // needs no shift as a mask's does.
    target.buildFromOwner(Width, Height, analyzer->getCoverageWorkspace(), ownerMap.data(), Width, draw.getRank());
    return target.getPixelCount();
}

void SCaptureFrame::clear()
{
    for (SFrameBuffer& buffer : buffers) {
        buffer.clear();
    }
    mask.clear();
    maskBox[0] = 0x7FFFFFFF;
    maskBox[1] = 0x7FFFFFFF;
    maskBox[2] = 0;
    maskBox[3] = 0;
    // An empty map makes the next markOwner allocate a new one filled with -1, so owners from an
    // earlier capture cannot show through.
    ownerMap.clear();
}

void CGPUAnalyzer::recordMaskStatistics(const char* const* names, u32 count, SCaptureDrawRecord& draw)
{
    // Name i stands for bit i of the mask, so names[2] counts entries with bit 4 set. The limit is
    // 8 because a mask entry is one byte.
    for (u32 i = 0; i < count && i < 8; ++i) {
        const s32 coverage = newCoverage(draw);
        const s32 pixels = draw.frame != nullptr ? draw.frame->computeMaskCoverage(u8(1u << i), coverage) : 0;
        const u32 column = getColumnId(names[i]);
        draw.setValue(column, pixels);
        // The link lets finalize() and other readers find the pixels behind the number, even when
        // the count is 0.
        draw.coverageLinks[s32(column)] = coverage;
    }
}

void CGPUAnalyzer::pushRenderState()
{
    // Without a driver nothing is pushed, so the stack grows only when there was state to save.
    if (m_driver == nullptr) {
        return;
    }
    SRenderStateEntry entry;
    const video::SClearValues values = m_driver->getClearValues();
    entry.ClearColor = values.ClearColor;
    entry.ClearDepth = values.ClearDepth;
    entry.ClearStencil = values.ClearStencil;
    for (u32 channel = 0; channel < 4; ++channel) {
        entry.ColorMask[channel] = values.ColorMask[channel] != 0;
    }
    entry.StencilMask = m_driver->getStencilMask();
    entry.DitherEnable = m_driver->getDitherEnable();
    entry.DepthRangeNear = m_driver->getDepthRangeNear();
    entry.DepthRangeFar = m_driver->getDepthRangeFar();
    // The requested render state is saved as one value, next to the clear values, stencil mask,
    // dithering and depth range that have their own setters.
    entry.RenderState = m_driver->getRequestedRenderState();
    m_stateStack.push_back(entry);
}

void CGPUAnalyzer::popRenderState()
{
    if (m_stateStack.empty()) {
        TESSEL_ANALYZER_REPORT(false, "!\"Empty render states stack\"");
        return;
    }
    // Copied before pop_back, which destroys the entry. As this is a stack, nested saves are
    // restored innermost first.
    const SRenderStateEntry entry = m_stateStack.back();
    m_stateStack.pop_back();
    if (m_driver == nullptr) {
        return;
    }
    video::SClearValues values;
    values.ClearColor = entry.ClearColor;
    values.ClearDepth = entry.ClearDepth;
    values.ClearStencil = entry.ClearStencil;
    for (u32 channel = 0; channel < 4; ++channel) {
        values.ColorMask[channel] = entry.ColorMask[channel] ? 1 : 0;
    }
    m_driver->setClearValues(values);
    m_driver->setStencilMask(entry.StencilMask);
    m_driver->setDitherEnable(entry.DitherEnable);
    m_driver->setDepthRange(entry.DepthRangeNear, entry.DepthRangeFar);
    m_driver->setRequestedRenderState(entry.RenderState);
}

void CGPUAnalyzer::setShaderSubstituteType(s32 type)
{
    const s32 current = video::getGlobalShaderSubstituteType();
    // The type found is kept even when it is already the one asked for, so
    // that the restore never replaces a type the passes did not change.
    m_keptSubstituteType = current;
    if (type == current) {
        return;
    }
    video::setGlobalShaderSubstituteType(type);
    // The type is global, so the material in use is bound again to let the change take effect on
    // it.
    rebindCurrentMaterial();
}

void CGPUAnalyzer::restoreShaderSubstituteType()
{
    // There is one kept type and no stack, so each set should be followed by its restore before
    // the next set.
    if (video::getGlobalShaderSubstituteType() == m_keptSubstituteType) {
        return;
    }
    video::setGlobalShaderSubstituteType(m_keptSubstituteType);
    rebindCurrentMaterial();
}

void CGPUAnalyzer::rebindCurrentMaterial()
{
    // Technique 255 is treated as no technique, in which case there is nothing to bind again.
    if (m_driver == nullptr || m_driver->getCurrentMaterial() == nullptr || m_driver->getCurrentTechnique() == 255) {
        return;
    }
    m_driver->setMaterialInternal(m_driver->getCurrentMaterial(), m_driver->getCurrentTechnique(),
                                  m_driver->getCurrentAttributeMap());
    m_driver->rebindMaterialPass();
}

void CGPUAnalyzer::setDepthTest(bool on)
{
    if (m_driver == nullptr) {
        return;
    }
    video::SRenderState state = m_driver->getRequestedRenderState();
    // The old setting is kept even when it already matches, so the restore puts back the right
    // value in both cases. There is only one slot, so these calls do not nest.
    m_keptDepthTest = state.getDepthTestEnable();
    if (m_keptDepthTest != on) {
        state.setDepthTestEnable(on);
        // The state is a local copy and takes effect only when it is handed back to the driver.
        m_driver->setRequestedRenderState(state);
    }
}

void CGPUAnalyzer::restoreDepthTest()
{
    if (m_driver == nullptr) {
        return;
    }
    // Starts from the state requested now and changes just the depth test, so other changes made
    // since setDepthTest survive.
    video::SRenderState state = m_driver->getRequestedRenderState();
    if (state.getDepthTestEnable() != m_keptDepthTest) {
        state.setDepthTestEnable(m_keptDepthTest);
        m_driver->setRequestedRenderState(state);
    }
}

}  // namespace tessel::debugger
