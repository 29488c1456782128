/*
 * Creates Musepack decoders and their cursors.
 */
#include "aulo/decoder/DecoderMPC8.h"

#include <cstring>

#include "DecoderMPC8Cursor.h"
#include "aulo/core/Memory.h"

namespace aulo {

DecoderCursorInterface* DecoderMPC8::CreateNewCursor(StreamCursorInterface* stream)
{
    return AULO_NEW(DecoderMPC8Cursor, this, stream);
}

DecoderInterface* DecoderMPC8Factory(void* argument)
{
    int32_t sampleRate = -1;
    if (argument) {
        // The argument points to a 32-bit sample rate. Without it the rate stays -1, and the
        // cursor uses the stream's own.
        std::memcpy(&sampleRate, argument, sizeof(sampleRate));
    }
    return AULO_NEW(DecoderMPC8, sampleRate);
}

}  // namespace aulo
