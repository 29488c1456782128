/*
 * Gathers per-frame counters and turns them into frames and primitives per second whenever at
 * least 1,500 ms have passed since the last window closed. Each call of sample() counts as one
 * frame and replaces the stored counters, from which sumLastFrame() adds up chosen draw calls.
 */
#include "tessel/video/SFrameStatistics.h"

#include <cmath>

namespace tessel::video {

namespace {

constexpr u32 kSampleWindowMs = 1500;

}  // namespace

void SFrameStatistics::sample(u32 timeLow, u32 timeHigh, const u32 counters[EFC_COUNT])
{
    ++FramesSinceSample;
    CountSinceSample += counters[EFC_PRIMITIVES];
    CountTotal += counters[EFC_PRIMITIVES];
    for (u32 i = 0; i < EFC_COUNT; ++i) {
        LastFrame[i] = counters[i];
    }
    // Unsigned subtraction keeps the difference right when the millisecond clock wraps past zero.
    const u32 elapsed = timeLow - SampleTime;
    if (elapsed < kSampleWindowMs) {
        return;
    }
    // Single precision throughout, as the rates have always been computed:
    // 120 frames in 2,000 ms give 61, not 60.
    const f32 inverse = 1.f / static_cast<f32>(elapsed);
    const f32 frames = static_cast<f32>(FramesSinceSample) * 1000.f * inverse;
    const f32 count = static_cast<f32>(CountSinceSample) * 1000.f * inverse;
    FramesPerSecond = static_cast<u32>(std::ceil(frames));
    CountPerSecond = static_cast<u32>(std::ceil(count));
    SampleTime = timeLow;
    SampleValue = timeHigh;
    FramesSinceSample = 0;
    CountSinceSample = 0;
}

u32 SFrameStatistics::sumLastFrame(u32 mask) const
{
    u32 sum = 0;
    for (u32 i = 0; i < 4; ++i) {
        if ((mask & (1u << i)) != 0) {
            // Bit i picks the entry i places after EFC_DRAW_CALLS_2D_SOLID, so mask 5 adds the
            // first and the third.
            sum += LastFrame[EFC_DRAW_CALLS_2D_SOLID + i];
        }
    }
    return sum;
}

}  // namespace tessel::video
