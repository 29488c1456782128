#include "AuloMSWavSubDecoderMSADPCM.h"

#include "aulo/decoder/MSWavHeader.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

namespace {

constexpr int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

int16_t MsLe16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

int32_t MsClamp16(int64_t value)
{
    return value < -32768 ? -32768 : value > 32767 ? 32767 : static_cast<int32_t>(value);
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
    Start((align - 7 * c) * 2 / c + 2);
}

bool AuloMSWavSubDecoderMSADPCM::ReadExtension()
{
    const int32_t size = mHeader->formatSize - 16;
    uint8_t head[6];
    if (size < 6 || mStream->Seek(mHeader->formatPosition + 16, 0) != 0 || mStream->Read(head, 6) != 6) {
        return false;
    }
    mExtensionSize = static_cast<uint16_t>(MsLe16(head));
    mSamplesPerBlock = static_cast<uint16_t>(MsLe16(head + 2));
    mCoefficientCount = static_cast<uint16_t>(MsLe16(head + 4));
    if (mCoefficientCount < 1 || mCoefficientCount > kMaxCoefficients || 6 + 4 * mCoefficientCount > size) {
        return false;
    }
    uint8_t pairs[kMaxCoefficients * 4];
    if (mStream->Read(pairs, 4 * mCoefficientCount) != 4 * mCoefficientCount) {
        return false;
    }
    for (int i = 0; i < mCoefficientCount; ++i) {
        mCoefficients[i][0] = MsLe16(pairs + 4 * i);
        mCoefficients[i][1] = MsLe16(pairs + 4 * i + 2);
    }
    return true;
}

int32_t AuloMSWavSubDecoderMSADPCM::DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out)
{
    const int32_t c = mChannels;
    if (bytes < 7 * c) {
        return 0;
    }
    int predictor[2] = {};
    for (int ch = 0; ch < c; ++ch) {
        predictor[ch] = raw[ch];
        // A predictor outside the table: the block is damaged, the data ends.
        if (predictor[ch] >= mCoefficientCount) {
            return 0;
        }
        mState[ch].delta = MsLe16(raw + c + 2 * ch);
        mState[ch].sample1 = MsLe16(raw + 3 * c + 2 * ch);
        mState[ch].sample2 = MsLe16(raw + 5 * c + 2 * ch);
        out[ch] = static_cast<int16_t>(mState[ch].sample2);
        out[c + ch] = static_cast<int16_t>(mState[ch].sample1);
    }
    int16_t* at = out + 2 * c;
    int32_t k = 0;
    for (int32_t i = 7 * c; i < bytes; ++i) {
        for (int shift = 4; shift >= 0; shift -= 4, ++k) {
            const int nibble = (raw[i] >> shift) & 15;
            const int ch = k % c;
            ChannelState& state = mState[ch];
            const int64_t predicted = (int64_t{state.sample1} * mCoefficients[predictor[ch]][0] +
                                       int64_t{state.sample2} * mCoefficients[predictor[ch]][1]) >>
                                      8;
            const int32_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
            const int32_t sample = MsClamp16(predicted + int64_t{signedNibble} * state.delta);
            const int64_t delta = int64_t{state.delta} * kMsAdaptation[nibble] >> 8;
            // Hostile blocks could grow the step without bound.
            state.delta = delta < 16 ? 16 : delta > 0xFFFFFF ? 0xFFFFFF : static_cast<int32_t>(delta);
            state.sample2 = state.sample1;
            state.sample1 = sample;
            *at++ = static_cast<int16_t>(sample);
        }
    }
    return (bytes - 7 * c) * 2 / c + 2;
}

}  // namespace aulo
