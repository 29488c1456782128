#include "tessel/debugger/CGPUAnalyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/io/Fs.h"

namespace tessel::debugger {

namespace {

// The tools match these reports by their source and text.
constexpr const char* kAnalyzerCheckSource = "include/tessel/debugger/CGPUAnalyzer_impl";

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

// The part of a draw's viewport that lies inside a copy: a viewport larger
// than the copy (a target smaller than the window, a one-pixel viewport
// against another target) must not read past the copy's pixels.
struct SScanRect {
    s32 x0;
    s32 y0;
    s32 x1;
    s32 y1;

    SScanRect(const SCaptureDrawRecord& draw, const SFrameBufferCopy& copy)
        : x0(std::max(draw.viewport[0], 0)),
          y0(std::max(draw.viewport[1], 0)),
          x1(s32(std::min<s64>(draw.viewport[2], s64(copy.width)))),
          y1(s32(std::min<s64>(draw.viewport[3], s64(copy.height))))
    {
    }
};

// Widens the box of `capture` over the pixels `covers` accepts, then sizes
// the mask to the box and hands each entry with its pixel to `store`.
template <typename Covers, typename Store>
void buildMask(SGPUCapture& capture, const SScanRect& rect, Covers covers, Store store)
{
    s32 minX = 0x7FFFFFFF;
    s32 minY = 0x7FFFFFFF;
    s32 maxX = 0;
    s32 maxY = 0;
    for (s32 y = rect.y0; y < rect.y1; ++y) {
        for (s32 x = rect.x0; x < rect.x1; ++x) {
            if (covers(x, y)) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    const s64 width = s64(maxX) - minX + 1;
    const s64 height = s64(maxY) - minY + 1;
    if (width < 1 || height < 1) {
        return;
    }
    capture.minX = minX;
    capture.minY = minY;
    capture.maxX = maxX;
    capture.maxY = maxY;
    capture.mask.resize(size_t(width) * size_t(height), 0);
    u8* entry = capture.mask.data();
    for (s32 y = minY; y <= maxY; ++y) {
        for (s32 x = minX; x <= maxX; ++x) {
            store(*entry++, x, y);
        }
    }
}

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
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

}  // namespace

bool SGPUCapture::checkCopy(u32 copy, const SCaptureDrawRecord& draw, u32 minBytesPerPixel) const
{
    TESSEL_ANALYZER_CHECK(copy < kCopyCount, __LINE__, "!\"Invalid frame buffer\"");
    TESSEL_ANALYZER_CHECK(draw.capture == this, __LINE__, "!\"Bad draw call\"");
    const SFrameBufferCopy& frame = copies[copy];
    TESSEL_ANALYZER_CHECK(!frame.data.empty(), __LINE__, "!\"Empty frame buffer\"");
    // A colour scan reads four bytes at each pixel, so a copy of narrower
    // pixels is as wrong as one of the wrong length.
    TESSEL_ANALYZER_CHECK(frame.bytesPerPixel >= minBytesPerPixel &&
                              u64(frame.width) * frame.height * frame.bytesPerPixel == frame.data.size(),
                          __LINE__, "!\"Bad size\"");
    return true;
}

void SGPUCapture::buildColorCoverageMask(u32 copy, const u32* marker, const SCaptureDrawRecord& draw)
{
    if (marker == nullptr || !checkCopy(copy, draw, 4)) {
        return;
    }
    const SFrameBufferCopy& frame = copies[copy];
    const u8* pixels = frame.data.data();
    const size_t rowBytes = size_t(frame.width) * frame.bytesPerPixel;
    const size_t pixelBytes = frame.bytesPerPixel;
    const u32 markerValue = *marker;
    auto differs = [&](s32 x, s32 y) {
        u32 pixel;
        std::memcpy(&pixel, pixels + size_t(y) * rowBytes + size_t(x) * pixelBytes, sizeof(pixel));
        return pixel != markerValue;
    };
    buildMask(*this, SScanRect(draw, frame), differs, [&](u8& entry, s32 x, s32 y) { entry = differs(x, y) ? 1 : 0; });
}

void SGPUCapture::buildStencilCoverageMask(u32 copy, const void* /*unused*/, const SCaptureDrawRecord& draw)
{
    if (!checkCopy(copy, draw, 1)) {
        return;
    }
    const SFrameBufferCopy& frame = copies[copy];
    const u8* pixels = frame.data.data();
    const size_t rowBytes = size_t(frame.width) * frame.bytesPerPixel;
    const size_t pixelBytes = frame.bytesPerPixel;
    auto stencil = [&](s32 x, s32 y) { return pixels[size_t(y) * rowBytes + size_t(x) * pixelBytes]; };
    buildMask(
        *this, SScanRect(draw, frame), [&](s32 x, s32 y) { return stencil(x, y) != 0; },
        [&](u8& entry, s32 x, s32 y) { entry |= stencil(x, y); });
}

void CGPUAnalyzer::setDrawValue(std::vector<s32>& values, u32 index, s32 value)
{
    if (values.size() <= index) {
        values.resize(size_t(index) + 1, 0);
    }
    values[index] = value;
}

s32 CGPUAnalyzer::getDrawValue(const SCaptureDrawRecord& draw, const char* name, s32 fallback) const
{
    const s32 index = findValueName(name);
    if (index < 0 || size_t(index) >= draw.values.size()) {
        return fallback;
    }
    return draw.values[size_t(index)];
}

void CGPUAnalyzer::clearMask(SGPUCapture& capture)
{
    capture.mask.clear();
    capture.minX = 0x7FFFFFFF;
    capture.minY = 0x7FFFFFFF;
    capture.maxX = 0;
    capture.maxY = 0;
}

void CGPUAnalyzer::storeMaskRegions(const char* const* names, u32 count, SCaptureDrawRecord& draw)
{
    if (draw.capture == nullptr || draw.capture != &m_capture) {
        return;
    }
    SGPUCapture& capture = m_capture;
    for (u32 i = 0; i < count && i < 8; ++i) {
        SPixelRegion region;
        region.x = capture.minX;
        region.y = capture.minY;
        region.width = capture.maskWidth();
        region.height = capture.maskHeight();
        if (capture.mask.size() != size_t(region.width) * region.height) {
            region.width = 0;
            region.height = 0;
        }
        region.pixels.resize(size_t(region.width) * region.height);
        const u8 bit = u8(1u << i);
        for (size_t p = 0; p < region.pixels.size(); ++p) {
            region.pixels[p] = (capture.mask[p] & bit) != 0 ? 1 : 0;
        }
        capture.regions.push_back(std::move(region));
        setDrawValue(draw.values, registerValueName(names[i]), s32(capture.regions.size() - 1));
    }
}

void CGPUAnalyzer::markDrawPixels(SGPUCapture& capture, u8 bit, const SCaptureDrawRecord& draw)
{
    const size_t frameSize = size_t(capture.width) * capture.height;
    if (capture.drawMap.size() != frameSize) {
        capture.drawMap.assign(frameSize, -1);
    }
    const u32 width = capture.maskWidth();
    const u32 height = capture.maskHeight();
    if (capture.mask.size() != size_t(width) * height) {
        return;
    }
    for (u32 y = 0; y < height; ++y) {
        const s64 frameY = s64(capture.minY) + y;
        for (u32 x = 0; x < width; ++x) {
            const s64 frameX = s64(capture.minX) + x;
            if ((capture.mask[size_t(y) * width + x] & bit) == 0 || frameX >= capture.width ||
                frameY >= capture.height) {
                continue;
            }
            capture.drawMap[size_t(frameY) * capture.width + size_t(frameX)] = draw.id;
        }
    }
}

bool CGPUAnalyzer::popStates(SPendingDriverStates& states)
{
    if (m_stateStack.empty()) {
        return false;
    }
    states = m_stateStack.back();
    m_stateStack.pop_back();
    return true;
}

u32 CGPUAnalyzer::getPrimitiveClass(u32 primitiveType)
{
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
    for (const char* name : kCpuColumns) {
        getColumnId(name);
    }
}

CGPUAnalyzer::~CGPUAnalyzer() = default;

u32 CGPUAnalyzer::getColumnId(const char* name)
{
    const std::string key = name != nullptr ? name : "";
    const auto found = m_columnIds.find(key);
    if (found != m_columnIds.end()) {
        return found->second;
    }
    const u32 id = u32(m_valueNames.size());
    m_columnIds.emplace(key, id);
    m_valueNames.push_back(key);
    return id;
}

s32 CGPUAnalyzer::findValueName(const char* name) const
{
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
    const auto trimmed = [](const std::string& text) -> std::string {
        const size_t first = text.find_first_not_of(" \t\r");
        return first == std::string::npos ? std::string()
                                          : text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    };
    std::string line;
    while (std::getline(settings, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && trimmed(line.substr(0, equals)) == "EngineTools") {
            const std::string value = trimmed(line.substr(equals + 1));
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
    reset();
    TESSEL_ANALYZER_REPORT(desc.SubId != -1, "frameDesc.SubId != -1");
    m_captureFlags = flags;
    setFrameBuffer(desc, mode);
    if (desc.SubId != -1) {
        m_mainFrame = m_currentFrame;
    }
    m_state = ES_CAPTURING;
    if (m_driver != nullptr) {
        m_keptRenderTargetOption = m_driver->getOption(video::EDO_MULTISAMPLING_OFF);
        m_driver->setOption(video::EDO_MULTISAMPLING_OFF, true);
    }
}

SGPUCapture& CGPUAnalyzer::beginCapture(s32 mode, u32 width, u32 height)
{
    SFrameDesc desc;
    desc.Name = "FB";
    desc.Width = s32(width);
    desc.Height = s32(height);
    beginCapture(desc, mode, ECF_POINTS | ECF_LINES | ECF_TRIANGLES | ECF_QUADS | ECF_READ_FRAME_BUFFER);
    return m_capture;
}

void CGPUAnalyzer::setFrameBuffer(const SFrameDesc& desc, s32 mode)
{
    CFrame* frame = nullptr;
    if (desc.SubId == -1) {
        // The colour image of the frame left is read with the frame-buffer
        // measuring; the window frame takes the draws again.
        frame = m_mainFrame;
    } else {
        auto created = std::make_unique<CFrame>();
        created->Index = s32(m_frames.size());
        created->Name = desc.Name;
        created->Width = desc.Width;
        created->Height = desc.Height;
        created->SubId = desc.SubId;
        created->Aux = desc.Aux;
        created->Mode = (m_captureFlags & ECF_READ_FRAME_BUFFER) != 0 ? mode : 1;
        frame = created.get();
        m_frames.push_back(std::move(created));
    }
    m_currentFrame = frame;
    // The measuring data follows the frame the draws go to; at the end of
    // the capture it stays as the last frame left it, for the tools.
    const bool sameFrame = frame != nullptr && m_capture.mode == frame->Mode &&
                           m_capture.width == u32(std::max(frame->Width, 0)) &&
                           m_capture.height == u32(std::max(frame->Height, 0));
    if (frame != nullptr && (desc.SubId != -1 || !sameFrame)) {
        m_capture = SGPUCapture();
        m_capture.mode = frame->Mode;
        m_capture.width = u32(std::max(frame->Width, 0));
        m_capture.height = u32(std::max(frame->Height, 0));
    }
}

void CGPUAnalyzer::endFrame()
{
    for (const std::unique_ptr<SCaptureDrawRecord>& draw : m_draws) {
        draw->finalize();
    }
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
    if (m_state == ES_CAPTURING) {
        endFrame();
    }
}

void CGPUAnalyzer::reset()
{
    m_state = ES_IDLE;
    m_currentFrame = nullptr;
    m_mainFrame = nullptr;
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
    m_coverages.clear();
    resetUidHistory();
}

s32 CGPUAnalyzer::getObjectId(const char* category, const void* object)
{
    std::map<const void*, s32>& registry = m_objectIds[category != nullptr ? category : ""];
    const auto found = registry.find(object);
    if (found != registry.end()) {
        return found->second;
    }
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
    if (streams != nullptr) {
        for (const video::SVertexStream* stream = streams->getStreams(); stream != streams->getStreamsEnd(); ++stream) {
            uid ^= jenkinsHash(stream->Offset) ^ jenkinsHash(stream->Attribute) ^
                   jenkinsHash(stream->ComponentType | u32(stream->ComponentCount) << 16) ^ jenkinsHash(stream->Stride);
        }
    }
    for (u32 entry : m_uidHistory) {
        uid ^= entry;
    }
    m_uidHistory[m_uidHistoryIndex] = jenkinsHash(uid);
    m_uidHistoryIndex = (m_uidHistoryIndex + 1) & 3;
    return uid;
}

// ---- Draw records ----

std::unique_ptr<SCaptureDrawRecord> CGPUAnalyzer::takeRecord()
{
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
    if (needed != 0 && (m_captureFlags & needed) == 0) {
        return false;
    }
    if (m_currentDraw) {
        m_pool.push_back(std::move(m_currentDraw));
    }
    m_currentDraw = takeRecord();
    SCaptureDrawRecord& draw = *m_currentDraw;
    TESSEL_ANALYZER_REPORT(draw.PendingQueries.empty(), "PendingQueries.empty()");
    draw.PendingQueries.clear();
    draw.coverageLinks.clear();
    draw.values.clear();
    draw.analyzer = this;
    draw.frame = m_currentFrame;
    draw.capture = &m_capture;
    draw.id = s32(m_draws.size());
    draw.viewport[0] = viewport.UpperLeftCorner.X;
    draw.viewport[1] = viewport.UpperLeftCorner.Y;
    draw.viewport[2] = viewport.LowerRightCorner.X;
    draw.viewport[3] = viewport.LowerRightCorner.Y;
    draw.setValue(ECC_DRAW_RANK, s32(m_draws.size() + 1));
    draw.setValue(ECC_DRAW_UID, s32(uid));
    draw.setValue(ECC_PRIMITIVE_TYPE, s32(primitiveType));
    draw.setValue(ECC_PRIMITIVE_COUNT, s32(primitiveCount));
    draw.setValue(ECC_VERTEX_COUNT, s32(vertexCount));
    draw.setValue(ECC_INDEX_COUNT, s32(indexCount));
    draw.setValue(ECC_VERTEX_COUNT_PER_PRIMITIVE, s32(draw.getVerticesPerPrimitive()));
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
    if (!beginDrawCall(0, 0, 0, core::recti(x0, y0, x1, y1), video::EPT_TRIANGLES, 0, 0, 0)) {
        return nullptr;
    }
    return m_currentDraw.get();
}

void CGPUAnalyzer::endDrawCall()
{
    TESSEL_ANALYZER_REPORT(m_currentDraw, "CurrentDrawCall");
    if (!m_currentDraw) {
        return;
    }
    m_draws.push_back(std::move(m_currentDraw));
    CGPUDebugger::sendAnalyzerProgress(u32(m_draws.size()));
}

void CGPUAnalyzer::endDraw(video::IVideoDriver& driver)
{
    if (!m_currentDraw) {
        return;
    }
    m_currentDraw->endQueries(driver);
    endDrawCall();
}

s32 CGPUAnalyzer::newCoverage(const SCaptureDrawRecord& draw)
{
    m_coverages.push_back(std::make_unique<CCoverage>(&draw));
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
    return found != coverageLinks.end() ? found->second : -1;
}

void SCaptureDrawRecord::addQuery(video::IVideoDriver& driver, u32 column, u32 type)
{
    setValue(column, 0);
    // The query kinds' features follow each other in E_QUERY_TYPE order
    // (bits 17 to 22 of the second feature word).
    if (type >= video::EQT_COUNT || !driver.queryFeature(video::EVDF_QUERY_SAMPLE_COUNT + type)) {
        return;
    }
    if (queries.size() <= column) {
        queries.resize(size_t(column) + 1);
    }
    if (!queries[column]) {
        queries[column] = driver.createQueryChecked(type);
    }
    if (queries[column]) {
        PendingQueries.push_back(queries[column].get());
    }
}

void SCaptureDrawRecord::beginQueries(video::IVideoDriver& driver)
{
    for (video::IQuery* query : PendingQueries) {
        driver.beginQuery(query);
    }
}

void SCaptureDrawRecord::endQueries(video::IVideoDriver& driver)
{
    for (video::IQuery* query : PendingQueries) {
        driver.endQuery(query);
    }
    PendingQueries.clear();
}

video::IBuffer* SCaptureDrawRecord::getFeedbackBuffer(video::IVideoDriver& driver)
{
    if (!transformFeedbackBuffer) {
        transformFeedbackBuffer =
            driver.createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STREAM | video::EBU_READ, 0));
        if (!transformFeedbackBuffer) {
            return nullptr;
        }
    }
    const u64 size =
        u64(getVerticesPerPrimitive()) * u64(std::max(getValue(CGPUAnalyzer::ECC_PRIMITIVE_COUNT), 0)) * 16u;
    transformFeedbackBuffer->reset(u32(std::min<u64>(size, 0x7FFFFFFFu)), nullptr, false);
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
    if (getValue(CGPUAnalyzer::ECC_IS_TRANSPARENT) != 0) {
        const u32 passed = analyzer->getColumnId("fb_sample_passed");
        coverage = findCoverage(s32(passed));
        count = getValue(passed);
    } else {
        // Without an owner map of the frame the draw owns no pixel.
        coverage = analyzer->newCoverage(*this);
    }
    setValue(filled, count);
    coverageLinks[s32(filled)] = coverage;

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
    if (!transformFeedbackBuffer) {
        setValue(enable, 0);
        return;
    }
    const u32 perPrimitive = getVerticesPerPrimitive();
    const s32 primitiveColumn = analyzer->findValueName("gpu_primitive_written");
    const u32 primitives = u32(std::max(primitiveColumn >= 0 ? getValue(u32(primitiveColumn)) : 0, 0));
    // Never read past what the buffer holds, whatever the query says.
    const u32 bytes = transformFeedbackBuffer->getSize();
    const u32 stride = perPrimitive * 16u;
    const u32 kept = stride != 0 ? std::min(primitives, bytes / stride) : 0;
    u32 inside = 0;
    if (kept != 0) {
        const void* mapped = transformFeedbackBuffer->map(video::EBMA_READ, 0, kept * stride, 0);
        if (mapped != nullptr) {
            inside = countUnclippedVertices(static_cast<const f32*>(mapped), perPrimitive, kept);
            transformFeedbackBuffer->unmap();
        }
    }
    setValue(enable, 1);
    setValue(written, s32(perPrimitive * primitives));
    setValue(unclipped, s32(inside));
    transformFeedbackBuffer->unbind(0, 0);
}

u32 countUnclippedVertices(const f32* vertices, u32 perPrimitive, u32 primitives)
{
    u32 inside = 0;
    for (u32 p = 0; p < primitives; ++p) {
        const f32* primitive = vertices + size_t(p) * perPrimitive * 4;
        for (u32 v = 0; v < perPrimitive; ++v) {
            const f32* xyzw = primitive + v * 4;
            const f32 w = std::fabs(xyzw[3]);
            // Only the upper bounds count, as the tool expects.
            if (xyzw[0] <= w && xyzw[1] <= w && xyzw[2] <= w) {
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
    m_tileTypes.assign(m_tileCount != 0 ? size_t((2 * m_tileCount + 6) >> 3) : 0, 0);
}

core::vector2di CCaptureCoverage::getOrigin() const
{
    return m_pixelCount != 0 ? core::vector2di(minX, minY) : core::vector2di(0, 0);
}

core::dimension2di CCaptureCoverage::getSize() const
{
    return m_pixelCount != 0 ? core::dimension2di(maxX - minX + 1, maxY - minY + 1) : core::dimension2di(0, 0);
}

const u8* CCaptureCoverage::getChunk(s32 index, s32& length) const
{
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
    if (count == s64(width) * height) {
        m_pixelCount = -1;
        return;
    }
    m_pixelCount = s32(count);
    const s32 boxWidth = x2 - x1 + 1;
    const s32 boxHeight = y2 - y1 + 1;
    setTileCount(((boxHeight + 7) >> 3) * ((boxWidth + 7) >> 3));
    s32 tile = 0;
    for (s32 ty = 0; ty < boxHeight; ty += 8) {
        const s32 rows = std::min(8, boxHeight - ty);
        for (s32 tx = 0; tx < boxWidth; tx += 8, ++tile) {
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
                    workspace.code[codeLength++] = u8(run | (workspace.flags[i] << 6));
                    i += run;
                }
                workspace.code[codeLength - 1] |= 0x80;
                const s32 maskLength = (pixels + 7) >> 3;
                if (codeLength > maskLength) {
                    for (s32 b = 0; b < maskLength; ++b) {
                        workspace.code[b] = 0;
                    }
                    for (s32 i = 0; i < pixels; ++i) {
                        workspace.code[i >> 3] |= u8(workspace.flags[i] << (i & 7));
                    }
                    codeLength = maskLength;
                    type = 0;
                } else {
                    type = 3;
                }
            }
            workspace.output.insert(workspace.output.end(), workspace.code, workspace.code + codeLength);
            m_tileTypes[size_t(tile) >> 2] |= u8(type << ((tile & 3) * 2));
        }
    }
    if (!workspace.output.empty()) {
        m_codes = workspace.output;
    }
}

void CCaptureCoverage::buildFromOwner(s32 width, s32 height, SWorkspace& workspace, const s32* source, s32 rowLength,
                                      s32 rank)
{
    build(width, height, workspace,
          [&](s32 x, s32 y) { return source[size_t(y) * size_t(rowLength) + size_t(x)] == rank; });
}

void CCaptureCoverage::buildFromMask(s32 width, s32 height, SWorkspace& workspace, const u8* source, s32 rowLength,
                                     u8 bit)
{
    build(width, height, workspace,
          [&](s32 x, s32 y) { return (source[size_t(y) * size_t(rowLength) + size_t(x)] & bit) != 0; });
}

}  // namespace tessel::debugger
