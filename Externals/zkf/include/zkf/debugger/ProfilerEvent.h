#pragma once

#include <cstdint>

namespace zkf::debugger {

// One timed event of a profiler capture.
struct ProfilerEvent {
    int64_t begin;       // zkf::GetMicroseconds when the event opened
    int64_t end;         // equal to begin until the profiler closes the event
    int32_t depth;       // events of the same stack open when this one opened
    uint8_t flags;       // the caller's flag byte
    const char* label;   // the caller's text, or a copy in the thread's label store
    const char* detail;  // a copy in the thread's label store, or null
};

}  // namespace zkf::debugger
