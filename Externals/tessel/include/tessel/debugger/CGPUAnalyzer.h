#pragma once

#include <string>
#include <vector>

#include "tessel/core/tessel_types.h"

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
// from it. The developer tools' full analyzer (queries, the state stack,
// its link to the desktop tool) builds on these records.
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

private:
    std::vector<std::string> m_valueNames;
    SGPUCapture m_capture;
    bool m_captureActive = false;
    SCaptureDrawRecord m_draw;
    bool m_drawOpen = false;
    s32 m_nextDrawId = 0;
    std::vector<SCaptureDrawRecord> m_draws;
};

}  // namespace tessel::debugger
