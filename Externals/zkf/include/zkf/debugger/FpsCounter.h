#pragma once

#include <cstdint>

namespace zkf {

// The frame rate of the last ten frames, for the functional-test reports.
// The application ticks it once per frame; nothing is allocated per frame.
class FpsCounter {
public:
    static constexpr uint32_t kFrames = 10;

    static FpsCounter& GetInstance();

    // Once per frame, with the framework's millisecond clock.
    void Tick();
    // The same at `nowMs` (tests).
    void Tick(uint64_t nowMs);
    // 1000 over the average of the stored frame durations (integer
    // arithmetic), 0 with fewer than two ticks or an average of 0.
    int64_t GetFps() const;
    // Back to the state before the first tick.
    void Reset();

private:
    uint64_t mPrevious = 0;
    bool mTicked = false;
    uint64_t mDurations[kFrames] = {};
    uint32_t mPushed = 0;
};

}  // namespace zkf
