/*
 * Plays a parsed music file through the sub-decoder for its format tag, while callers ask for
 * state changes by name. RequestState only queues an index under the mutex; Decode takes at most
 * one request per call, applies it and then decodes. Two snapshots of the sub-decoder, with
 * counters of the bytes produced since each, let RewindBytes take back recent output by restoring
 * one and skipping forward.
 */
#include "aulo/decoder/DecoderNativeCursor.h"

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/decoder/AuloNativeSubDecoderIMAADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderMPC.h"
#include "aulo/decoder/AuloNativeSubDecoderMSADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderPCM.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/decoder/NativeSubDecoderState.h"

namespace aulo {

DecoderCursorInterface* DecoderNative::CreateNewCursor(StreamCursorInterface* stream)
{
    return AULO_NEW(DecoderNativeCursor, this, stream);
}

DecoderInterface* DecoderNativeFactory(void*)
{
    return AULO_NEW(DecoderNative);
}

// mFormat is filled last, so an early return leaves it blank. The playlists are copied for this
// cursor, and the layout points at the copy, so it must exist before the sub-decoder is made.
DecoderNativeCursor::DecoderNativeCursor(DecoderNative* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream), mNative(decoder)
{
    mFormat = TrackParams{};
    if (!decoder || (decoder->IsStillToBeRead() && !decoder->ParseFile(stream))) {
        return;
    }
    mPlaylists = AULO_NEW(NativePlaylistsManager, decoder->Playlists());
    if (!mPlaylists || !mPlaylists->IsValid()) {
        return;
    }
    const NativeMusicLayout layout = decoder->Layout(mPlaylists);
    switch (decoder->FormatTag()) {
    case 1:
        mSubDecoder = AULO_NEW(AuloNativeSubDecoderPCM, stream, layout);
        break;
    case 0x11:
        mSubDecoder = AULO_NEW(AuloNativeSubDecoderIMAADPCM, stream, layout);
        break;
    case 2:
        mSubDecoder = AULO_NEW(AuloNativeSubDecoderMSADPCM, stream, layout, decoder->Extension());
        break;
    case 0x800:
        mSubDecoder = AULO_NEW(AuloNativeSubDecoderMPC, stream, layout);
        break;
    default:
        break;
    }
    mOlder = AULO_NEW(NativeSubDecoderState);
    mNewer = AULO_NEW(NativeSubDecoderState);
    for (NativeSubDecoderState* snapshot : {mOlder, mNewer}) {
        if (snapshot) {
            snapshot->playlists = AULO_NEW(NativePlaylistsManager, *mPlaylists);
        }
    }
    if (!mSubDecoder) {
        return;
    }
    const TrackParams format = mSubDecoder->GetFormat();
    if (format.channels < 1 || format.sampleRate < 1 || !mOlder || !mNewer || !mOlder->playlists ||
        !mNewer->playlists || !mOlder->playlists->IsValid() || !mNewer->playlists->IsValid()) {
        return;
    }
    mFormat = TrackParams{format.channels, format.sampleRate, 16, 0};
    // One second of output, in bytes.
    mSnapshotInterval = static_cast<int32_t>(float(format.channels) * float(format.sampleRate) * 1000.0f * 0.002f);
}

// The sub-decoder was handed a pointer to mPlaylists, so it goes first and they go last.
DecoderNativeCursor::~DecoderNativeCursor()
{
    Delete(mSubDecoder);
    Delete(mOlder);
    Delete(mNewer);
    Delete(mPlaylists);
}

// Swaps the two so that the oldest is overwritten. The counters move along: with 150000 bytes
// since the newer, the older now stands at 150000 and the newer at 0.
void DecoderNativeCursor::TakeSnapshot()
{
    NativeSubDecoderState* held = mOlder;
    mOlder = mNewer;
    mNewer = held;
    mSubDecoder->SaveState(*mNewer);
    mSinceOlder = mSinceNewer;
    mSinceNewer = 0;
}

int32_t DecoderNativeCursor::Decode(void* buffer, int32_t bytes)
{
    if (!mSubDecoder || mFormat.channels < 1) {
        return 0;
    }
    // Taken before decoding, so this call's bytes can be taken back. With an interval of 192000
    // and 190000 bytes since the newer, a 4096-byte call takes one.
    if (mStateChanged || int64_t{mSinceNewer} + bytes > mSnapshotInterval) {
        TakeSnapshot();
    }
    bool requested = false;
    int32_t state = -1;
    {
        ScopedLock lock(mMutex);
        if (mPending.Count() > 0) {
            requested = true;
            state = mPending[0];
            mPending.RemoveAt(0);
        }
    }
    bool changed = false;
    if (requested) {
        changed = mSubDecoder->SetState(state);
        if (changed) {
            mSinceChange = 0;
        }
    } else if (mDecodeCalls == 0) {
        // Every instance starts in state 0.
        changed = mSubDecoder->SetState(0);
    }
    const int32_t n = mSubDecoder->Decode(buffer, bytes);
    // The first call is not counted. When it changed the state, the next call takes a snapshot and
    // counting starts from there.
    if (mDecodeCalls > 0) {
        mSinceOlder += n;
        mSinceNewer += n;
        mSinceChange += n;
    }
    mStateChanged = changed;
    ++mDecodeCalls;
    return n;
}

bool DecoderNativeCursor::HasData()
{
    return mSubDecoder && mFormat.channels > 0 && mSubDecoder->IsPlaying();
}

// With mDecodeCalls at 0 the next Decode sets state 0 again, unless a request has come in by then.
void DecoderNativeCursor::Rewind()
{
    if (mSubDecoder) {
        mSubDecoder->Reset();
    }
    mDecodeCalls = 0;
    mStateChanged = false;
    mSinceOlder = mSinceNewer = mSinceChange = 0;
    ScopedLock lock(mMutex);
    mPending.Clear();
}

int32_t DecoderNativeCursor::GetRewindableBytes()
{
    const int32_t sinceNewer = mSinceNewer;
    const int32_t sinceChange = mSinceChange;
    if (sinceNewer >= sinceChange) {
        // The newer snapshot was taken before the last state change.
        return 0;
    }
    // Output from before the last state change stays. With 300000 bytes since the change, 240000
    // since the older and 50000 since the newer, 240000 can go back; had the older been 350000
    // ago, only 50000.
    return mSinceOlder < sinceChange ? mSinceOlder : sinceNewer;
}

void DecoderNativeCursor::RewindBytes(int32_t bytes)
{
    if (!mSubDecoder || mFormat.channels < 1 || bytes < 0) {
        return;
    }
    bool newer = true;
    int32_t base = 0;
    if (bytes <= mSinceNewer) {
        mSubDecoder->RestoreState(*mNewer);
        base = mSinceNewer;
    } else if (bytes <= mSinceOlder) {
        mSubDecoder->RestoreState(*mOlder);
        base = mSinceOlder;
        newer = false;
    } else {
        return;
    }
    // Skips from the snapshot up to the wanted place: 50000 bytes since the newer and 20000 to
    // take back leave k = 30000.
    const int32_t k = base - bytes;
    if (k > 0) {
        mSubDecoder->Skip(k);
    }
    if (newer) {
        mSinceOlder += k - mSinceNewer;
        mSinceNewer = k;
    } else {
        mSinceOlder = mSinceNewer = k;
    }
    // The bytes taken back no longer count as heard since the change.
    mSinceChange = mSinceChange > bytes ? mSinceChange - bytes : 0;
}

int DecoderNativeCursor::Seek(int32_t frame)
{
    return mSubDecoder ? mSubDecoder->Seek(frame) : -1;
}

bool DecoderNativeCursor::CanSetState(const char* name)
{
    if (!mSubDecoder || !mNative || mFormat.channels < 1) {
        return false;
    }
    const int32_t index = mNative->FindState(name);
    ScopedLock lock(mMutex);
    // Pending requests are applied oldest first, so a new one follows the
    // newest of them (the back of the list).
    const int32_t pending = mPending.Count();
    const int32_t reference = pending > 0 ? mPending[pending - 1] : mSubDecoder->GetCurrentState();
    return mSubDecoder->IsTransitionAllowed(reference, index);
}

// Queues the state for a later Decode. Unknown names are dropped, and whether the transition is
// allowed is a question for CanSetState.
void DecoderNativeCursor::RequestState(const char* name)
{
    if (!mNative) {
        return;
    }
    ScopedLock lock(mMutex);
    const int32_t index = mNative->FindState(name);
    if (index >= 0) {
        mPending.Append(index);
    }
}

}  // namespace aulo
