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

// One read-back of the frame buffer taken while a frame is captured.
struct SFrameBufferCopy {
    std::vector<u8> data;
    u32 width = 0;
    u32 height = 0;
    u32 format = 0;
    // 4 for a colour read-back, 1 for a stencil read-back.
    u32 bytesPerPixel = 0;
};

// The pixels of a draw that carry one bit of the coverage mask, placed at
// the mask's bounding box (1 where the bit is set).
struct SPixelRegion {
    s32 x = 0;
    s32 y = 0;
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> pixels;
};

struct SGPUCapture;
class CGPUAnalyzer;
struct SCaptureFrame;

// What the driver had requested when a capture pass set its own states:
// the render state and the frame-buffer values the passes change.
struct SPendingDriverStates {
    video::SRenderState renderState;
    video::SColor clearColor;
    u8 stencilMask = 0;
    bool colorMask[4] = {true, true, true, true};
    u8 clearStencil = 0;
};

// The record of one captured draw: its integer values by column, the
// queries measuring it and the buffer its transformed vertices go to.
// Records are pooled by the analyzer and keep their queries and feedback
// buffer when they are reused.
struct SCaptureDrawRecord {
    // The capture the draw belongs to; a mask is only ever built from the
    // draw's own capture.
    const SGPUCapture* capture = nullptr;
    CGPUAnalyzer* analyzer = nullptr;
    // The frame the draw went to.
    const SCaptureFrame* frame = nullptr;
    // Position in the draw map (rank - 1).
    s32 id = -1;
    // The draw's viewport: x0 and y0 included, x1 and y1 excluded.
    s32 viewport[4] = {0, 0, 0, 0};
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
// during the capture.
struct SCaptureFrame {
    s32 Index = 0;
    std::string Name;
    s32 Width = 0;
    s32 Height = 0;
    s32 SubId = 0;
    s32 Aux = 0;
    // 1 queries only, 2 colour method, 3 stencil method.
    s32 Mode = 1;
    // Drops what the frame measured; the frame record stays.
    void clear() {}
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

// A frame capture: its mode, the frame-buffer copies of the draw being
// measured, the coverage mask built from them and the per-pixel draw map.
struct SGPUCapture {
    enum EMode : s32 { EM_QUERIES = 1, EM_COLOR_COVERAGE = 2, EM_STENCIL_COVERAGE = 3 };
    static constexpr u32 kCopyCount = 4;
    static constexpr u32 kColorMarkerWhite = 0xFFFFFFFFu;
    static constexpr u32 kColorMarkerFill = 0xCDCDCDCDu;

    s32 mode = 0;
    u32 width = 0;
    u32 height = 0;
    SFrameBufferCopy copies[kCopyCount];

    // One byte per pixel of the bounding box, row by row.
    std::vector<u8> mask;
    s32 minX = 0x7FFFFFFF;
    s32 minY = 0x7FFFFFFF;
    s32 maxX = 0;
    s32 maxY = 0;

    // The last draw that touched each pixel of the frame; -1 for none.
    std::vector<s32> drawMap;
    // The regions the draws' named values refer to.
    std::vector<SPixelRegion> regions;

    u32 maskWidth() const { return maxX >= minX ? u32(maxX - minX + 1) : 0; }
    u32 maskHeight() const { return maxY >= minY ? u32(maxY - minY + 1) : 0; }

    // The mask from copy `copy` of a colour read-back: 1 at every pixel of
    // the draw's viewport that differs from `*marker`. Reported and ignored:
    // a copy index of 4 or more, a draw of another capture, an empty copy,
    // a copy whose size does not match its dimensions. A draw that changed
    // no pixel leaves the mask as it was.
    void buildColorCoverageMask(u32 copy, const u32* marker, const SCaptureDrawRecord& draw);
    // The same from a stencil read-back (one byte a pixel): a pixel counts
    // when its byte is not zero, and the mask entries are ORed with it.
    // `unused` keeps the colour builder's shape.
    void buildStencilCoverageMask(u32 copy, const void* unused, const SCaptureDrawRecord& draw);

private:
    bool checkCopy(u32 copy, const SCaptureDrawRecord& draw, u32 minBytesPerPixel) const;
};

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
    // with every draw recorded; returns the frame's measuring data.
    SGPUCapture& beginCapture(s32 mode, u32 width, u32 height);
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
    const CFrame* getCurrentFrame() const { return m_currentFrame; }
    const CFrame* getMainFrame() const { return m_mainFrame; }
    bool isFrameCaptureActive() const { return m_state == ES_CAPTURING; }
    SGPUCapture* getCurrentCapture() { return isFrameCaptureActive() && m_currentFrame ? &m_capture : nullptr; }
    // The last capture's measuring data, running or ended.
    const SGPUCapture& getLastCapture() const { return m_capture; }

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

    // Empties the coverage mask.
    static void clearMask(SGPUCapture& capture);
    // For the i-th name: a region of the mask entries with bit (1 << i),
    // stored in the draw under that name as the region's index.
    void storeMaskRegions(const char* const* names, u32 count, SCaptureDrawRecord& draw);
    // Writes the draw's id into the draw map at every mask entry with `bit`.
    static void markDrawPixels(SGPUCapture& capture, u8 bit, const SCaptureDrawRecord& draw);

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

    void pushStates(const SPendingDriverStates& states) { m_stateStack.push_back(states); }
    // False, leaving `states` alone, when the stack is empty.
    bool popStates(SPendingDriverStates& states);
    size_t getStateStackDepth() const { return m_stateStack.size(); }

    // The substitute mode and depth test the passes replace for a while.
    s32 keptSubstituteMode = 0;
    bool keptDepthTest = true;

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
    std::vector<SPendingDriverStates> m_stateStack;
    std::map<std::string, std::map<const void*, s32>> m_objectIds;
    u32 m_uidHistory[4] = {0, 0, 0, 0};
    u32 m_uidHistoryIndex = 0;
    u64 m_drawUidCount = 0;
    std::set<u32> m_uidFilter;
    std::set<u32> m_materialFilter;
    u32 m_captureFlags = 0;
    bool m_keptRenderTargetOption = false;
    // The current frame's measuring data.
    SGPUCapture m_capture;
};

}  // namespace tessel::debugger
