#pragma once

#include "aulo/decoder/DecoderCursorInterface.h"

namespace aulo {

class AuloMSWavSubDecoder;
class DecoderMSWav;

// A WAV cursor: parses the file once per decoder, then hands the samples to
// the sub-decoder of the format tag.
class DecoderMSWavCursor : public DecoderCursorInterface {
public:
    DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream);
    ~DecoderMSWavCursor() override;

    int32_t Decode(void* buffer, int32_t bytes) override;
    bool HasData() override;
    int Seek(int32_t frame) override;
    void SetLoop(bool loop) override;

private:
    // Walks the RIFF chunks into the decoder's header; false for a file
    // that cannot be played.
    bool ParseFile(DecoderMSWav* decoder);

    AuloMSWavSubDecoder* mSubDecoder = nullptr;
};

}  // namespace aulo
