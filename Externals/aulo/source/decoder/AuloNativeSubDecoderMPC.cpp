/*
 * Plays Musepack segments, giving each slot kind its own decoder cursor over a byte window of the
 * shared stream. Seeking only moves the slot's position. DecodeSegment then asks
 * FetchSegmentDecoder for the cursor, which is built when the slot has taken a new segment and is
 * moved when it stands elsewhere than the slot.
 */
#include "aulo/decoder/AuloNativeSubDecoderMPC.h"

#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/StreamNativeSegment.h"

namespace aulo {

AuloNativeSubDecoderMPC::AuloNativeSubDecoderMPC(StreamCursorInterface* stream, const NativeMusicLayout& layout)
    : AuloNativeSubDecoder(stream, layout)
{
    mDecoder = AULO_NEW(DecoderMPC8, -1);
    if (!mDecoder) {
        mLayout.channels = 0;
        mLayout.sampleRate = 0;
    }
}

AuloNativeSubDecoderMPC::~AuloNativeSubDecoderMPC()
{
    // The segment cursors were made by mDecoder and are destroyed through it, so they must go
    // first.
    for (MpcSegmentDecoder& entry : mSegmentDecoders) {
        DestroySegmentDecoder(entry);
    }
    Delete(mDecoder);
}

// Tears the chain down from the reading end: decoder cursor, stream cursor, then the segment
// stream. The entry is cleared at the end, so calling this again on it destroys nothing twice.
void AuloNativeSubDecoderMPC::DestroySegmentDecoder(MpcSegmentDecoder& entry)
{
    if (entry.cursor) {
        mDecoder->DestroyCursor(entry.cursor);
    }
    if (entry.stream) {
        entry.stream->DestroyCursor(entry.streamCursor);
    }
    Delete(entry.stream);
    entry = MpcSegmentDecoder();
}

bool AuloNativeSubDecoderMPC::CreateSegmentDecoder(int slot)
{
    const SegmentSlot& s = mPlayback.slots[slot];
    if (!mDecoder || !ValidSegment(s.segment) || s.kind < 1 || s.kind > 3) {
        return false;
    }
    const SegmentInfo& segment = mLayout.segments[s.segment];
    const int64_t start = SegmentStart(s.segment);
    // StreamNativeSegment is given 32-bit values, so a larger start or size is refused before the
    // casts.
    if (start > INT32_MAX || segment.byteSize > INT32_MAX) {
        return false;
    }
    MpcSegmentDecoder made;
    made.stream =
        AULO_NEW(StreamNativeSegment, mStream, static_cast<int32_t>(start), static_cast<int32_t>(segment.byteSize));
    made.streamCursor = made.stream ? made.stream->CreateNewCursor() : nullptr;
    made.cursor = made.streamCursor ? mDecoder->CreateNewCursor(made.streamCursor) : nullptr;
    // A failed step above leaves the cursor null. The partial chain is torn down here, while the
    // entry already held for this kind stays untouched.
    if (!made.cursor || made.cursor->GetFormat().channels < 1) {
        DestroySegmentDecoder(made);
        return false;
    }
    made.position = 0;
    DestroySegmentDecoder(mSegmentDecoders[s.kind]);
    mSegmentDecoders[s.kind] = made;
    return true;
}

AuloNativeSubDecoderMPC::MpcSegmentDecoder* AuloNativeSubDecoderMPC::FetchSegmentDecoder(int slot)
{
    SegmentSlot& s = mPlayback.slots[slot];
    if (s.kind < 1 || s.kind > 3) {
        return nullptr;
    }
    if (s.newSegment) {
        // The flag is cleared before the attempt, so a segment that cannot be opened stops
        // playback instead of being tried again on the next call.
        s.newSegment = 0;
        if (!CreateSegmentDecoder(slot)) {
            mPlayback.playing = false;
            return nullptr;
        }
    }
    MpcSegmentDecoder* entry = &mSegmentDecoders[s.kind];
    if (!entry->cursor) {
        return nullptr;
    }
    // The slot's position decides: SeekSegment changes that alone, and the cursor catches up here,
    // just before decoding.
    if (entry->position != s.position) {
        if (entry->cursor->Seek(s.position) != 0) {
            return nullptr;
        }
        entry->position = s.position;
    }
    return entry;
}

int AuloNativeSubDecoderMPC::SeekSegment(int32_t frame, int slot)
{
    frame = SeekTarget(frame, slot);
    if (frame < 0) {
        return -1;
    }
    SegmentSlot& s = mPlayback.slots[slot];
    s.position = frame;
    return 0;
}

void AuloNativeSubDecoderMPC::Reset()
{
    for (MpcSegmentDecoder& entry : mSegmentDecoders) {
        DestroySegmentDecoder(entry);
    }
    AuloNativeSubDecoder::Reset();
}

int32_t AuloNativeSubDecoderMPC::DecodeSegment(void* buffer, int32_t bytes, int slot)
{
    SegmentSlot& s = mPlayback.slots[slot];
    const int32_t frameBytes = FrameBytes();
    if (!buffer || frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    const int32_t frames = bytes / frameBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < frames) {
        // The limit and the cursor are looked up anew each round, so that whatever AdvanceSlot
        // changed in the slot is picked up.
        int32_t n = FramesBeforeEnd(s);
        MpcSegmentDecoder* entry = n > 0 ? FetchSegmentDecoder(slot) : nullptr;
        if (!entry) {
            break;
        }
        n = n < frames - done ? n : frames - done;
        const int32_t got = entry->cursor->Decode(out + int64_t{done} * frameBytes, n * frameBytes) / frameBytes;
        if (got <= 0) {
            break;
        }
        entry->position += got;
        done += got;
        AdvanceSlot(slot, got);
        if (got < n) {
            break;
        }
    }
    return done * frameBytes;
}

}  // namespace aulo
