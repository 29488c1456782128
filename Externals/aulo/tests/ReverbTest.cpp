#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ReverbFixtures.h"
#include "aulo/engine/ReverbHQ.h"
#include "aulo/engine/ReverbHQC.h"
#include "aulo/io/FileSystemInterface.h"

namespace {

constexpr float kRate = 44100.0f;

// Runs `frames` frames of `input` (interleaved stereo) through the core in
// blocks of `block` frames.
std::vector<int32_t> RunBlocks(aulo::ReverbHQC& core, const std::vector<int32_t>& input, int block)
{
    std::vector<int32_t> output(input.size());
    const int frames = int(input.size() / 2);
    for (int at = 0; at < frames; at += block) {
        const int n = std::min(block, frames - at);
        core.Process(input.data() + 2 * at, output.data() + 2 * at, n);
    }
    return output;
}

TEST(ReverbTest, TheDefaultPresetGivesItsCoefficientsAt44100)
{
    aulo::ReverbHQC core;
    ASSERT_TRUE(core.Init(kRate, 2, 0));
    const int32_t silence[2] = {};
    int32_t out[2];
    core.Process(silence, out, 1);
    const aulo::ReverbHQC::Coefficients& k = core.GetCoefficients();

    struct Row {
        const char* name;
        int32_t actual;
        int32_t expected;
    };
    const Row rows[] = {
        {"reflections delay", k.reflectionsDelay, 308},
        {"late tap 0", k.lateTaps[0], 793},
        {"late tap 1", k.lateTaps[1], 939},
        {"late tap 2", k.lateTaps[2], 1375},
        {"late tap 3", k.lateTaps[3], 2393},
        {"reflections gain", k.reflectionsGainQ12, 65},
        {"early gain 0", k.earlyGainsQ14[0], 6387},
        {"early gain 1", k.earlyGainsQ14[1], 970},
        {"early gain 2", k.earlyGainsQ14[2], 3},
        {"early gain 3", k.earlyGainsQ14[3], 0},
        {"late-line delay 0", k.lateLineDelays[0], 4652},
        {"late-line delay 1", k.lateLineDelays[1], 6857},
        {"late-line delay 2", k.lateLineDelays[2], 10165},
        {"late-line delay 3", k.lateLineDelays[3], 14994},
        {"late gain", k.lateGainQ12, 825},
        {"mixing", k.mixingQ11, 2048},
        {"dry gain", k.dryGainQ12, 4096},
        {"wet gain", k.wetGainQ12, 819},
        {"early delay 3", k.earlyDelays[3], 1786},
        {"all-pass delay 3", k.allPassDelays[3], 882},
        {"density gain", k.densityGainQ14, 16384},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.actual, row.expected) << row.name;
    }
}

TEST(ReverbTest, InitTakesOnlyStereoAndAllocatesOnce)
{
    aulo::ReverbHQC core;
    EXPECT_EQ(core.GetSampleRate(), -1.0f);
    // Without delay memory the output is silent.
    const int32_t input[4] = {1000, 2000, 3000, 4000};
    int32_t output[4] = {1, 1, 1, 1};
    core.Process(input, output, 2);
    EXPECT_EQ(output[0] | output[1] | output[2] | output[3], 0);

    EXPECT_FALSE(core.Init(kRate, 1, 0));
    EXPECT_FALSE(core.Init(kRate, 2, 1));
    EXPECT_TRUE(core.Init(kRate, 2, 0));
    // Another rate keeps the lines but recomputes the coefficients.
    EXPECT_TRUE(core.Init(22050.0f, 2, 0));
    core.Process(input, output, 2);
    EXPECT_EQ(core.GetCoefficients().reflectionsDelay, 154);

    EXPECT_TRUE(core.IsActive(1));
    EXPECT_TRUE(core.IsActive(0));

    aulo::ReverbHQ reverb;
    EXPECT_FALSE(reverb.Init(kRate, 6, 0));
    EXPECT_TRUE(reverb.Init(kRate, 2, 0));
    EXPECT_TRUE(reverb.IsActive(1));
}

TEST(ReverbTest, PresetChangesAreHeardAtTheNextBlockAndDensityMovesSlowly)
{
    aulo::ReverbHQC core;
    ASSERT_TRUE(core.Init(kRate, 2, 0));
    constexpr int kBlock = 1024;
    std::vector<int32_t> silence(2 * kBlock);
    std::vector<int32_t> out(2 * kBlock);
    core.Process(silence.data(), out.data(), kBlock);

    aulo::ReverbHQPreset preset;
    preset.wetGain = 0.5f;
    core.ApplyPreset(preset, 0.0f);
    EXPECT_EQ(core.GetCoefficients().wetGainQ12, 819);
    core.Process(silence.data(), out.data(), kBlock);
    EXPECT_EQ(core.GetCoefficients().wetGainQ12, 2048);

    // Density 1.0 to 0.5 over 2 s takes max(2, 50 x 0.5) = 25 s of blocks.
    preset.density = 0.5f;
    core.ApplyPreset(preset, 2.0f);
    const int32_t target = int32_t((1.0 + 4.0 * 0.5) * 0.0211 * kRate);  // 2791
    int blocks = 0;
    int32_t previous = core.GetCoefficients().lateLineDelays[0];
    while (core.GetCoefficients().lateLineDelays[0] != target && blocks < 2000) {
        core.Process(silence.data(), out.data(), kBlock);
        EXPECT_LE(core.GetCoefficients().lateLineDelays[0], previous);
        previous = core.GetCoefficients().lateLineDelays[0];
        ++blocks;
    }
    const double seconds = blocks * double(kBlock) / kRate;
    EXPECT_GT(seconds, 24.9);
    EXPECT_LT(seconds, 25.1);
}

TEST(ReverbTest, LoudBusesSaturateInsteadOfWrapping)
{
    aulo::ReverbHQC core;
    ASSERT_TRUE(core.Init(kRate, 2, 0));
    aulo::ReverbHQPreset preset;
    preset.dryGain = 1.0f;
    preset.wetGain = 0.0f;
    core.ApplyPreset(preset, 0.0f);
    // Full-scale input: the dry product alone needs 43 bits.
    std::vector<int32_t> input = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    EXPECT_EQ(RunBlocks(core, input, 2), input);

    // The wet path of a full-scale impulse keeps its sign.
    for (const int32_t sign : {1, -1}) {
        SCOPED_TRACE(sign);
        aulo::ReverbHQC wet;
        ASSERT_TRUE(wet.Init(kRate, 2, 0));
        preset.dryGain = 0.0f;
        preset.wetGain = 1.0f;
        preset.gain = 1.0f;
        preset.reflectionsGain = 1.0f;
        preset.gainHF = 1.0f;
        wet.ApplyPreset(preset, 0.0f);
        std::vector<int32_t> impulse(2 * 400);
        for (int i = 0; i < 20; ++i) {
            impulse[2 * i] = impulse[2 * i + 1] = sign > 0 ? INT32_MAX : INT32_MIN;
        }
        const std::vector<int32_t> out = RunBlocks(wet, impulse, 400);
        const int at = 2 * (308 + 5);
        EXPECT_GT(int64_t(out[at]) * sign, int64_t(1) << 30);
        EXPECT_GT(int64_t(out[at + 1]) * sign, int64_t(1) << 30);
    }
}

class ReverbMeasureTest : public ::testing::Test {
protected:
    void TearDown() override { aulo::DestroyFileSystem(); }
};

// An impulse through the "Outside" preset with dry 0 and wet 1 (the game's
// bus routing): nothing before the reflections delay, the first reflection
// right after it, and an energy decay (Schroeder integral) that falls
// steadily and reaches -60 dB within a factor of two of the decay time.
TEST_F(ReverbMeasureTest, AnImpulseDecaysAsThePresetSays)
{
    aulo::ReverbHQ reverb;
    ASSERT_TRUE(reverb.Init(kRate, 2, 0));
    ASSERT_TRUE(reverb.LoadBank((aulotest::BankFixtures() / "aulo_pack.fxb").c_str()));
    aulo::ReverbHQPreset preset;
    ASSERT_TRUE(reverb.GetCore()->GetBank().FindPreset("Outside", &preset));
    preset.dryGain = 0.0f;
    preset.wetGain = 1.0f;
    ASSERT_TRUE(reverb.ApplyPreset(preset, 0.0f));

    const int frames = int(kRate * 5);
    std::vector<int32_t> input(2 * size_t(frames));
    input[0] = input[1] = 1 << 24;
    const std::vector<int32_t> output = RunBlocks(*reverb.GetCore(), input, 1024);

    const int reflections = int(preset.reflectionsDelay * kRate);
    int first = -1;
    for (int i = 0; i < frames && first < 0; ++i) {
        if (output[2 * i] != 0 || output[2 * i + 1] != 0) {
            first = i;
        }
    }
    EXPECT_GE(first, reflections);
    EXPECT_LE(first, reflections + int(0.002 * kRate));

    // Backward-integrated energy, in dB below the total.
    std::vector<double> energy(size_t(frames) + 1, 0.0);
    for (int i = frames - 1; i >= 0; --i) {
        const double l = output[2 * i];
        const double r = output[2 * i + 1];
        energy[i] = energy[i + 1] + l * l + r * r;
    }
    ASSERT_GT(energy[0], 0.0);
    auto level = [&](int i) { return 10.0 * std::log10(energy[i] / energy[0]); };
    const int step = int(kRate / 20);  // 50 ms
    int t60 = -1;
    for (int i = step; i < frames && t60 < 0; i += step) {
        EXPECT_LT(level(i), level(i - step)) << "at " << i / kRate << " s";
        if (level(i) <= -60.0) {
            t60 = i;
        }
    }
    for (int i = t60 - step; t60 > 0 && i <= t60; ++i) {
        if (level(i) <= -60.0) {
            t60 = i;
            break;
        }
    }
    ASSERT_GT(t60, 0) << "the energy never fell 60 dB";
    const double measured = (t60 - reflections) / kRate;
    std::printf("reverb \"Outside\": 60 dB decay in %.3f s, preset decay time %.3f s\n", measured,
                double(preset.decayTime));
    RecordProperty("t60_seconds", std::to_string(measured));
    EXPECT_GT(measured, 0.5 * preset.decayTime);
    EXPECT_LT(measured, 2.0 * preset.decayTime);
}

}  // namespace
