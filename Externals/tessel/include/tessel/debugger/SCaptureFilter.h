#pragma once

#include <cstdint>

namespace tessel::debugger {

// What the developer tools ask of every draw. The drivers read the filter in
// force on each draw; until a tool sends settings, and while thumbnails and
// mip tiles draw for the tools, it is the pass-through filter (the defaults),
// which changes nothing.
struct SCaptureFilter {
    // Draws are prepared and counted as usual, but no draw call reaches the
    // GPU: shows how much of a frame's cost is the draws themselves.
    // skipDrawCalls is the older name of the same byte.
    union {
        uint8_t drawOff = 0;
        uint8_t skipDrawCalls;
    };
};

// The filter in force; never null.
const SCaptureFilter& getCaptureFilter();
// Makes `filter` (owned by the caller, alive until replaced) the filter in
// force; null goes back to the pass-through filter.
void setCaptureFilter(const SCaptureFilter* filter);

}  // namespace tessel::debugger
