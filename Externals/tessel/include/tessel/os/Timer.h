#pragma once

#include <cstdint>

namespace tessel::os {

// The engine clock: real time, and a virtual time that can be stopped, set
// and run at another speed. The virtual time moves only when `tick` is called
// (once per device step), so every reader sees the same value within a frame.
//
// The state is process-wide and shared by every CTimer. `tick`, `stop`,
// `start`, `setTime` and `setSpeed` belong to the main thread; the getters may
// be called from any thread.
class Timer {
public:
    // Real time in milliseconds and microseconds from the time source.
    static uint64_t getRealTime();
    static uint64_t getRealTimeMicroseconds();

    // Virtual time in milliseconds (the low 32 bits).
    static uint32_t getTime();
    // Makes `time` the virtual time now; returns the real time.
    static uint64_t setTime(uint32_t time);

    // stop and start nest: the clock runs again after as many starts as
    // stops, and the stopped time does not count. A start while the clock
    // runs changes nothing.
    static void stop();
    static void start();
    static bool isStopped();

    // Virtual seconds per real second, from now on; negative speeds are 0.
    static void setSpeed(float speed);
    static float getSpeed();

    // Advances the virtual time to now; returns the real time.
    static uint64_t tick();
    // Number of ticks so far, the engine's frame stamp.
    static uint32_t getTickCount();

    // Makes now the reference point: the virtual time goes back to its base
    // until the next tick. Called when a CTimer is made; returns the real time.
    static uint64_t initTimer();

    // Microsecond clock the timer reads; null restores the framework's
    // monotonic clock. Tests drive the clock through it.
    using TimeSource = uint64_t (*)();
    static void setTimeSource(TimeSource source);
};

}  // namespace tessel::os
