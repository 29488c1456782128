/*
 * Checks the header of IMA ADPCM wave data and passes each raw block to the shared block decoder.
 */
#include "AuloMSWavSubDecoderIMAADPCM.h"

#include "AdpcmBlocks.h"
#include "aulo/decoder/MSWavHeader.h"

namespace aulo {

AuloMSWavSubDecoderIMAADPCM::AuloMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const MSWavHeader* header)
    : AuloMSWavSubDecoderADPCM(stream, header)
{
    const int32_t c = mChannels;
    const int32_t align = header->blockAlign;
    if (c < 1 || c > kMaxChannels || align < 4 * c) {
        mChannels = 0;
        return;
    }
    // Each channel's 4 header bytes hold one sample: stereo blocks of 1024 bytes give 2032 / 2 + 1
    // = 1017 frames.
    mSamplesPerBlock = (align * 2 - c * 8) / c + 1;
    Start(mSamplesPerBlock);
}

int32_t AuloMSWavSubDecoderIMAADPCM::DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out)
{
    return DecodeImaAdpcmBlock(raw, bytes, mChannels, out);
}

}  // namespace aulo
