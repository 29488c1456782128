/*
 * Designs second-order filters in floating point and converts them to integers for block
 * processing. A Set call computes the coefficients, Begin hands out a fixed-point copy for one
 * block, and End takes the sample history and rounding remainder back so that the next block
 * carries on from there. The feedback coefficients a1 and a2 are stored with the opposite sign to
 * the usual cookbook form.
 */
#include "aulo/engine/BiquadFilter.h"

#include <algorithm>
#include <cmath>

namespace aulo {

namespace {

constexpr float kBiquadTwoPi = 6.2831855f;

// Above this share of the rate the designs below lose their shape.
bool BeyondBand(float centreHz, float sampleRate)
{
    // The negated test also turns away a NaN frequency. At 48000 Hz the limit is 23040 Hz.
    return !(centreHz < 0.48f * sampleRate);
}

float CookbookAlpha(float w, float octaves)
{
    // The division below needs a nonzero sine. The callers see to that with a floor of 0.1 Hz and
    // the BeyondBand limit, which hold w between 0 and 0.96 pi.
    const float s = std::sin(w);
    return s * std::sinh(std::log(2.0f) / 2.0f * octaves * w / s);
}

// Float to int by truncation; out-of-range values (a design that blew up)
// saturate instead of being undefined.
int32_t TruncateCoefficient(float value)
{
    // Negated so that NaN lands here too and becomes 0.
    if (!(value > -2147483648.0f)) {
        return value != value ? 0 : INT32_MIN;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    return int32_t(value);
}

}  // namespace

void BiquadFilter::Reset()
{
    // Pass-through coefficients: the output equals the input.
    b0 = 1.0f;
    b1 = b2 = a1 = a2 = 0.0f;
    remainder = 0;
}

void BiquadFilter::SetBandPass(float octaves, float centreHz, float sampleRate)
{
    octaves = std::clamp(octaves, 0.01f, 30.0f);
    if (BeyondBand(centreHz, sampleRate)) {
        Reset();
        return;
    }
    const float w = kBiquadTwoPi * std::max(centreHz, 0.1f) / sampleRate;
    const float alpha = CookbookAlpha(w, octaves);
    b0 = alpha / (1.0f + alpha);
    b1 = 0.0f;
    b2 = -alpha / (1.0f + alpha);
    a1 = 2.0f * std::cos(w) / (1.0f + alpha);
    a2 = (alpha - 1.0f) / (1.0f + alpha);
}

void BiquadFilter::SetPeakingCut(float centreHz, float gainDb, float octaves, float sampleRate)
{
    if (gainDb > 0.0f || BeyondBand(centreHz, sampleRate)) {
        Reset();
        return;
    }
    octaves = std::clamp(octaves, 0.0001f, 30.0f);
    gainDb = std::max(gainDb, -160.0f);
    // Square root of the linear gain: -40 dB gives 0.1, and the response at the centre is a * a =
    // 0.01.
    const float a = std::pow(10.0f, gainDb * 0.025f);
    const float w = kBiquadTwoPi * std::max(centreHz, 0.1f) / sampleRate;
    const float alpha = CookbookAlpha(w, octaves);
    const float a0 = 1.0f + alpha / a;
    b0 = (1.0f + alpha * a) / a0;
    b1 = -2.0f * std::cos(w) / a0;
    b2 = (1.0f - alpha * a) / a0;
    a1 = 2.0f * std::cos(w) / a0;
    a2 = (alpha / a - 1.0f) / a0;
}

BiquadFilter::Fixed BiquadFilter::Begin(Stage stage) const
{
    // A quarter of the Q16 scale, so a cue stage turns full-scale input into quarter-scale output.
    // Other stages get their input at quarter scale already and keep it.
    const float bScale = stage == Stage::kCue ? 16384.0f : 65536.0f;
    const float xScale = stage == Stage::kCue ? 1.0f : 0.25f;
    return Fixed{TruncateCoefficient(b0 * bScale),   TruncateCoefficient(b1 * bScale),
                 TruncateCoefficient(b2 * bScale),   TruncateCoefficient(a1 * 65536.0f),
                 TruncateCoefficient(a2 * 65536.0f), TruncateCoefficient(x1 * xScale),
                 TruncateCoefficient(x2 * xScale),   TruncateCoefficient(y1 * 0.25f),
                 TruncateCoefficient(y2 * 0.25f),    remainder};
}

void BiquadFilter::End(const Fixed& fixed, Stage stage)
{
    const float xScale = stage == Stage::kCue ? 1.0f : 4.0f;
    x1 = float(fixed.x1) * xScale;
    x2 = float(fixed.x2) * xScale;
    y1 = float(fixed.y1) * 4.0f;
    y2 = float(fixed.y2) * 4.0f;
    remainder = fixed.remainder;
}

}  // namespace aulo
