/*
 * Plays uncompressed segments by reading the stream straight into the caller's buffer. SeekSegment
 * only stores the slot's position, and DecodeSegment turns it into a stream offset for each read.
 */
#include "aulo/decoder/AuloNativeSubDecoderPCM.h"

#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

int AuloNativeSubDecoderPCM::SeekSegment(int32_t frame, int slot)
{
    frame = SeekTarget(frame, slot);
    if (frame < 0) {
        return -1;
    }
    SegmentSlot& s = mPlayback.slots[slot];
    s.position = frame;
    return 0;
}

int32_t AuloNativeSubDecoderPCM::DecodeSegment(void* buffer, int32_t bytes, int slot)
{
    SegmentSlot& s = mPlayback.slots[slot];
    const int32_t frameBytes = FrameBytes();
    if (!mStream || !buffer || frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    // Only whole frames are delivered: with 4-byte frames, a request for 10 bytes yields at most 2
    // frames, or 8 bytes.
    const int32_t frames = bytes / frameBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < frames) {
        int32_t n = FramesBeforeEnd(s);
        if (n == 0) {
            break;
        }
        // Never past the segment's own bytes, whatever its cues say.
        const int64_t stored = mLayout.segments[s.segment].byteSize / frameBytes;
        if (s.position >= stored) {
            break;
        }
        n = n < frames - done ? n : frames - done;
        n = n < stored - s.position ? n : static_cast<int32_t>(stored - s.position);
        const int64_t offset = SegmentStart(s.segment) + int64_t{s.position} * frameBytes;
        // The slots share one stream cursor, so it may stand where another slot left it. A partly
        // read frame is also not counted below, and this seek goes back to its start on the next
        // call.
        if (offset > INT32_MAX || (mStream->Tell() != offset && mStream->Seek(static_cast<int32_t>(offset), 0) != 0)) {
            break;
        }
        const int32_t got = mStream->Read(out + int64_t{done} * frameBytes, n * frameBytes) / frameBytes;
        if (got <= 0) {
            break;
        }
        done += got;
        AdvanceSlot(slot, got);
        if (got < n) {
            break;
        }
    }
    return done * frameBytes;
}

}  // namespace aulo
