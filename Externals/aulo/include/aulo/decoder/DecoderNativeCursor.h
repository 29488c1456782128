#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/core/RecordList.h"
#include "aulo/decoder/DecoderCursorInterface.h"

namespace aulo {

class AuloNativeSubDecoder;
class DecoderNative;
class NativePlaylistsManager;
struct NativeSubDecoderState;

// One playing instance of native music: turns the file into 16-bit PCM
// through the sub-decoder of its format, moves the music to another state
// on request, and keeps two snapshots of its playback so that output
// decoded ahead can be taken back and a state change heard at once.
class DecoderNativeCursor : public DecoderCursorInterface {
public:
    // A cursor that cannot play (the file cannot be read, its format is not
    // one of PCM, IMA ADPCM, MS ADPCM or Musepack, memory ran out) reports a
    // zero format and decodes nothing.
    DecoderNativeCursor(DecoderNative* decoder, StreamCursorInterface* stream);
    ~DecoderNativeCursor() override;

    // The first Decode enters the oldest request, or state 0 without one;
    // each later one applies at most one pending request.
    int32_t Decode(void* buffer, int32_t bytes) override;
    bool HasData() override;
    // Back to the start: playlists reset, requests dropped, state 0 next.
    void Rewind() override;
    // The most already produced output that can be decoded again from a
    // snapshot taken after the last state change.
    int32_t GetRewindableBytes() override;
    // Decodes the last `bytes` bytes again from the next Decode on; nothing
    // happens beyond what GetRewindableBytes allows.
    void RewindBytes(int32_t bytes) override;
    // Native music has no frame positions: answers 0 and stays.
    int Seek(int32_t frame) override;
    // Native music loops through its playlists.
    void SetLoop(bool) override {}

    // Whether a request for that state would be taken, measured from the
    // newest pending request (the state the requests lead to) or else the
    // current state. Ask before RequestState.
    bool CanSetState(const char* name);
    // Queues the state of that name; names the file does not hold are
    // ignored. Any thread may request.
    void RequestState(const char* name);

    AuloNativeSubDecoder* GetSubDecoder() const { return mSubDecoder; }

private:
    // Swaps the snapshots and saves the playback into the newer one.
    void TakeSnapshot();

    DecoderNative* mNative;
    NativePlaylistsManager* mPlaylists = nullptr;  // owned copy
    RecordList<int32_t> mPending;                  // oldest first
    AuloNativeSubDecoder* mSubDecoder = nullptr;   // owned
    int32_t mDecodeCalls = 0;
    bool mStateChanged = false;
    NativeSubDecoderState* mOlder = nullptr;  // owned
    NativeSubDecoderState* mNewer = nullptr;  // owned
    int32_t mSinceOlder = 0;
    int32_t mSinceNewer = 0;
    int32_t mSnapshotInterval = 0;  // one second of output
    int32_t mSinceChange = 0;
    Mutex mMutex;  // guards mPending
};

}  // namespace aulo
