#pragma once

#include "aulo/decoder/AuloNativeSubDecoder.h"

namespace aulo {

// What the two ADPCM segment formats share: three block buffers, one for
// each slot that can sound at once, and the block positioning.
class AuloNativeSubDecoderADPCM : public AuloNativeSubDecoder {
public:
    static constexpr int kBlockBuffers = 3;

    ~AuloNativeSubDecoderADPCM() override;

    int SeekSegment(int32_t frame, int slot) override;
    void Reset() override;
    int32_t DecodeSegment(void* buffer, int32_t bytes, int slot) override;
    int AcquireBlockBuffer() override;
    void ReleaseBlockBuffer(int index) override;
    void ResyncSlot(int slot) override;
    int32_t SkipSegment(int32_t bytes, int slot) override;
    // The snapshot also keeps which block buffers are in use; a restore
    // marks every playing slot so that its block is decoded again.
    void SaveState(NativeSubDecoderState& state) const override;
    void RestoreState(const NativeSubDecoderState& state) override;
    // Sets the counts of the slot's block buffer to the block that holds the
    // slot's position, from the block's size alone: skipping reads nothing,
    // and the samples are decoded before the next output.
    void ResyncSlotPosition(int slot);

    bool IsBlockBufferInUse(int index) const { return mBuffers[index].inUse; }
    int32_t BlockBufferFrames(int index) const { return mBuffers[index].frames; }
    int32_t BlockBufferTaken(int index) const { return mBuffers[index].taken; }

protected:
    AuloNativeSubDecoderADPCM(StreamCursorInterface* stream, const NativeMusicLayout& layout);

    // Allocates the buffers once the subclass knows its samples per block;
    // false leaves the format zero.
    bool Start(int32_t samplesPerBlock);
    virtual int32_t DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out) = 0;
    // The frames a block of `bytes` bytes holds, as DecodeBlock would answer.
    virtual int32_t BlockFrames(int32_t bytes) const = 0;
    bool ResyncsAfterSkip() const override { return true; }

private:
    struct BlockBuffer {
        int16_t* samples = nullptr;
        int32_t frames = 0;
        int32_t taken = 0;
        bool inUse = false;
    };

    // Where the block holding the slot's position lies in its segment, and
    // the frames it holds cut to the segment's length; false when the
    // position lies past the segment's bytes.
    bool LocateBlock(const SegmentSlot& s, int64_t& offset, int32_t& bytes, int64_t& firstFrame) const;
    int32_t CutToSegment(const SegmentSlot& s, int32_t frames, int64_t firstFrame) const;
    // The slot's block buffer, emptied for a resync; null when the slot holds
    // none or plays no segment.
    BlockBuffer* EmptySlotBuffer(int slot);

    BlockBuffer mBuffers[kBlockBuffers];
    uint8_t* mRaw = nullptr;
    int32_t mSamplesPerBlock = 0;
};

}  // namespace aulo
