/*
 * Creates Vorbis cursors; the stream is opened and its format found by each cursor, not by the
 * decoder.
 */
#include "aulo/decoder/DecoderStbVorbis.h"

#include "DecoderStbVorbisCursor.h"
#include "aulo/core/Memory.h"

namespace aulo {

DecoderCursorInterface* DecoderStbVorbis::CreateNewCursor(StreamCursorInterface* stream)
{
    return AULO_NEW(DecoderStbVorbisCursor, this, stream);
}

DecoderInterface* DecoderStbVorbisFactory(void*)
{
    return AULO_NEW(DecoderStbVorbis);
}

}  // namespace aulo
