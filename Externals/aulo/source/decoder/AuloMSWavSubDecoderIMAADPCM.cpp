#include "AuloMSWavSubDecoderIMAADPCM.h"

#include "aulo/decoder/MSWavHeader.h"

namespace aulo {

namespace {

constexpr int32_t kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int32_t kImaIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int32_t ImaClampIndex(int32_t index)
{
    return index < 0 ? 0 : index > 88 ? 88 : index;
}

}  // namespace

AuloMSWavSubDecoderIMAADPCM::AuloMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const MSWavHeader* header)
    : AuloMSWavSubDecoderADPCM(stream, header)
{
    const int32_t c = mChannels;
    const int32_t align = header->blockAlign;
    if (c < 1 || c > kMaxChannels || align < 4 * c) {
        mChannels = 0;
        return;
    }
    mSamplesPerBlock = (align * 2 - c * 8) / c + 1;
    Start(mSamplesPerBlock);
}

int32_t AuloMSWavSubDecoderIMAADPCM::DecodeBlock(const uint8_t* raw, int32_t bytes, int16_t* out)
{
    const int32_t c = mChannels;
    if (bytes < 4 * c) {
        return 0;
    }
    for (int ch = 0; ch < c; ++ch) {
        const uint8_t* word = raw + 4 * ch;
        mState[ch].sample = static_cast<int16_t>(word[0] | word[1] << 8);
        mState[ch].stepIndex = ImaClampIndex(word[2]);
        out[ch] = static_cast<int16_t>(mState[ch].sample);
    }
    const int32_t groups = (bytes - 4 * c) / (4 * c);
    for (int32_t g = 0; g < groups; ++g) {
        for (int ch = 0; ch < c; ++ch) {
            const uint8_t* word = raw + 4 * c + (g * c + ch) * 4;
            ChannelState& state = mState[ch];
            for (int m = 0; m < 8; ++m) {
                const int nibble = (word[m / 2] >> ((m & 1) * 4)) & 15;
                const int32_t step = kImaSteps[state.stepIndex];
                int32_t diff = step >> 3;
                if (nibble & 4) {
                    diff += step;
                }
                if (nibble & 2) {
                    diff += step >> 1;
                }
                if (nibble & 1) {
                    diff += step >> 2;
                }
                int32_t sample = (nibble & 8) ? state.sample - diff : state.sample + diff;
                sample = sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
                state.sample = sample;
                state.stepIndex = ImaClampIndex(state.stepIndex + kImaIndexStep[nibble]);
                out[(1 + g * 8 + m) * c + ch] = static_cast<int16_t>(sample);
            }
        }
    }
    return 1 + 8 * groups;
}

}  // namespace aulo
