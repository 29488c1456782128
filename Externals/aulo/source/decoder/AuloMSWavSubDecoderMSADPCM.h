#pragma once

#include "AuloMSWavSubDecoderADPCM.h"

namespace aulo {

// Microsoft ADPCM, mono or stereo, with the coefficient table of the file.
class AuloMSWavSubDecoderMSADPCM : public AuloMSWavSubDecoderADPCM {
public:
    static constexpr int kMaxCoefficients = 256;

    AuloMSWavSubDecoderMSADPCM(StreamCursorInterface* stream, const MSWavHeader* header);

protected:
    int32_t DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out) override;

private:
    // Reads the "fmt " extension, bounded by that chunk; false for a table
    // that does not fit it or holds more pairs than we keep.
    bool ReadExtension();

    uint16_t mExtensionSize = 0;
    uint16_t mSamplesPerBlock = 0;
    uint16_t mCoefficientCount = 0;
    int16_t mCoefficients[kMaxCoefficients][2] = {};
};

}  // namespace aulo
