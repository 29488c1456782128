/*
 * Destroys cursors and converts float samples to 16-bit ones.
 */
#include "aulo/decoder/DecoderInterface.h"

#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderCursorInterface.h"

namespace aulo {

void DecoderInterface::DestroyCursor(DecoderCursorInterface* cursor)
{
    Delete(cursor);
}

int16_t FloatToPCM16(float value)
{
    const float scaled = value * 32768.0f;
    // Negating the test also catches NaN, which becomes 0. At the other end, 1.0 scales to 32768
    // and is held at 32767.
    if (!(scaled > -32768.0f)) {
        return scaled != scaled ? 0 : -32768;
    }
    if (scaled >= 32767.0f) {
        return 32767;
    }
    return static_cast<int16_t>(scaled);
}

}  // namespace aulo
