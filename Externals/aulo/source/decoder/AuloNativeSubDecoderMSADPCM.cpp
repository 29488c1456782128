/*
 * Decodes Microsoft ADPCM blocks for the shared block-decoding base, with coefficients from the
 * format extension. Only the pointer is kept, so the extension must outlive this object.
 */
#include "aulo/decoder/AuloNativeSubDecoderMSADPCM.h"

#include "AdpcmBlocks.h"

namespace aulo {

AuloNativeSubDecoderMSADPCM::AuloNativeSubDecoderMSADPCM(StreamCursorInterface* stream, const NativeMusicLayout& layout,
                                                         const FmtExtendedInfos* extension)
    : AuloNativeSubDecoderADPCM(stream, layout), mExtension(extension)
{
    const int32_t c = mLayout.channels;
    const int32_t align = mLayout.blockAlign;
    const bool table = extension && extension->count >= 1 && extension->count <= 256;
    // Start gets 0 unless there are 1 to 256 coefficient sets, one or two channels, and 7 bytes
    // per channel in a block.
    Start(table && (c == 1 || c == 2) && align >= 7 * c ? MsAdpcmBlockFrames(align, c) : 0);
}

int32_t AuloNativeSubDecoderMSADPCM::DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out)
{
    return DecodeMsAdpcmBlock(raw, bytes, mLayout.channels, mExtension->coefficients, mExtension->count, out);
}

int32_t AuloNativeSubDecoderMSADPCM::BlockFrames(int32_t bytes) const
{
    return MsAdpcmBlockFrames(bytes, mLayout.channels);
}

}  // namespace aulo
