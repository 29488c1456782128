#pragma once

#include "aulo/decoder/DecoderCursorInterface.h"

struct stb_vorbis;

namespace aulo {

class DecoderStbVorbis;

// An Ogg Vorbis cursor: stb_vorbis reads through a C stream whose reads,
// seeks and tells are those of the stream cursor.
class DecoderStbVorbisCursor : public DecoderCursorInterface {
public:
    DecoderStbVorbisCursor(DecoderStbVorbis* decoder, StreamCursorInterface* stream);
    ~DecoderStbVorbisCursor() override;

    int32_t Decode(void* buffer, int32_t bytes) override;
    bool HasData() override;
    // Only frame 0 can be reached.
    int Seek(int32_t frame) override;

private:
    stb_vorbis* mVorbis = nullptr;
    int32_t mPosition = 0;
    // Never cleared: a cursor that ran out without looping stays ended.
    bool mEnded = false;
};

}  // namespace aulo
