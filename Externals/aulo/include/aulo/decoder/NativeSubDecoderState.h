#pragma once

#include <cstdint>

#include "aulo/core/Memory.h"
#include "aulo/decoder/NativePlaybackState.h"
#include "aulo/decoder/NativePlaylistsManager.h"

namespace aulo {

// A saved moment of one native music instance. A restore brings the
// instance back to exactly that moment.
struct NativeSubDecoderState : NativePlaybackState {
    NativeSubDecoderState() = default;
    ~NativeSubDecoderState() { Delete(playlists); }
    NativeSubDecoderState(const NativeSubDecoderState&) = delete;
    NativeSubDecoderState& operator=(const NativeSubDecoderState&) = delete;

    // The snapshot's own copy of the instance's playlists (owned; made by
    // the first save, null when the instance has none or memory ran out).
    NativePlaylistsManager* playlists = nullptr;
    // The ADPCM formats: which of their three block buffers are in use.
    bool blockBufferInUse[3] = {false, false, false};
};

}  // namespace aulo
