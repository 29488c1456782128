#pragma once

#include "aulo/decoder/DecoderInterface.h"
#include "aulo/decoder/MSWavHeader.h"

namespace aulo {

// Decoder 1: RIFF/WAVE files holding 16-bit PCM, Microsoft ADPCM or IMA
// ADPCM. The first cursor walks the chunks into the header; later cursors
// reuse it.
class DecoderMSWav : public DecoderInterface {
public:
    DecoderMSWav() = default;
    ~DecoderMSWav() override;

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetDecoderType() const override { return 1; }

    const MSWavHeader& GetHeader() const { return mHeader; }
    // The cursor that parses fills the header through these.
    MSWavHeader& EditHeader() { return mHeader; }
    bool IsParsePending() const { return mParsePending; }
    void SetParsed() { mParsePending = false; }

private:
    MSWavHeader mHeader;
    bool mParsePending = true;
};

// Decoder factory 1; the argument is not used.
DecoderInterface* DecoderMSWavFactory(void* argument);

}  // namespace aulo
