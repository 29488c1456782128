/*
 * Binds the shared block-decoding base to IMA ADPCM: the constructor passes Start the frames of
 * one full block, and the overrides size and decode single blocks.
 */
#include "aulo/decoder/AuloNativeSubDecoderIMAADPCM.h"

#include "AdpcmBlocks.h"

namespace aulo {

AuloNativeSubDecoderIMAADPCM::AuloNativeSubDecoderIMAADPCM(StreamCursorInterface* stream,
                                                           const NativeMusicLayout& layout)
    : AuloNativeSubDecoderADPCM(stream, layout)
{
    const int32_t c = mLayout.channels;
    const int32_t align = mLayout.blockAlign;
    // Two channels in blocks of 2048 bytes give (4096 - 16) / 2 + 1 = 2041 frames.
    Start(c >= 1 && c <= 8 && align >= 4 * c ? (align * 2 - c * 8) / c + 1 : 0);
}

int32_t AuloNativeSubDecoderIMAADPCM::DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out)
{
    return DecodeImaAdpcmBlock(raw, bytes, mLayout.channels, out);
}

int32_t AuloNativeSubDecoderIMAADPCM::BlockFrames(int32_t bytes) const
{
    return ImaAdpcmBlockFrames(bytes, mLayout.channels);
}

}  // namespace aulo
