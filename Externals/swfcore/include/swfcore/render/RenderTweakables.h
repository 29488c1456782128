#pragma once

#include <cstdint>

namespace swfcore {

// The switches of the player's rendering that the developer tool edits, as
// plain process-wide bools read without locking. The library's start-up
// shows them to the tool as the tweakable "SwfCore Render"
// (register_render_tweakables); tests and the game may also set the members
// directly.
struct RenderTweakables {
    static constexpr const char* kClassName = "SwfCore Render";
    // Filter types 0 to 8.
    static constexpr int32_t kFilterTypes = 9;

    // Default / "Bounding Box": every replayed entry's bounds drawn as a
    // white line rectangle.
    bool boundingBox = false;
    // Default / "Spatial Batching" / "Enabled": entries reordered before
    // replay.
    bool spatialBatching = true;
    // Default / "Spatial Batching" / "Move to top": equal keys merge into one
    // entry and unmatched entries may move forward.
    bool moveToTop = true;
    // Default / "Minimize Masked Quads": big masked quads become the visible
    // rectangle.
    bool minimizeMaskedQuads = true;
    // The enable flags of the filter types; "Blur" is type 1, "Color
    // Matrix" type 6 and "Displacement Map" type 8.
    bool filterEnabled[kFilterTypes] = {true, true, true, true, true, true, true, true, true};

    bool& blur() { return filterEnabled[1]; }
    bool& colorMatrix() { return filterEnabled[6]; }
    bool& displacementMap() { return filterEnabled[8]; }

    // Back to the defaults above.
    void reset() { *this = RenderTweakables(); }
};

// The process's one set.
RenderTweakables& render_tweakables();

// Makes the tweakable "SwfCore Render" over render_tweakables() once; it
// lives for the process. Called by init_library.
void register_render_tweakables();

}  // namespace swfcore
