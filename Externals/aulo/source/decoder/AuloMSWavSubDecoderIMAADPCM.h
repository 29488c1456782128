/*
 * Declares the IMA ADPCM wave decoder, which adds only header checks and the decoding of one block
 * to its ADPCM base class.
 */
#pragma once

#include "AuloMSWavSubDecoderADPCM.h"

namespace aulo {

// IMA ADPCM, one to eight channels.
class AuloMSWavSubDecoderIMAADPCM : public AuloMSWavSubDecoderADPCM {
public:
    static constexpr int kMaxChannels = 8;

    AuloMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const MSWavHeader* header);

protected:
    int32_t DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out) override;

private:
    int32_t mSamplesPerBlock = 0;
};

}  // namespace aulo
