#pragma once

#include "AuloMSWavSubDecoder.h"

namespace aulo {

// What the two ADPCM encodings share: blocks of block-align bytes in the
// first "data" chunk, each decoded whole into a buffer that Decode drains.
class AuloMSWavSubDecoderADPCM : public AuloMSWavSubDecoder {
public:
    ~AuloMSWavSubDecoderADPCM() override;

    int32_t Decode(void* buffer, int32_t bytes) override;
    int Seek(int32_t frame) override;

protected:
    AuloMSWavSubDecoderADPCM(StreamCursorInterface* stream, const MSWavHeader* header);

    // Allocates the buffers and sets the total once the subclass knows its
    // samples per block; false leaves the format zero.
    bool Start(int32_t samplesPerBlock);
    // Decodes one raw block of `bytes` bytes into `out`; answers its frames,
    // 0 for a block too short for its header (the end of the data).
    virtual int32_t DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out) = 0;

private:
    // Reads and decodes the block at the stream position, which starts at
    // frame `blockStart`; answers its frames, 0 at the end of the data.
    int32_t NextBlock(int32_t blockStart);

    int16_t* mDecoded = nullptr;
    uint8_t* mRaw = nullptr;
    int32_t mBlockAlign = 0;
    int32_t mSamplesPerBlock = 0;
    int32_t mDataStart = 0;
    int32_t mDataSize = 0;
    int32_t mDataRead = 0;
    int32_t mBlockFrames = 0;
    int32_t mBlockTaken = 0;
};

}  // namespace aulo
