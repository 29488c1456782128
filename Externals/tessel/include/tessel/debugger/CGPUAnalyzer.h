#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/dimension2d.h"
#include "tessel/core/rect.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IQuery.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SRenderState.h"

namespace tessel::video {
class IVideoDriver;
class CVertexStreams;
struct SIndexStream;
}  // namespace tessel::video

namespace tessel::debugger {

class CGPUAnalyzer;
struct SCaptureFrame;

// One pixel store of a frame: the whole frame's pixels as the driver's
// read-back delivers its rows, and a scratch block for sub-rectangles.
struct SFrameBuffer {
    std::vector<u8> pixels;
    std::vector<u8> scratch;
    // The frame's size at the last read.
    s32 Width = 0;
    s32 Height = 0;
    // R8G8B8A8 (15) for colour, STENCIL8 (53) for stencil, 54 for none.
    s32 PixelFormat = 54;
    // 4 for colour, 1 for stencil, 0 for none.
    s32 BytesPerPixel = 0;

    void clear()
    {
        pixels.clear();
        scratch.clear();
        Width = 0;
        Height = 0;
        PixelFormat = 54;
        BytesPerPixel = 0;
    }
};

// What the measuring passes change and put back: the driver's frame-buffer
// values (clear values, write masks, dither, depth range) and its render
// state.
struct SRenderStateEntry {
    video::SColor ClearColor;
    f32 ClearDepth = 1.0f;
    u8 ClearStencil = 0;
    u8 StencilMask = 0;
    bool ColorMask[4] = {true, true, true, true};
    bool DitherEnable = false;
    f32 DepthRangeNear = 0.0f;
    f32 DepthRangeFar = 1.0f;
    video::SRenderState RenderState;
};

// The record of one captured draw: its integer values by column, the
// queries measuring it and the buffer its transformed vertices go to.
// Records are pooled by the analyzer and keep their queries and feedback
// buffer when they are reused.
struct SCaptureDrawRecord {
    CGPUAnalyzer* analyzer = nullptr;
    // The frame the draw went to.
    SCaptureFrame* frame = nullptr;
    // Values by column id; a column past the end reads as 0.
    std::vector<s32> values;
    // A query per column id, kept for reuse; null where the column has none.
    std::vector<boost::intrusive_ptr<video::IQuery>> queries;
    // The queries of the current measuring pass.
    std::vector<video::IQuery*> PendingQueries;
    // Column id -> coverage index.
    std::map<s32, s32> coverageLinks;
    // Where transform feedback writes the draw's vertices; made on first use.
    boost::intrusive_ptr<video::IBuffer> transformFeedbackBuffer;

    // Grows the values with zeros to column + 1 when needed, then stores.
    void setValue(u32 column, s32 value);
    s32 getValue(u32 column) const { return column < values.size() ? values[column] : 0; }
    s32 getRank() const;
    // 1 points, 2 lines, 3 triangles, 0 quads and above (from the stored
    // primitive type).
    u32 getVerticesPerPrimitive() const;
    // (x, y, x + w, y + h) of the viewport columns.
    core::recti getViewport() const;
    // The coverage linked to `column`; -1 when none.
    s32 findCoverage(s32 column) const;

    // Zeroes the column, then queues the column's query of `type` when the
    // driver has that query kind (made on first use, kept afterwards).
    void addQuery(video::IVideoDriver& driver, u32 column, u32 type);
    void beginQueries(video::IVideoDriver& driver);
    // Ends the pending queries and forgets them.
    void endQueries(video::IVideoDriver& driver);
    // The record's feedback buffer, sized for one four-float vertex per
    // primitive vertex of the draw and bound; null when the driver makes
    // no buffers.
    video::IBuffer* getFeedbackBuffer(video::IVideoDriver& driver);
    // End-of-frame results: filled pixels, query results, feedback counts.
    void finalize();
};

// A frame buffer of a capture: the window's, or a render target bound
// during the capture. While "read_frame_buffer" is on it also holds what
// measuring the draws needs: four pixel slots (0 the frame's final colour
// image, 1 the read-back after a measuring pass, 2 the frame as it was
// before the draw's passes, 3 unused), the mask of the last pass and the
// owner map (the rank of the last opaque draw that passed at each pixel).
struct SCaptureFrame {
    enum EMode : s32 { EM_QUERIES = 1, EM_COLOR_COVERAGE = 2, EM_STENCIL_COVERAGE = 3 };
    enum EReadType : u32 { ERT_COLOR = 1, ERT_STENCIL = 4 };
    static constexpr u32 kBufferCount = 4;
    static constexpr u32 kColorMarkerWhite = 0xFFFFFFFFu;
    static constexpr u32 kColorMarkerFill = 0xCDCDCDCDu;

    CGPUAnalyzer* analyzer = nullptr;
    s32 Index = 0;
    std::string Name;
    s32 Width = 0;
    s32 Height = 0;
    s32 SubId = 0;
    s32 Aux = 0;
    // 1 queries only, 2 colour method, 3 stencil method.
    s32 Mode = 1;
    // How the driver orders the rows of a read-back: 0 upright on the
    // window; 2 as the target holds them (its image may be read after the
    // window became the top target again).
    u32 RowOrder = 2;
    SFrameBuffer buffers[kBufferCount];
    // The mask's box, inclusive; its bytes run row by row over the box.
    s32 maskBox[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    std::vector<u8> mask;
    // Width x Height ranks, -1 where no opaque draw passed; made on first
    // use.
    std::vector<s32> ownerMap;

    // Reads the draw's viewport (the whole frame without a draw) into
    // `slot`: colour (type 1) or stencil (type 4).
    void readFrameBuffer(u32 type, u32 slot, const SCaptureDrawRecord* draw);
    // Writes the draw's viewport of `slot` (the whole slot without a draw)
    // back into the frame buffer.
    void writeFrameBuffer(u32 slot, const SCaptureDrawRecord* draw);
    // The mask of the draw's viewport: 1 where the slot's 32-bit pixel
    // differs from `value`.
    void computeColorMask(u32 slot, u32 value, const SCaptureDrawRecord& draw);
    // The mask of the draw's viewport: the stencil byte where it is not 0.
    void computeStencilMask(u32 slot, const SCaptureDrawRecord& draw);
    // Empties the mask bytes; the box keeps its values.
    void clearMask() { mask.clear(); }
    // The draw's rank into the owner map where the mask has `bit`; a
    // transparent draw owns nothing.
    void markOwner(u8 bit, const SCaptureDrawRecord& draw);
    // Encodes the mask's `bit` into the coverage `coverage`, in frame
    // coordinates; its pixel count (the box's area when it is full).
    s32 computeMaskCoverage(u8 bit, s32 coverage);
    // Encodes the pixels the draw owns into the coverage; the pixel count,
    // -1 when it owns the whole frame.
    s32 computeOwnerCoverage(s32 coverage, const SCaptureDrawRecord& draw);
    // Drops what the frame measured; the frame record stays.
    void clear();

    u32 maskWidth() const { return maskBox[2] >= maskBox[0] ? u32(maskBox[2] - maskBox[0] + 1) : 0; }
    u32 maskHeight() const { return maskBox[3] >= maskBox[1] ? u32(maskBox[3] - maskBox[1] + 1) : 0; }

    // ---- The names the driver's passes were built with ----
    void buildColorCoverageMask(u32 slot, const u32* marker, const SCaptureDrawRecord& draw)
    {
        if (marker != nullptr) {
            computeColorMask(slot, *marker, draw);
        }
    }
    void buildStencilCoverageMask(u32 slot, const void* /*unused*/, const SCaptureDrawRecord& draw)
    {
        computeStencilMask(slot, draw);
    }

private:
    bool checkSlot(u32 slot, const SCaptureDrawRecord* draw, bool needPixels) const;
    // The draw's viewport clamped to the slot (the whole slot without a
    // draw): x0, y0, x1, y1 with x1 and y1 excluded.
    void viewportIn(const SFrameBuffer& buffer, const SCaptureDrawRecord* draw, s32 rect[4]) const;
    template <typename IsSet, typename Store>
    void buildMask(u32 slot, const SCaptureDrawRecord& draw, IsSet isSet, Store store);
};

// The pixels one statistic of a draw counted: their bounding box, their
// count and a tile code of the box (8 x 8 tiles, each empty, full,
// run-length or bit-mask coded).
class CCaptureCoverage {
public:
    // The encoder's scratch, shared by every build of one analyzer.
    struct SWorkspace {
        u8 flags[64];
        u8 code[64];
        std::vector<u8> output;
    };

    explicit CCaptureCoverage(const SCaptureDrawRecord* draw = nullptr) : m_draw(draw) { reset(); }
    void reset();
    // The pixels whose int32 value equals `rank`.
    void buildFromOwner(s32 width, s32 height, SWorkspace& workspace, const s32* source, s32 rowLength, s32 rank);
    // The pixels whose byte has `bit`.
    void buildFromMask(s32 width, s32 height, SWorkspace& workspace, const u8* source, s32 rowLength, u8 bit);
    void setTileCount(s32 count);
    core::vector2di getOrigin() const;
    core::dimension2di getSize() const;
    static s32 getChunkCount() { return 2; }
    // 0 the tile types, 1 the tile codes; any other reports "Bad chunck"
    // and gives no bytes.
    const u8* getChunk(s32 index, s32& length) const;

    const SCaptureDrawRecord* getDraw() const { return m_draw; }
    s32 getPixelCount() const { return m_pixelCount; }
    s32 getTileCount() const { return m_tileCount; }
    u32 getTileType(s32 tile) const { return (m_tileTypes[size_t(tile) >> 2] >> ((tile & 3) * 2)) & 3u; }
    u16 minX = 0xFFFF;
    u16 minY = 0xFFFF;
    u16 maxX = 0;
    u16 maxY = 0;

private:
    template <typename IsSet>
    void build(s32 width, s32 height, SWorkspace& workspace, IsSet isSet);

    const SCaptureDrawRecord* m_draw;
    std::vector<u8> m_tileTypes;
    s32 m_tileCount = 0;
    std::vector<u8> m_codes;
    s32 m_pixelCount = 0;
};

// Of `primitives` primitives of `perPrimitive` four-float vertices each,
// the vertices of those with at least one vertex inside the upper clip
// bounds (x, y and z not above |w|).
u32 countUnclippedVertices(const f32* vertices, u32 perPrimitive, u32 primitives);

// Capture flags from the tool's capture options.
enum E_CAPTURE_FLAG : u32 {
    ECF_POINTS = 1,
    ECF_LINES = 2,
    ECF_TRIANGLES = 4,
    ECF_QUADS = 8,
    ECF_READ_FRAME_BUFFER = 16,
};
// ORs the flag of a known option name into `flags` when `enabled` is not 0.
void addCaptureOption(u32& flags, const char* name, s32 enabled);
// The engine tools' folder: $ZK_ENGINE_TOOLS, else the "engine_tools"
// key of the settings file in the home directory; empty, with an error
// logged, when neither gives one.
std::string getToolsPath();

// The GPU analyzer: records one frame in depth when the tool asks for it.
// Every draw of the frame gets a record of integer values in named columns
// (CPU figures, frame-buffer and query measurements, transform-feedback
// counts); every frame buffer the frame renders into gets a frame record.
// It also holds the two draw filters the driver consults for every draw.
// The driver owns one, made on first need; everything runs on the render
// thread.
class CGPUAnalyzer {
public:
    using CDrawCall = SCaptureDrawRecord;
    using CFrame = SCaptureFrame;
    using CCoverage = CCaptureCoverage;
    using SCoverageWorkspace = CCaptureCoverage::SWorkspace;
    struct SFrameDesc {
        std::string Name;
        s32 Width = 0;
        s32 Height = 0;
        // -1: back to the window frame buffer.
        s32 SubId = 0;
        s32 Aux = 0;
    };
    enum E_STATE : s32 { ES_IDLE = 0, ES_CAPTURING = 1, ES_COMPLETE = 2 };
    // The CPU columns every record gets, ids 0 to 14.
    enum E_CPU_COLUMN : u32 {
        ECC_DRAW_RANK,
        ECC_DRAW_UID,
        ECC_PRIMITIVE_TYPE,
        ECC_PRIMITIVE_COUNT,
        ECC_VERTEX_COUNT,
        ECC_INDEX_COUNT,
        ECC_VERTEX_COUNT_PER_PRIMITIVE,
        ECC_MATERIAL_RENDERER_ID,
        ECC_TECHNIQUE_ID,
        ECC_PASS_ID,
        ECC_IS_TRANSPARENT,
        ECC_VIEWPORT_X,
        ECC_VIEWPORT_Y,
        ECC_VIEWPORT_W,
        ECC_VIEWPORT_H,
        ECC_COUNT
    };

    explicit CGPUAnalyzer(video::IVideoDriver* driver = nullptr);
    ~CGPUAnalyzer();
    CGPUAnalyzer(const CGPUAnalyzer&) = delete;
    CGPUAnalyzer& operator=(const CGPUAnalyzer&) = delete;

    video::IVideoDriver* getDriver() const { return m_driver; }

    // ---- Columns ----
    // The column's id; a new name takes the next id.
    u32 getColumnId(const char* name);
    u32 registerValueName(const char* name) { return getColumnId(name); }
    // The id of `name`, or -1 when it was never registered.
    s32 findValueName(const char* name) const;
    const std::vector<std::string>& getColumnNames() const { return m_valueNames; }
    // Grows the values to index + 1 when needed and stores the value.
    static void setDrawValue(std::vector<s32>& values, u32 index, s32 value);
    // The value of `name` in `draw`; `fallback` when it has none.
    s32 getDrawValue(const SCaptureDrawRecord& draw, const char* name, s32 fallback = 0) const;

    // ---- Capture lifecycle ----
    s32 getState() const { return m_state; }
    u32 getCaptureFlags() const { return m_captureFlags; }
    // Starts a capture of the frame `desc` (discarding any earlier one),
    // switching the driver's render-target reports on.
    void beginCapture(const SFrameDesc& desc, s32 mode, u32 flags);
    // A capture of a `width` x `height` window frame measured in `mode`
    // with every draw recorded; returns the window's frame.
    CFrame& beginCapture(s32 mode, u32 width, u32 height);
    // Opens a frame for `desc`, or with SubId -1 returns to the window frame.
    void setFrameBuffer(const SFrameDesc& desc, s32 mode);
    // Finalizes every draw and completes the capture (state 2).
    void endFrame();
    // endFrame while capturing.
    void endCapture();
    // Discards the capture; the records go back to the pool.
    void reset();
    // A stable id of `object` within `category`, from 0 in order of first
    // request.
    s32 getObjectId(const char* category, const void* object);
    const std::vector<std::unique_ptr<CFrame>>& getFrames() const { return m_frames; }
    CFrame* getCurrentFrame() const { return m_currentFrame; }
    const CFrame* getMainFrame() const { return m_mainFrame; }
    bool isFrameCaptureActive() const { return m_state == ES_CAPTURING; }

    // ---- Draw identifiers and filters ----
    void resetUidHistory();
    // A hash of the draw that is the same for the same draw in the same
    // place of the next frame; advances the history.
    u32 computeDrawUid(u64 materialStateKey, u32 technique, const video::CVertexStreams* streams,
                       const video::SIndexStream& primitives);
    // Identifiers computed since the analyzer was made.
    u64 getDrawUidCount() const { return m_drawUidCount; }
    bool hasDrawFilters() const { return !m_uidFilter.empty() || !m_materialFilter.empty(); }
    bool isDrawUidFiltered(u32 uid) const { return m_uidFilter.count(uid) != 0; }
    bool isMaterialKeyFiltered(u32 key) const { return m_materialFilter.count(key) != 0; }
    void setDrawUidFilter(const u32* first, const u32* last) { m_uidFilter = std::set<u32>(first, last); }
    void setMaterialKeyFilter(const u32* first, const u32* last) { m_materialFilter = std::set<u32>(first, last); }
    static u32 makeMaterialKey(u32 rendererId, u32 technique, u32 pass)
    {
        return rendererId * 65536u + (technique & 255u) * 256u + (pass & 255u);
    }

    // ---- Draw records ----
    // Opens the record of the next draw; false when the capture flags leave
    // this primitive type out (the draw is then skipped).
    bool beginDrawCall(u32 uid, u32 key, u32 transparent, const core::recti& viewport, u32 primitiveType,
                       u32 primitiveCount, u32 vertexCount, u32 indexCount);
    // A record of a triangle draw with only its viewport; null outside a
    // capture.
    SCaptureDrawRecord* beginDrawCall(s32 x0, s32 y0, s32 x1, s32 y1);
    SCaptureDrawRecord* getCurrentDrawCall() { return m_currentDraw.get(); }
    // Moves the current draw into the capture's list of draws.
    void endDrawCall();
    const std::vector<std::unique_ptr<SCaptureDrawRecord>>& getDraws() const { return m_draws; }
    size_t getPooledDrawCount() const { return m_pool.size(); }
    // Records made so far (pooled, open or in the draw list).
    size_t getAllocatedDrawCount() const { return m_allocatedDraws; }

    // ---- Coverages ----
    // A new empty coverage of `draw`; its index in the coverage list.
    s32 newCoverage(const SCaptureDrawRecord& draw);
    const std::vector<std::unique_ptr<CCoverage>>& getCoverages() const { return m_coverages; }
    SCoverageWorkspace& getCoverageWorkspace() { return m_coverageWorkspace; }

    // For the i-th name: a coverage of the draw frame's mask bit (1 << i);
    // the draw's column names[i] := its pixel count, linked to it.
    void recordMaskStatistics(const char* const* names, u32 count, SCaptureDrawRecord& draw);
    void storeMaskRegions(const char* const* names, u32 count, SCaptureDrawRecord& draw)
    {
        recordMaskStatistics(names, count, draw);
    }
    static void markDrawPixels(CFrame& frame, u8 bit, const SCaptureDrawRecord& draw) { frame.markOwner(bit, draw); }

    // ---- Render states and substitutes of the measuring passes ----
    // Keeps the driver's frame-buffer values and render state on a stack.
    void pushRenderState();
    // Puts the top entry back into the driver (applied by the next draw)
    // and drops it; an empty stack is reported and changes nothing.
    void popRenderState();
    void pushStates() { pushRenderState(); }
    void popStates() { popRenderState(); }
    size_t getStateStackDepth() const { return m_stateStack.size(); }
    // Forces the process-wide shader substitute type, rebinding the current
    // material so that the next draw uses the substitute program; the type
    // found is kept.
    void setShaderSubstituteType(s32 type);
    void restoreShaderSubstituteType();
    // Forces the driver's depth test, keeping the bit found.
    void setDepthTest(bool on);
    void restoreDepthTest();
    s32 getKeptShaderSubstituteType() const { return m_keptSubstituteType; }

    // ---- What the driver's capture passes keep here ----
    // addQuery of the column `name`.
    void registerQuery(video::IVideoDriver& driver, SCaptureDrawRecord& draw, const char* name, u32 kind)
    {
        draw.addQuery(driver, getColumnId(name), kind);
    }
    static void beginPendingQueries(video::IVideoDriver& driver, SCaptureDrawRecord& draw)
    {
        draw.beginQueries(driver);
    }
    static void endPendingQueries(video::IVideoDriver& driver, SCaptureDrawRecord& draw) { draw.endQueries(driver); }
    // Ends the current draw's pending queries and the draw; the results
    // are read at the end of the frame.
    void endDraw(video::IVideoDriver& driver);

    // 1 points, 2 lines, 3 triangles; 0 for the primitive types without
    // a transform-feedback class (quads and quad strips).
    static u32 getPrimitiveClass(u32 primitiveType);
    // The GL transform-feedback object: 0 until made, -1 when the GL could
    // not make one.
    s32 transformFeedbackObject = 0;
    video::IBuffer* getTransformFeedbackBuffer(video::IVideoDriver& driver, SCaptureDrawRecord& draw)
    {
        return draw.getFeedbackBuffer(driver);
    }
    // ---- end of what the capture passes keep ----

private:
    std::unique_ptr<SCaptureDrawRecord> takeRecord();
    // Binds the driver's material again, so that its next draw picks the
    // program of the substitute type now in force.
    void rebindCurrentMaterial();

    std::vector<std::string> m_valueNames;
    std::map<std::string, u32> m_columnIds;
    video::IVideoDriver* m_driver;
    s32 m_state = ES_IDLE;
    CFrame* m_mainFrame = nullptr;
    CFrame* m_currentFrame = nullptr;
    std::vector<std::unique_ptr<CFrame>> m_frames;
    std::unique_ptr<SCaptureDrawRecord> m_currentDraw;
    std::vector<std::unique_ptr<SCaptureDrawRecord>> m_draws;
    std::vector<std::unique_ptr<SCaptureDrawRecord>> m_pool;
    size_t m_allocatedDraws = 0;
    std::vector<std::unique_ptr<CCoverage>> m_coverages;
    SCoverageWorkspace m_coverageWorkspace;
    std::vector<SRenderStateEntry> m_stateStack;
    s32 m_keptSubstituteType = 0;
    bool m_keptDepthTest = true;
    std::map<std::string, std::map<const void*, s32>> m_objectIds;
    u32 m_uidHistory[4] = {0, 0, 0, 0};
    u32 m_uidHistoryIndex = 0;
    u64 m_drawUidCount = 0;
    std::set<u32> m_uidFilter;
    std::set<u32> m_materialFilter;
    u32 m_captureFlags = 0;
    bool m_keptRenderTargetOption = false;
};

}  // namespace tessel::debugger
