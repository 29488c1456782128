/*
 * Checks the filter's designs and its fixed-point arithmetic. A filter is designed first, Begin
 * then hands out a working Fixed for one stage, Step takes it through the samples and End returns
 * the state to the filter, a cycle that RunFixed wraps. The results are held against two
 * references: Run32, which does the same sums in 32 bits and reports overflow, and a recursion in
 * doubles on the filter's own coefficients.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "aulo/engine/BiquadFilter.h"

namespace {

using Stage = aulo::BiquadFilter::Stage;

// The stage computed the way a 32-bit accumulator would: the outputs, or
// nothing when a partial sum left 32 bits.
bool Run32(aulo::BiquadFilter::Fixed f, const std::vector<int32_t>& input, std::vector<int32_t>* output)
{
    // `f` is a copy, so the history built up here never reaches the caller's filter.
    for (const int32_t x : input) {
        // Products are formed in 64 bits so that one too large for 32 can be noticed. The feedback
        // terms are added, so a1 and a2 already carry their sign.
        const int64_t terms[] = {int64_t(f.b0) * x,    int64_t(f.b1) * f.x1, int64_t(f.b2) * f.x2,
                                 int64_t(f.a1) * f.y1, int64_t(f.a2) * f.y2, f.remainder};
        int32_t acc = 0;
        for (const int64_t term : terms) {
            // Checks each term and each partial sum, in this order. A sum that leaves 32 bits on
            // the way fails even if later terms would bring it back.
            if (term != int32_t(term) || __builtin_add_overflow(acc, int32_t(term), &acc)) {
                return false;
            }
        }
        // The low 16 bits dropped from the output go into the next sum: 200000 gives output 3 and
        // remainder 3392. For negative sums the two still add up, -1 giving output -1 and
        // remainder 65535.
        f.remainder = acc & 65535;
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = acc >> 16;
        output->push_back(f.y1);
    }
    return true;
}

std::vector<int32_t> RunFixed(aulo::BiquadFilter& filter, Stage stage, const std::vector<int32_t>& input)
{
    // Begin and End take the same stage. `filter` is a reference, so a second call continues where
    // the first stopped, which the block test depends on.
    aulo::BiquadFilter::Fixed f = filter.Begin(stage);
    std::vector<int32_t> output;
    for (const int32_t x : input) {
        output.push_back(f.Step(x));
    }
    filter.End(f, stage);
    return output;
}

std::vector<int32_t> Tone(double hz, double amplitude, int count)
{
    std::vector<int32_t> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back(int32_t(amplitude * std::sin(2 * M_PI * hz * i / 44100.0)));
    }
    return samples;
}

TEST(BiquadFilterTest, DesignsOutsideTheirRangeAreIdentities)
{
    struct Row {
        const char* name;
        bool bandPass;
        float centre, gainDb;
        bool identity;
    };
    // The upper limit itself, 0.48 * 44100 = 21168 Hz, already counts as outside, whereas 0 Hz and
    // 0 dB still count as real designs.
    const Row rows[] = {
        {"band-pass at 0.48 x rate", true, 0.48f * 44100, 0, true},
        {"band-pass above", true, 30000, 0, true},
        {"band-pass below", true, 1500, 0, false},
        {"band-pass at 0 Hz", true, 0, 0, false},
        {"cut with a positive gain", false, 8000, 0.5f, true},
        {"cut at 0.48 x rate", false, 0.48f * 44100, -10, true},
        {"cut at 0 dB", false, 8000, 0, false},
        {"cut below -160 dB", false, 8000, -1000, false},
    };
    for (const Row& row : rows) {
        aulo::BiquadFilter filter;
        // Starts from a value other than zero, so the check below shows that an identity design
        // clears it.
        filter.remainder = 77;
        if (row.bandPass) {
            filter.SetBandPass(3.0f, row.centre, 44100);
        } else {
            filter.SetPeakingCut(row.centre, row.gainDb, 0.5f, 44100);
        }
        EXPECT_EQ(filter.IsIdentity(), row.identity) << row.name;
        // Matters most for the rows at 0 Hz and at -1000 dB, where a careless formula would divide
        // by zero or underflow.
        EXPECT_TRUE(std::isfinite(filter.b0) && std::isfinite(filter.a1) && std::isfinite(filter.a2)) << row.name;
        if (row.identity) {
            EXPECT_EQ(filter.remainder, 0) << row.name;
        }
    }
}

// Where a 32-bit sum does not overflow, the 64-bit one gives the same
// samples; a full-scale tone near the top of the band overflows 32 bits and
// still comes out as the float filter says.
TEST(BiquadFilterTest, FixedPointAccumulatesIn64Bits)
{
    aulo::BiquadFilter cut;
    cut.SetPeakingCut(8000, -20, 1.0f, 44100);
    const std::vector<int32_t> quiet = Tone(1000, 3000, 500);
    std::vector<int32_t> expected;
    ASSERT_TRUE(Run32(cut.Begin(Stage::kCue), quiet, &expected));
    // Run32 worked on its own copy and never called End, so this filter starts from the same state
    // as the reference did.
    aulo::BiquadFilter copy = cut;
    EXPECT_EQ(RunFixed(copy, Stage::kCue, quiet), expected);

    aulo::BiquadFilter top;
    top.SetPeakingCut(20000, -6, 0.1f, 44100);
    // A vehicle mix louder than 16 bits, alternating at the top of the band.
    std::vector<int32_t> loud;
    for (int i = 0; i < 400; ++i) {
        // A sign change on every sample is a tone at half the sampling rate, 22050 Hz.
        loud.push_back((i & 1) ? -120000 : 120000);
    }
    std::vector<int32_t> wrapped;
    // Shows that the input really needs the wider sum; without this the comparison below could
    // pass on a 32-bit accumulator.
    EXPECT_FALSE(Run32(top.Begin(Stage::kCue), loud, &wrapped)) << "the input should overflow 32 bits";

    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const std::vector<int32_t> fixed = RunFixed(top, Stage::kCue, loud);
    for (size_t i = 0; i < loud.size(); ++i) {
        const double y = top.b0 * loud[i] + top.b1 * x1 + top.b2 * x2 + top.a1 * y1 + top.a2 * y2;
        x2 = x1;
        x1 = loud[i];
        y2 = y1;
        y1 = y;
        // The cue stage puts out quarter-scale samples, hence the factor 4. The allowance is 1%
        // plus 64, so 1264 where y is 120000.
        EXPECT_NEAR(fixed[i] * 4.0, y, 0.01 * std::fabs(y) + 64) << i;
    }
}

TEST(BiquadFilterTest, BlocksCarryTheirStateAndRemainder)
{
    aulo::BiquadFilter whole;
    whole.SetBandPass(2.0f, 1500, 44100);
    // Copied after the design and before any sample, so both filters begin with equal coefficients
    // and state.
    aulo::BiquadFilter split = whole;
    // Quarter-scale samples, as the cue stage hands them on.
    const std::vector<int32_t> input = Tone(1500, 8000, 600);
    const std::vector<int32_t> all = RunFixed(whole, Stage::kBandPass, input);
    std::vector<int32_t> parts = RunFixed(split, Stage::kBandPass, {input.begin(), input.begin() + 256});
    const std::vector<int32_t> rest = RunFixed(split, Stage::kBandPass, {input.begin() + 256, input.end()});
    parts.insert(parts.end(), rest.begin(), rest.end());
    ASSERT_EQ(parts.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        // Samples may differ by one between the split and the whole run, but the remainder checked
        // after the loop has to match exactly.
        EXPECT_NEAR(parts[i], all[i], 1) << i;
    }
    EXPECT_EQ(split.remainder, whole.remainder);

    // The band-pass passes its centre at 0 dB, in the units it was given.
    int32_t peak = 0;
    // The first 300 samples, about ten periods of 29.4 samples, are left out while the resonance
    // builds up.
    for (size_t i = 300; i < all.size(); ++i) {
        peak = std::max(peak, std::abs(all[i]));
    }
    EXPECT_NEAR(peak, 8000, 200);
}

}  // namespace
