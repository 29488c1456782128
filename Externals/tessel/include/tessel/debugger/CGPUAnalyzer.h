#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IQuery.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SRenderState.h"

namespace tessel::video {
class IVideoDriver;
}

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

// A GPU query measuring a captured draw, stored under a value name when the
// draw ends.
struct SCaptureQuery {
    u32 valueIndex = 0;
    boost::intrusive_ptr<video::IQuery> query;
    // Begun and not ended yet.
    bool running = false;
};

// What the driver had requested when a capture pass set its own states:
// the render state and the frame-buffer values the passes change.
struct SPendingDriverStates {
    video::SRenderState renderState;
    video::SColor clearColor;
    u8 stencilMask = 0;
    bool colorMask[4] = {true, true, true, true};
    u8 clearStencil = 0;
};

// What a capture keeps of one draw.
struct SCaptureDrawRecord {
    // The capture the draw belongs to; a mask is only ever built from the
    // draw's own capture.
    const SGPUCapture* capture = nullptr;
    s32 id = -1;
    // The draw's viewport: x0 and y0 included, x1 and y1 excluded.
    s32 viewport[4] = {0, 0, 0, 0};
    // Named 32-bit values, indexed by the analyzer's value names.
    std::vector<s32> values;
    // The draw's E_PRIMITIVE_TYPE.
    u32 primitiveType = 0;
    std::vector<SCaptureQuery> queries;
    // Where transform feedback writes the draw's vertices; made on first use.
    boost::intrusive_ptr<video::IBuffer> transformFeedbackBuffer;
};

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

// The GPU analyzer the OpenGL driver measures captured draws with: value
// names, capture and draw records, the coverage mask and what is derived
// from it, the draws' queries, the state stack and the transform-feedback
// objects of the capture passes. The developer tools' full analyzer (its
// link to the desktop tool) builds on these records.
class CGPUAnalyzer {
public:
    // The index of a named value; a new name takes the next free index.
    u32 registerValueName(const char* name);
    // The index of `name`, or -1 when it was never registered.
    s32 findValueName(const char* name) const;
    // Grows the values to index + 1 when needed and stores the value.
    static void setDrawValue(std::vector<s32>& values, u32 index, s32 value);
    // The value of `name` in `draw`; `fallback` when it has none.
    s32 getDrawValue(const SCaptureDrawRecord& draw, const char* name, s32 fallback = 0) const;

    // Starts a capture of a `width` x `height` frame; ends the running one.
    SGPUCapture& beginCapture(s32 mode, u32 width, u32 height);
    void endCapture();
    bool isFrameCaptureActive() const { return m_captureActive; }
    SGPUCapture* getCurrentCapture() { return m_captureActive ? &m_capture : nullptr; }
    // The last capture, running or ended: what the tools read its draws'
    // regions from.
    const SGPUCapture& getLastCapture() const { return m_capture; }
    // Opens the record of the next draw of the running capture.
    SCaptureDrawRecord* beginDrawCall(s32 x0, s32 y0, s32 x1, s32 y1);
    SCaptureDrawRecord* getCurrentDrawCall() { return m_drawOpen ? &m_draw : nullptr; }
    // Moves the current draw into the capture's list of draws.
    void endDrawCall();
    const std::vector<SCaptureDrawRecord>& getDraws() const { return m_draws; }

    // Empties the coverage mask.
    static void clearMask(SGPUCapture& capture);
    // For the i-th name: a region of the mask entries with bit (1 << i),
    // stored in the draw under that name as the region's index.
    void storeMaskRegions(const char* const* names, u32 count, SCaptureDrawRecord& draw);
    // Writes the draw's id into the draw map at every mask entry with `bit`.
    static void markDrawPixels(SGPUCapture& capture, u8 bit, const SCaptureDrawRecord& draw);

    // ---- What the driver's capture passes keep here ----
    // A query of `kind` (E_QUERY_TYPE) stored under `name` when the draw
    // ends; made only when `driver` has the kind's feature, the value
    // staying 0 otherwise.
    void registerQuery(video::IVideoDriver& driver, SCaptureDrawRecord& draw, const char* name, u32 kind);
    // Begins the draw's queries not begun yet; ends the running ones.
    static void beginPendingQueries(video::IVideoDriver& driver, SCaptureDrawRecord& draw);
    static void endPendingQueries(video::IVideoDriver& driver, SCaptureDrawRecord& draw);
    // Ends the current draw: running queries end, every query's result is
    // stored under its name, and the draw joins the capture's list.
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
    // The draw's transform-feedback buffer, made through `driver` on first
    // use; null when the driver makes no buffers.
    video::IBuffer* getTransformFeedbackBuffer(video::IVideoDriver& driver, SCaptureDrawRecord& draw);
    // ---- end of what the capture passes keep ----

private:
    std::vector<SPendingDriverStates> m_stateStack;
    std::vector<std::string> m_valueNames;
    SGPUCapture m_capture;
    bool m_captureActive = false;
    SCaptureDrawRecord m_draw;
    bool m_drawOpen = false;
    s32 m_nextDrawId = 0;
    std::vector<SCaptureDrawRecord> m_draws;
};

}  // namespace tessel::debugger
