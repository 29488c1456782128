#pragma once

#include <cstdint>

#include "aulo/core/Memory.h"
#include "aulo/decoder/NativePlaylistsManager.h"
#include "aulo/decoder/PlaylistElement.h"
#include "aulo/decoder/SegmentSlot.h"

namespace aulo {

// A saved moment of one native music instance: which state and playlist it
// is in, the elements and rules on hand, and its three segment slots. A
// restore brings the instance back to exactly that moment.
struct NativeSubDecoderState {
    NativeSubDecoderState() = default;
    ~NativeSubDecoderState() { Delete(playlists); }
    NativeSubDecoderState(const NativeSubDecoderState&) = delete;
    NativeSubDecoderState& operator=(const NativeSubDecoderState&) = delete;

    // The snapshot's own copy of the instance's playlists (owned; made by
    // the first save, null when the instance has none or memory ran out).
    NativePlaylistsManager* playlists = nullptr;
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
    int32_t triggerPosition = -1;
    int32_t startOffset = 0;
    bool playing = true;
    // The ADPCM formats: which of their three block buffers are in use.
    bool blockBufferInUse[3] = {false, false, false};
};

}  // namespace aulo
