#pragma once

#include <cstdint>

#include "aulo/decoder/PlaylistElement.h"
#include "aulo/decoder/SegmentSlot.h"

namespace aulo {

// Where one native music instance stands: which state and playlist it is
// in, the elements and rules on hand, and its three segment slots. The
// decoder plays from it, and a snapshot is a copy of it.
struct NativePlaybackState {
    // -1 throughout: none.
    int32_t previousState = -1;
    int32_t currentState = -1;
    int32_t targetState = -1;
    int32_t previousPlaylist = -1;
    int32_t currentPlaylist = -1;
    int32_t targetPlaylist = -1;
    bool resetOnEntry = true;
    PlaylistElement previousElement;
    PlaylistElement currentElement;
    PlaylistElement nextElement;
    int32_t previousRule = -1;
    int32_t nextRule = -1;
    int32_t activeSlots = 0;
    SegmentSlot slots[3];
    // Slot C's position at which the next segment starts (-1: none).
    int32_t triggerPosition = -1;
    // Frames of silence before a segment started by the trigger, or, when
    // negative, minus the frame of the new segment at which it begins.
    int32_t startOffset = 0;
    bool playing = true;
};

}  // namespace aulo
