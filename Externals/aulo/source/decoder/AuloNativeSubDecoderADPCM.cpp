/*
 * Feeds the segment player from ADPCM data, which can only be decoded a whole block at a time.
 * Each sounding slot borrows a buffer from a small pool, and DecodeSegment copies frames out of it
 * until it runs dry or the slot jumps. ResyncSlot then reads the block that holds the slot's
 * position. The slots share one stream and one raw buffer, so each read seeks first. Start must
 * succeed before anything can be decoded.
 */
#include "aulo/decoder/AuloNativeSubDecoderADPCM.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

AuloNativeSubDecoderADPCM::AuloNativeSubDecoderADPCM(StreamCursorInterface* stream, const NativeMusicLayout& layout)
    : AuloNativeSubDecoder(stream, layout)
{
}

AuloNativeSubDecoderADPCM::~AuloNativeSubDecoderADPCM()
{
    for (BlockBuffer& buffer : mBuffers) {
        MemoryImpl::Free(buffer.samples);
    }
    MemoryImpl::Free(mRaw);
}

bool AuloNativeSubDecoderADPCM::Start(int32_t samplesPerBlock)
{
    const size_t align = mLayout.blockAlign;
    bool ok = samplesPerBlock > 0 && align > 0;
    for (BlockBuffer& buffer : mBuffers) {
        // Each byte holds at most two 4-bit samples of 2 bytes each when decoded, so a 1024-byte
        // block needs up to 4096 bytes.
        buffer.samples = ok ? static_cast<int16_t*>(AULO_ALLOC(align * 4)) : nullptr;
        ok = ok && buffer.samples;
    }
    mRaw = ok ? static_cast<uint8_t*>(AULO_ALLOC(align)) : nullptr;
    if (!ok || !mRaw) {
        // With no channels, DecodeSegment returns 0 bytes; buffers already allocated are freed by
        // the destructor.
        mLayout.channels = 0;
        mLayout.sampleRate = 0;
        return false;
    }
    mSamplesPerBlock = samplesPerBlock;
    return true;
}

void AuloNativeSubDecoderADPCM::Reset()
{
    // Comes before the base class makes the slots idle, so the whole pool is free for the next
    // start.
    for (int i = 0; i < kBlockBuffers; ++i) {
        ReleaseBlockBuffer(i);
    }
    AuloNativeSubDecoder::Reset();
}

int AuloNativeSubDecoderADPCM::AcquireBlockBuffer()
{
    for (int i = 0; i < kBlockBuffers; ++i) {
        if (!mBuffers[i].inUse) {
            mBuffers[i].inUse = true;
            return i;
        }
    }
    return -1;
}

void AuloNativeSubDecoderADPCM::ReleaseBlockBuffer(int index)
{
    // Slots that hold no buffer pass -1, so callers need not check.
    if (index < 0 || index >= kBlockBuffers) {
        return;
    }
    mBuffers[index].frames = 0;
    mBuffers[index].taken = 0;
    mBuffers[index].inUse = false;
}

// Finds the block that holds the slot's position. With 1017 frames in 1024 bytes, position 2500
// lies in block 2, at offset 2048, whose first frame is 2034. The last block may be shorter; past
// the data the result is false.
bool AuloNativeSubDecoderADPCM::LocateBlock(const SegmentSlot& s, int64_t& offset, int32_t& bytes,
                                            int64_t& firstFrame) const
{
    const SegmentInfo& segment = mLayout.segments[s.segment];
    const int64_t block = s.position / mSamplesPerBlock;
    offset = block * mLayout.blockAlign;
    if (s.position < 0 || offset >= segment.byteSize) {
        return false;
    }
    const int64_t left = segment.byteSize - offset;
    bytes = left < mLayout.blockAlign ? static_cast<int32_t>(left) : mLayout.blockAlign;
    firstFrame = block * mSamplesPerBlock;
    return true;
}

// Drops frames that a last block holds beyond the segment's length: of 1017 frames from 2034 in a
// segment of 3000, 966 remain.
int32_t AuloNativeSubDecoderADPCM::CutToSegment(const SegmentSlot& s, int32_t frames, int64_t firstFrame) const
{
    const int64_t total = mLayout.segments[s.segment].frames;
    if (frames > total - firstFrame) {
        return static_cast<int32_t>(total > firstFrame ? total - firstFrame : 0);
    }
    return frames;
}

AuloNativeSubDecoderADPCM::BlockBuffer* AuloNativeSubDecoderADPCM::EmptySlotBuffer(int slot)
{
    const SegmentSlot& s = mPlayback.slots[slot];
    if (s.blockBuffer < 0 || !ValidSegment(s.segment) || mSamplesPerBlock < 1) {
        return nullptr;
    }
    BlockBuffer& buffer = mBuffers[s.blockBuffer];
    // Emptied first, so that a later failure to find or read the block leaves no stale samples to
    // play.
    buffer.frames = 0;
    buffer.taken = 0;
    return &buffer;
}

void AuloNativeSubDecoderADPCM::ResyncSlot(int slot)
{
    BlockBuffer* buffer = EmptySlotBuffer(slot);
    if (!buffer) {
        return;
    }
    SegmentSlot& s = mPlayback.slots[slot];
    s.resync = 0;
    int64_t offset = 0;
    int64_t firstFrame = 0;
    int32_t want = 0;
    if (!LocateBlock(s, offset, want, firstFrame)) {
        return;
    }
    const int64_t at = SegmentStart(s.segment) + offset;
    if (at > INT32_MAX || mStream->Seek(static_cast<int32_t>(at), 0) != 0) {
        return;
    }
    const int32_t got = mStream->Read(mRaw, want);
    buffer->frames = CutToSegment(s, got > 0 ? DecodeBlock(mRaw, got, buffer->samples) : 0, firstFrame);
    // Position 2500 in a block from frame 2034 marks 466 frames as taken. If a short read gave no
    // more than that, DecodeSegment finds nothing left and stops.
    buffer->taken = static_cast<int32_t>(s.position - firstFrame);
}

void AuloNativeSubDecoderADPCM::ResyncSlotPosition(int slot)
{
    BlockBuffer* buffer = EmptySlotBuffer(slot);
    if (!buffer) {
        return;
    }
    SegmentSlot& s = mPlayback.slots[slot];
    // The samples in the buffer belong to another block now.
    s.resync = 1;
    int64_t offset = 0;
    int64_t firstFrame = 0;
    int32_t bytes = 0;
    if (LocateBlock(s, offset, bytes, firstFrame)) {
        // Counts the frames from the block's size alone, without reading the stream.
        buffer->frames = CutToSegment(s, BlockFrames(bytes), firstFrame);
        buffer->taken = static_cast<int32_t>(s.position - firstFrame);
    }
}

void AuloNativeSubDecoderADPCM::SaveState(NativeSubDecoderState& state) const
{
    AuloNativeSubDecoder::SaveState(state);
    for (int i = 0; i < kBlockBuffers; ++i) {
        state.blockBufferInUse[i] = mBuffers[i].inUse;
    }
}

void AuloNativeSubDecoderADPCM::RestoreState(const NativeSubDecoderState& state)
{
    AuloNativeSubDecoder::RestoreState(state);
    for (int i = 0; i < kBlockBuffers; ++i) {
        // The restored slots carry buffer indexes, so the pool's flags must come from the same
        // state. The samples do not, hence the empty counts.
        mBuffers[i].inUse = state.blockBufferInUse[i];
        mBuffers[i].frames = 0;
        mBuffers[i].taken = 0;
    }
    for (SegmentSlot& slot : mPlayback.slots) {
        if (slot.state == SegmentSlot::kPlaying) {
            slot.resync = 1;
        }
    }
}

int AuloNativeSubDecoderADPCM::SeekSegment(int32_t frame, int slot)
{
    frame = SeekTarget(frame, slot);
    if (frame < 0) {
        return -1;
    }
    SegmentSlot& s = mPlayback.slots[slot];
    if (s.blockBuffer < 0) {
        s.blockBuffer = AcquireBlockBuffer();
    }
    s.position = frame;
    // Failure to read is not reported: the buffer stays empty, and DecodeSegment tries again.
    ResyncSlot(slot);
    return 0;
}

int32_t AuloNativeSubDecoderADPCM::DecodeSegment(void* buffer, int32_t bytes, int slot)
{
    SegmentSlot& s = mPlayback.slots[slot];
    const int32_t channels = mLayout.channels;
    const int32_t frameBytes = FrameBytes();
    if (!mStream || !buffer || channels < 1 || bytes < frameBytes) {
        return 0;
    }
    const int32_t frames = bytes / frameBytes;
    auto* out = static_cast<int16_t*>(buffer);
    int32_t done = 0;
    while (done < frames) {
        const int32_t before = FramesBeforeEnd(s);
        if (before == 0) {
            break;
        }
        if (s.blockBuffer < 0) {
            s.blockBuffer = AcquireBlockBuffer();
            if (s.blockBuffer < 0) {
                break;
            }
            s.resync = 1;
        }
        BlockBuffer& block = mBuffers[s.blockBuffer];
        if (s.resync || block.taken >= block.frames) {
            ResyncSlot(slot);
            if (block.taken >= block.frames) {
                break;
            }
        }
        int32_t n = frames - done;
        // Never beyond the end of the pass, so a loop jump or hand-over falls between two copies.
        n = n < before ? n : before;
        n = n < block.frames - block.taken ? n : block.frames - block.taken;
        std::memcpy(out + int64_t{done} * channels, block.samples + int64_t{block.taken} * channels,
                    size_t(n) * frameBytes);
        block.taken += n;
        done += n;
        // Worked out before AdvanceSlot, which may loop the slot or put another segment into it.
        const int32_t expected = s.position + n;
        AdvanceSlot(slot, n);
        // A jump back to the loop start needs the block that holds it.
        if (s.position != expected) {
            s.resync = 1;
        }
    }
    return done * frameBytes;
}

int32_t AuloNativeSubDecoderADPCM::SkipSegment(int32_t bytes, int slot)
{
    const int32_t skipped = AuloNativeSubDecoder::SkipSegment(bytes, slot);
    ResyncSlotPosition(slot);
    // Skipping reads nothing: the block is decoded again before the next output.
    mPlayback.slots[slot].resync = 1;
    return skipped;
}

}  // namespace aulo
