/*
 * Decodes single blocks of Microsoft and IMA ADPCM into interleaved 16-bit frames. Both decoders
 * keep their state on the stack and load it from the block's header, so blocks can be decoded in
 * any order. The two frame counters repeat the decoders' size arithmetic without touching samples.
 */
#include "AdpcmBlocks.h"

namespace aulo {

namespace {

// Step factors in 1/256 units, indexed by the raw nibble: 230 shrinks the step to about 0.9, 768
// triples it.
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

int32_t DecodeMsAdpcmBlock(const uint8_t* raw, int32_t bytes, int32_t channels, const int16_t (*coefficients)[2],
                           int32_t count, int16_t* out)
{
    const int32_t c = channels;
    if (c < 1 || c > 2) {
        return 0;
    }
    struct {
        int32_t delta;
        int32_t sample1;
        int32_t sample2;
    } state[2] = {};
    if (bytes < 7 * c) {
        return 0;
    }
    int predictor[2] = {};
    for (int ch = 0; ch < c; ++ch) {
        predictor[ch] = raw[ch];
        // A predictor outside the table: the block is damaged, the data ends.
        if (predictor[ch] >= count) {
            return 0;
        }
        // The header holds one field for all channels before the next: predictor bytes, then
        // 16-bit steps, newer samples and older samples. That places them at c, 3c and 5c, 7c
        // bytes in all.
        state[ch].delta = MsLe16(raw + c + 2 * ch);
        state[ch].sample1 = MsLe16(raw + 3 * c + 2 * ch);
        state[ch].sample2 = MsLe16(raw + 5 * c + 2 * ch);
        // The older sample plays first, so sample2 goes into frame 0 and sample1 into frame 1.
        out[ch] = static_cast<int16_t>(state[ch].sample2);
        out[c + ch] = static_cast<int16_t>(state[ch].sample1);
    }
    int16_t* at = out + 2 * c;
    int32_t k = 0;
    for (int32_t i = 7 * c; i < bytes; ++i) {
        for (int shift = 4; shift >= 0; shift -= 4, ++k) {
            const int nibble = (raw[i] >> shift) & 15;
            // Nibbles go to the channels in turn, high one first: in stereo each byte carries one
            // frame, channel 0 in its high half.
            const int ch = k % c;
            auto& channel = state[ch];
            // Coefficients are in 1/256 units. The sum needs 64 bits: two products of -32768 and
            // -32768 reach 2^31, one more than int32_t holds.
            const int64_t predicted = (int64_t{channel.sample1} * coefficients[predictor[ch]][0] +
                                       int64_t{channel.sample2} * coefficients[predictor[ch]][1]) >>
                                      8;
            const int32_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
            const int32_t sample = MsClamp16(predicted + int64_t{signedNibble} * channel.delta);
            // From a step of 16, nibble 7 gives 16 * 614 >> 8 = 38, while nibble 0 gives 14, which
            // the lower bound lifts back to 16.
            const int64_t delta = int64_t{channel.delta} * kMsAdaptation[nibble] >> 8;
            // Hostile blocks could grow the step without bound.
            channel.delta = delta < 16 ? 16 : delta > 0xFFFFFF ? 0xFFFFFF : static_cast<int32_t>(delta);
            channel.sample2 = channel.sample1;
            channel.sample1 = sample;
            *at++ = static_cast<int16_t>(sample);
        }
    }
    // Two nibbles per byte plus the two header frames: 256 mono bytes give 249 * 2 + 2 = 500
    // frames, 256 stereo bytes give 244.
    return (bytes - 7 * c) * 2 / c + 2;
}

int32_t DecodeImaAdpcmBlock(const uint8_t* raw, int32_t bytes, int32_t channels, int16_t* out)
{
    const int32_t c = channels;
    if (c < 1 || c > 8) {
        return 0;
    }
    struct {
        int32_t sample;
        int32_t stepIndex;
    } state[8] = {};
    if (bytes < 4 * c) {
        return 0;
    }
    for (int ch = 0; ch < c; ++ch) {
        const uint8_t* word = raw + 4 * ch;
        state[ch].sample = static_cast<int16_t>(word[0] | word[1] << 8);
        // The index byte can be as high as 255, so it is clamped before it reaches the 89-entry
        // step table.
        state[ch].stepIndex = ImaClampIndex(word[2]);
        out[ch] = static_cast<int16_t>(state[ch].sample);
    }
    // A group is one 4-byte word per channel and yields 8 frames. Bytes short of a full group are
    // dropped, so 256 mono bytes give 63 groups and 505 frames.
    const int32_t groups = (bytes - 4 * c) / (4 * c);
    for (int32_t g = 0; g < groups; ++g) {
        for (int ch = 0; ch < c; ++ch) {
            const uint8_t* word = raw + 4 * c + (g * c + ch) * 4;
            auto& channel = state[ch];
            for (int m = 0; m < 8; ++m) {
                // The low nibble comes first here, the reverse of the Microsoft layout.
                const int nibble = (word[m / 2] >> ((m & 1) * 4)) & 15;
                const int32_t step = kImaSteps[channel.stepIndex];
                // Adds the step's eighth, whole, half and quarter as the bits ask, each truncated
                // on its own: step 16 with nibble 5 moves the sample by 2 + 16 + 4 = 22.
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
                int32_t sample = (nibble & 8) ? channel.sample - diff : channel.sample + diff;
                sample = sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
                channel.sample = sample;
                channel.stepIndex = ImaClampIndex(channel.stepIndex + kImaIndexStep[nibble]);
                // Frame 0 is the header sample, hence the 1. In stereo, group 1, nibble 2 of
                // channel 1 lands at (1 + 8 + 2) * 2 + 1 = 23.
                out[(1 + g * 8 + m) * c + ch] = static_cast<int16_t>(sample);
            }
        }
    }
    return 1 + 8 * groups;
}

int32_t MsAdpcmBlockFrames(int32_t bytes, int32_t channels)
{
    return channels < 1 || bytes < 7 * channels ? 0 : (bytes - 7 * channels) * 2 / channels + 2;
}

int32_t ImaAdpcmBlockFrames(int32_t bytes, int32_t channels)
{
    return channels < 1 || bytes < 4 * channels ? 0 : (bytes - 4 * channels) / (4 * channels) * 8 + 1;
}

}  // namespace aulo
