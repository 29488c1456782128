#pragma once

namespace tessel::debugger {

// What the developer tools ask of every draw. The drivers read the current
// record on each draw; until a tool sends settings it is the defaults, which
// change nothing.
struct SDrawOverrides {
    // Draws are prepared and counted as usual, but no draw call reaches the
    // GPU: shows how much of a frame's cost is the draws themselves.
    bool skipDrawCalls = false;
};

// The current record; never null.
const SDrawOverrides& getDrawOverrides();
// Makes `overrides` (owned by the caller, alive until replaced) the current
// record; null goes back to the defaults.
void setDrawOverrides(const SDrawOverrides* overrides);

}  // namespace tessel::debugger
