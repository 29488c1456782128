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

    bool IsBlockBufferInUse(int index) const { return mBuffers[index].inUse; }

protected:
    AuloNativeSubDecoderADPCM(StreamCursorInterface* stream, const NativeMusicLayout& layout);

    // Allocates the buffers once the subclass knows its samples per block;
    // false leaves the format zero.
    bool Start(int32_t samplesPerBlock);
    virtual int32_t DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out) = 0;

private:
    struct BlockBuffer {
        int16_t* samples = nullptr;
        int32_t frames = 0;
        int32_t taken = 0;
        bool inUse = false;
    };

    BlockBuffer mBuffers[kBlockBuffers];
    uint8_t* mRaw = nullptr;
    int32_t mSamplesPerBlock = 0;
};

}  // namespace aulo
