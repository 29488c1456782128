#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace tessel::video {
struct SRenderState;
}

namespace tessel::debugger {

// What the developer tools ask of every draw: leave out one stage of the
// pipeline or visualise the draws. The drivers and the game's frame clear
// read the filter in force (getCaptureFilter); until a tool sends settings,
// and while thumbnails and mip tiles draw for the tools, it is the
// pass-through filter, which changes nothing. The readers use only `mode`,
// `drawOff`, `rasterOff`, `textureFetchOff` and `capturing`; the other
// fields are the engine debugger's bookkeeping for choosing the filter draw
// by draw.
struct SCaptureFilter {
    // 0 none; 1 to 4 override the render state of each draw so that every
    // layer scales what lies below it (4 also draws wireframe and keeps the
    // colour buffer between frames).
    int32_t mode = 0;
    // Draws are prepared and counted as usual, but no draw call reaches the
    // GPU: shows how much of a frame's cost is the draws themselves.
    // skipDrawCalls is the older name of the same byte.
    union {
        uint8_t drawOff = 0;
        uint8_t skipDrawCalls;
    };
    // Every viewport becomes the one pixel at its upper-left corner.
    uint8_t rasterOff = 0;
    // Every bound texture is replaced by the 1x1 placeholder of its type.
    uint8_t textureFetchOff = 0;
    // The frame belongs to a capture sequence: the swap does not present it.
    uint8_t capturing = 0;
    // The range of the frame's driver draws the filter applies to
    // (inclusive), and the draws counted so far this frame.
    uint32_t firstDraw = 0;
    uint32_t lastDraw = 1000000;
    int32_t drawCounter = 0;
    // Applies only inside the named scopes listed in `names`.
    uint8_t nameFilter = 0;
    // While set, draws and swaps leave the filter in force as it is (the
    // module draws for itself).
    uint8_t hold = 0;
    // Above 0 while inside a listed named scope.
    int32_t nesting = -1000000;
    // Entries of the module's catalogue of named scopes, which never lets
    // them go: ordered by address.
    std::set<const std::string*> names;
    std::string label;
    // Microseconds of the real clock.
    int64_t start = 0;
    int64_t end = 0;
};

// The filter in force; never null.
const SCaptureFilter& getCaptureFilter();
// Makes `filter` (owned by the caller, alive until replaced) the filter in
// force; null goes back to the pass-through filter.
void setCaptureFilter(const SCaptureFilter* filter);
// The pass-through filter: every field the readers use is 0.
const SCaptureFilter& getPassThroughFilter();

// The engine debugger's choice at a driver draw: the filter in force becomes
// `current` when its draw counter lies in [firstDraw, lastDraw] and, with a
// name filter, the draw is inside a listed named scope; the pass-through
// filter otherwise. The draw is counted either way. While `current` holds,
// the filter in force stays as it is.
void selectDrawFilter(SCaptureFilter& current);
// The bookkeeping when a named scope opens inside no listed one: `name` is
// its entry in the module's catalogue. Inside a listed scope the draws count
// from nesting 1 on.
void enterNamedScope(SCaptureFilter& current, const std::string* name);

// Modes 1 to 4 override the render state of every draw.
constexpr bool isOverrideMode(int32_t mode)
{
    return mode >= 1 && mode <= 4;
}
// What a draw's pass state becomes in override mode `mode`: blending that
// scales what lies below by a constant colour, so that on a white target the
// red channel darkens by 0.8 with every layer (mode 1 also adds the draw's
// own colour; mode 3 darkens only under passes that blend; mode 4 draws
// wireframe). Other modes leave the state as it is.
void overrideRenderState(int32_t mode, video::SRenderState& state);

}  // namespace tessel::debugger
