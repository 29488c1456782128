#pragma once

#include "AuloMSWavSubDecoder.h"

namespace aulo {

// 16-bit linear PCM, read chunk after chunk through every "data" chunk.
class AuloMSWavSubDecoderPCM : public AuloMSWavSubDecoder {
public:
    AuloMSWavSubDecoderPCM(StreamCursorInterface* stream, const MSWavHeader* header);

    int32_t Decode(void* buffer, int32_t bytes) override;
    int Seek(int32_t frame) override;

private:
    // Moves to the chunk after the current one (the first without one).
    bool NextChunk();

    int32_t mChunkSize = 0;
    int32_t mChunkConsumed = 0;
};

}  // namespace aulo
