#pragma once

#include <cstdint>

#include "aulo/decoder/DecoderInterface.h"

namespace aulo {

// Decoder 3: Musepack SV8 through libmpcdec.
class DecoderMPC8 : public DecoderInterface {
public:
    // The sample rate its cursors report instead of the stream's; -1 (or
    // any value below 1) keeps the stream's.
    explicit DecoderMPC8(int32_t sampleRateOverride) : mSampleRateOverride(sampleRateOverride) {}

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetDecoderType() const override { return 3; }
    int32_t GetSampleRateOverride() const { return mSampleRateOverride; }

private:
    int32_t mSampleRateOverride;
};

// Decoder factory 3: `argument` starts with the 32-bit sample-rate override,
// or is null for none.
DecoderInterface* DecoderMPC8Factory(void* argument);

}  // namespace aulo
