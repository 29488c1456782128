/*
 * Runs the reverb on silence, full-scale samples and impulses, and compares its fixed-point
 * coefficients and its output with expected numbers. The first tests drive the core directly: a
 * preset is applied, a block is processed, and only then are the coefficients read. The last two
 * measure the decay of one impulse, first through the core alone and then through the mixer's AUX1
 * bus, and both hand the recorded output to the same check. That check expects the impulse at
 * frame 0, so the mixer test cuts off its settling blocks first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ReverbFixtures.h"
#include "aulo/engine/BusRoutingChange.h"
#include "aulo/engine/MiniAuxBus.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/engine/MinibusDataGeneratorInterface.h"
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
        // The last block may be short: 220500 frames in blocks of 1024 make 215 full blocks and
        // one of 340.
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
    // Filled with ones, so that zeros afterwards prove that the core wrote the output rather than
    // left it.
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
    // Still the old gain: ApplyPreset alone leaves the coefficients as they are, and the next
    // Process brings 0.5 x 4096 = 2048.
    EXPECT_EQ(core.GetCoefficients().wetGainQ12, 819);
    core.Process(silence.data(), out.data(), kBlock);
    EXPECT_EQ(core.GetCoefficients().wetGainQ12, 2048);

    // Density 1.0 to 0.5 over 2 s takes max(2, 50 x 0.5) = 25 s of blocks.
    preset.density = 0.5f;
    core.ApplyPreset(preset, 2.0f);
    const int32_t target = int32_t((1.0 + 4.0 * 0.5) * 0.0211 * kRate);  // 2791
    int blocks = 0;
    int32_t previous = core.GetCoefficients().lateLineDelays[0];
    // The delay shrinks from 4652 to 2791 frames, and 25 s are about 1077 blocks. The cap of 2000
    // blocks, some 46 s, ends the loop if the target is missed, and the time check then fails.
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
        // Left sample of the frame 5 after the reflections delay of 308; that is inside the echo
        // of the 20-frame burst and well within the 400 frames run.
        const int at = 2 * (308 + 5);
        // Widened to 64 bits because INT32_MIN times -1 doesn't fit in 32. The bound, 2^30, is
        // half of full scale.
        EXPECT_GT(int64_t(out[at]) * sign, int64_t(1) << 30);
        EXPECT_GT(int64_t(out[at + 1]) * sign, int64_t(1) << 30);
    }
}

// Checks the response to an impulse at frame 0 of `output` through a preset
// with dry 0 and wet 1: nothing before the reflections delay, the first
// reflection right after it, and an energy decay (Schroeder integral) that
// falls steadily and reaches -60 dB within a factor of two of the decay time.
void CheckImpulseResponse(const std::vector<int32_t>& output, const aulo::ReverbHQPreset& preset, const char* what)
{
    const int frames = int(output.size() / 2);
    const int reflections = int(preset.reflectionsDelay * kRate);
    int first = -1;
    for (int i = 0; i < frames && first < 0; ++i) {
        if (output[2 * i] != 0 || output[2 * i + 1] != 0) {
            first = i;
        }
    }
    // If the output is all zeros, first stays -1 and fails here. For a delay of 0.02 s the
    // accepted frames are about 882 to 970.
    EXPECT_GE(first, reflections);
    EXPECT_LE(first, reflections + int(0.002 * kRate));

    // Backward-integrated energy, in dB below the total.
    std::vector<double> energy(size_t(frames) + 1, 0.0);
    // Summed from the end, energy[i] holds everything from frame i on; the extra last element is
    // the zero it starts from.
    for (int i = frames - 1; i >= 0; --i) {
        const double l = output[2 * i];
        const double r = output[2 * i + 1];
        energy[i] = energy[i + 1] + l * l + r * r;
    }
    ASSERT_GT(energy[0], 0.0);
    auto level = [&](int i) { return 10.0 * std::log10(energy[i] / energy[0]); };
    const int step = int(kRate / 20);  // 50 ms
    int t60 = -1;
    // Scans in steps of 2205 frames and stops at the first one at or below -60 dB. Stopping there
    // also keeps a tail of zeros, whose level is minus infinity, from being compared with itself.
    for (int i = step; i < frames && t60 < 0; i += step) {
        EXPECT_LT(level(i), level(i - step)) << "at " << i / kRate << " s";
        if (level(i) <= -60.0) {
            t60 = i;
        }
    }
    // Goes over the last 50 ms again frame by frame to find the crossing itself; skipped when the
    // scan found none.
    for (int i = t60 - step; t60 > 0 && i <= t60; ++i) {
        if (level(i) <= -60.0) {
            t60 = i;
            break;
        }
    }
    ASSERT_GT(t60, 0) << "the energy never fell 60 dB";
    const double measured = (t60 - reflections) / kRate;
    std::printf("reverb \"Outside\" %s: 60 dB decay in %.3f s, preset decay time %.3f s\n", what, measured,
                double(preset.decayTime));
    ::testing::Test::RecordProperty("t60_seconds", std::to_string(measured));
    EXPECT_GT(measured, 0.5 * preset.decayTime);
    EXPECT_LT(measured, 2.0 * preset.decayTime);
}

// Adds one impulse to its bus at the start of its `at`-th block.
class ImpulseGenerator : public aulo::MinibusDataGeneratorInterface {
public:
    explicit ImpulseGenerator(int at) : mAt(at) {}
    void GetData(int32_t* buffer, int, int) override
    {
        // Counts calls from 0, so 2 fires on the third one. It adds to the buffer, which leaves
        // whatever the bus already holds.
        if (mCalls++ == mAt) {
            buffer[0] += 1 << 24;
            buffer[1] += 1 << 24;
        }
    }

private:
    int mAt;
    int mCalls = 0;
};

class ReverbMeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mReverb.LoadBank((aulotest::BankFixtures() / "aulo_pack.fxb").c_str()));
        ASSERT_TRUE(mReverb.GetCore()->GetBank().FindPreset("Outside", &mPreset));
        // Only the wet signal is kept, or the dry impulse at frame 0 would come before the first
        // reflection.
        mPreset.dryGain = 0.0f;
        mPreset.wetGain = 1.0f;
    }
    void TearDown() override
    {
        // Runs while the reverbs, members of the fixture, are still alive, so the mixer goes
        // before the effects it may point to.
        aulo::MiniBusManager::DestroyInstance();
        aulo::DestroyFileSystem();
    }

    // Five seconds, 220500 frames, exceed twice the 1.6 s decay time of the preset, the longest
    // decay that passes.
    static constexpr int kFrames = int(kRate * 5);
    aulo::ReverbHQ mReverb;
    aulo::ReverbHQ mSecond;
    aulo::ReverbHQPreset mPreset;
};

TEST_F(ReverbMeasureTest, AnImpulseDecaysAsThePresetSays)
{
    ASSERT_TRUE(mReverb.Init(kRate, 2, 0));
    ASSERT_TRUE(mReverb.ApplyPreset(mPreset, 0.0f));
    std::vector<int32_t> input(2 * size_t(kFrames));
    input[0] = input[1] = 1 << 24;
    CheckImpulseResponse(RunBlocks(*mReverb.GetCore(), input, 1024), mPreset, "alone");
}

// The game's set-up: the reverb is the effect of "AUX1" (and a second one of
// "AUX2"), whose routing passes only the effect to the master mix.
TEST_F(ReverbMeasureTest, AnImpulseThroughAux1DecaysAsThePresetSays)
{
    aulo::MiniBusManager* mixer = aulo::MiniBusManager::CreateInstance();
    ASSERT_NE(mixer, nullptr);
    ASSERT_TRUE(mixer->SetBusDSP("AUX1", &mReverb));
    ASSERT_TRUE(mixer->SetBusDSP("AUX2", &mSecond));
    // The test itself doesn't call Init here; setting the effect on a bus has initialised it at
    // the mixer's rate.
    EXPECT_FLOAT_EQ(mReverb.GetSampleRate(), kRate);
    EXPECT_FALSE(mixer->SetBusDSP("AUX2", &mReverb)) << "one effect runs on one bus";
    ASSERT_TRUE(mReverb.ApplyPreset(mPreset, 0.0f));
    aulo::BusRoutingChange change;
    change.sourceBus = "AUX1";
    change.mode = 2;
    change.dry = 0.0f;
    change.wet = 1.0f;
    change.fadeSeconds = 0.0f;
    mixer->ApplyRoutingChange(change);

    constexpr int kBlock = 1024;
    constexpr int kSettle = 2;  // blocks that let the routing settle first
    ImpulseGenerator impulse(kSettle);
    ASSERT_TRUE(mixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kAux1, &impulse));
    const int blocks = (kFrames + kBlock - 1) / kBlock + kSettle;
    std::vector<int32_t> output(2 * size_t(blocks) * kBlock, 0);
    for (size_t at = 0; at < output.size(); at += 2 * kBlock) {
        mixer->Mix(output.data() + at, kBlock);
    }
    EXPECT_EQ(mixer->GetAuxBus(aulo::MiniBusManager::kAux1)->GetWetVolume(), 16384);
    // The generator is a local that dies with this body, before TearDown destroys the mixer, so it
    // is detached here.
    mixer->DetachDataGenerator(&impulse);
    mixer->SetBusDSP("AUX1", nullptr);
    mixer->SetBusDSP("AUX2", nullptr);
    // Drops the first 2 x 2 x 1024 = 4096 samples, so that the block with the impulse starts at
    // frame 0.
    CheckImpulseResponse(std::vector<int32_t>(output.begin() + 2 * kSettle * kBlock, output.end()), mPreset,
                         "through AUX1");
}

}  // namespace
