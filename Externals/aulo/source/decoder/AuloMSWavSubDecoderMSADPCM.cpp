/*
 * Decodes Microsoft ADPCM wave data with predictor coefficients read from the file itself. The
 * constructor must load that table before it calls Start, since DecodeBlock passes it on with
 * every block. A rejected header or table leaves mChannels at 0.
 */
#include "AuloMSWavSubDecoderMSADPCM.h"

#include "AdpcmBlocks.h"
#include "aulo/decoder/MSWavHeader.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

namespace {

int16_t ExtensionLe16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

}  // namespace

AuloMSWavSubDecoderMSADPCM::AuloMSWavSubDecoderMSADPCM(StreamCursorInterface* stream, const MSWavHeader* header)
    : AuloMSWavSubDecoderADPCM(stream, header)
{
    const int32_t c = mChannels;
    const int32_t align = header->blockAlign;
    if (c < 1 || c > 2 || align < 7 * c || !stream || !ReadExtension()) {
        mChannels = 0;
        return;
    }
    // The 7 header bytes per channel carry two samples, the rest two per byte: stereo blocks of
    // 1024 bytes give 1010 * 2 / 2 + 2 = 1012 frames.
    Start((align - 7 * c) * 2 / c + 2);
}

bool AuloMSWavSubDecoderMSADPCM::ReadExtension()
{
    // The extension follows the 16 fixed bytes of the format chunk.
    const int32_t size = mHeader->formatSize - 16;
    uint8_t head[6];
    if (size < 6 || mStream->Seek(mHeader->formatPosition + 16, 0) != 0 || mStream->Read(head, 6) != 6) {
        return false;
    }
    mExtensionSize = static_cast<uint16_t>(ExtensionLe16(head));
    mSamplesPerBlock = static_cast<uint16_t>(ExtensionLe16(head + 2));
    mCoefficientCount = static_cast<uint16_t>(ExtensionLe16(head + 4));
    // 256 pairs, the largest table accepted, need 6 + 1024 bytes here.
    if (mCoefficientCount < 1 || mCoefficientCount > kMaxCoefficients || 6 + 4 * mCoefficientCount > size) {
        return false;
    }
    uint8_t pairs[kMaxCoefficients * 4];
    if (mStream->Read(pairs, 4 * mCoefficientCount) != 4 * mCoefficientCount) {
        return false;
    }
    for (int i = 0; i < mCoefficientCount; ++i) {
        mCoefficients[i][0] = ExtensionLe16(pairs + 4 * i);
        mCoefficients[i][1] = ExtensionLe16(pairs + 4 * i + 2);
    }
    return true;
}

int32_t AuloMSWavSubDecoderMSADPCM::DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out)
{
    return DecodeMsAdpcmBlock(raw, bytes, mChannels, mCoefficients, mCoefficientCount, out);
}

}  // namespace aulo
