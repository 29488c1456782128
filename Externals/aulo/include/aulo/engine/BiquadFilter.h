#pragma once

#include <cstdint>

namespace aulo {

// One second-order filter stage: y = b0 x + b1 x1 + b2 x2 + A1 y1 + A2 y2,
// where A1 and A2 are the negated normalised feedback coefficients. The
// design and the state between blocks are floats; a block runs in fixed point
// (Begin, Fixed::Step per sample, End), carrying the accumulator's low 16 bits
// from sample to sample so that rounding does not drift.
class BiquadFilter {
public:
    // How a stage scales in fixed point. A cue stage takes full-scale samples
    // and gives quarter-scale ones (b x 16384, A x 65536); a band-pass stage
    // takes and gives quarter-scale samples (all five x 65536).
    enum class Stage { kCue, kBandPass };

    struct Fixed {
        int32_t b0, b1, b2, a1, a2;
        int32_t x1, x2, y1, y2;
        int32_t remainder;

        // The sum is taken in 64 bits: a full-scale input near the top of the
        // band, or a mix louder than 16 bits, passes 32 bits. The output
        // saturates to 32 bits.
        int32_t Step(int32_t x)
        {
            const int64_t acc =
                int64_t(b0) * x + int64_t(b1) * x1 + int64_t(b2) * x2 + int64_t(a1) * y1 + int64_t(a2) * y2 + remainder;
            remainder = int32_t(acc & 65535);
            int64_t y = acc >> 16;
            y = y > INT32_MAX ? INT32_MAX : (y < INT32_MIN ? INT32_MIN : y);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = int32_t(y);
            return y1;
        }
    };

    // Identity coefficients, remainder 0; the state is kept.
    void Reset();
    // Band-pass with a constant 0 dB peak; identity at or above 0.48 x rate.
    void SetBandPass(float octaves, float centreHz, float sampleRate);
    // Peaking equaliser restricted to cuts: identity for a gain above 0 dB or
    // a centre at or above 0.48 x rate.
    void SetPeakingCut(float centreHz, float gainDb, float octaves, float sampleRate);

    Fixed Begin(Stage stage) const;
    void End(const Fixed& fixed, Stage stage);

    bool IsIdentity() const { return b0 == 1.0f && b1 == 0.0f && b2 == 0.0f && a1 == 0.0f && a2 == 0.0f; }

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    int32_t remainder = 0;
};

}  // namespace aulo
