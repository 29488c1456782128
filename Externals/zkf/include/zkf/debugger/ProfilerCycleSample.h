#pragma once

#include <cstdint>

namespace zkf::debugger {

// A thread's processor use at one moment of a capture.
struct ProfilerCycleSample {
    int64_t time;  // zkf::GetMicroseconds
    // On this platform the thread's CPU time in nanoseconds (its CPU-time
    // clock), not a processor cycle count: a monotonic measure of the work
    // the thread has done, which is what the tool compares between samples.
    uint64_t cycles;
    uint64_t reserved;  // always 0
};

}  // namespace zkf::debugger
