#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The per-frame counters of the driver, by index.
enum E_FRAME_COUNTER : u32 {
    EFC_PRIMITIVES = 0,
    EFC_DRAW_CALLS_2D_SOLID = 1,
    EFC_DRAW_CALLS_2D_TRANSPARENT = 2,
    EFC_DRAW_CALLS_3D_SOLID = 3,
    EFC_DRAW_CALLS_3D_TRANSPARENT = 4,
    EFC_TEXTURE_BINDINGS = 5,
    // Draw calls made for particle systems, counted as well among the draw
    // calls above; shows what batching the systems saves.
    EFC_PARTICLE_DRAW_CALLS = 6,
    EFC_COUNT = 7,
};

// Turns the driver's frame counters into rates, one record per window. The
// driver feeds it at the end of every frame; the rates change once a sample
// window of at least 1.5 s has passed, so they do not jitter per frame.
struct SFrameStatistics {
    // Accumulates one frame; `timeLow` and `timeHigh` are the two words of
    // the real time in milliseconds. The elapsed time is an unsigned 32-bit
    // difference, so it stays right when the low word wraps.
    void sample(u32 timeLow, u32 timeHigh, const u32 counters[EFC_COUNT]);
    // The sum of the last frame's draw-call counters chosen by mask bits 0
    // to 3 (counters 1 to 4); higher bits are ignored.
    u32 sumLastFrame(u32 mask) const;

    u32 SampleTime = 0;
    // Stored with each sample; nothing reads it here.
    u32 SampleValue = 0;
    // Until the first window has passed, the rate a display is expected to
    // have.
    u32 FramesPerSecond = 60;
    u32 FramesSinceSample = 0;
    u32 CountSinceSample = 0;
    // Counter 0 (primitives) per second over the last window.
    u32 CountPerSecond = 0;
    u32 CountTotal = 0;
    u32 LastFrame[EFC_COUNT] = {};
};

}  // namespace tessel::video
