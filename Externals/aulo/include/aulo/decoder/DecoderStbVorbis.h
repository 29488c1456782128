#pragma once

#include "aulo/decoder/DecoderInterface.h"

namespace aulo {

// Decoder 2: Ogg Vorbis through stb_vorbis. It has no state of its own.
class DecoderStbVorbis : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetDecoderType() const override { return 2; }
};

// Decoder factory 2; the argument is not used.
DecoderInterface* DecoderStbVorbisFactory(void* argument);

}  // namespace aulo
