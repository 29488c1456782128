/*
 * Drives the bus mixer one block at a time and reads the result from the first sample. Generators
 * add samples to the bus they are attached to, an auxiliary bus mixes its dry input with the
 * output of its effect at the volumes last routed, and the sum lands in the accumulator. Attaching
 * only queues a link; the next block takes it up. The mixer is a single shared instance, made and
 * destroyed around each test.
 */
#include "aulo/engine/MiniBusManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/BusRoutingChange.h"
#include "aulo/engine/CustomDSP.h"
#include "aulo/engine/MiniAuxBus.h"
#include "aulo/engine/MinibusDataGeneratorInterface.h"

namespace {

constexpr int kFrames = 64;

// Adds `value` to every sample of its bus and counts its calls.
class ConstantGenerator : public aulo::MinibusDataGeneratorInterface {
public:
    explicit ConstantGenerator(int32_t value) : mValue(value) {}
    void GetData(int32_t* buffer, int frames, int) override
    {
        // Two interleaved samples per frame. Adding, rather than writing, lets several generators
        // share a bus.
        for (int i = 0; i < frames * 2; ++i) {
            buffer[i] += mValue;
        }
        ++mCalls;
    }
    int mCalls = 0;

private:
    int32_t mValue;
};

// Stands in for the reverb: its output is its input doubled.
class DoublingEffect : public aulo::CustomDSP {
public:
    void Process(const int32_t* input, int32_t* output, int frames) override
    {
        for (int i = 0; i < frames * 2; ++i) {
            output[i] = input[i] * 2;
        }
    }
};

class MiniBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mMixer = aulo::MiniBusManager::CreateInstance();
        ASSERT_NE(mMixer, nullptr);
    }
    void TearDown() override { aulo::MiniBusManager::DestroyInstance(); }

    // The first sample of one block.
    int32_t Block()
    {
        // Zeroed for each call, so a block with no generator reads 0.
        std::vector<int32_t> accumulator(kFrames * 2, 0);
        mMixer->Mix(accumulator.data(), kFrames);
        return accumulator[0];
    }

    // With the default of no fade time the new volumes hold from the first sample of the next
    // block.
    void Route(const char* bus, int mode, float dry, float wet, float seconds = 0.0f)
    {
        aulo::BusRoutingChange change;
        change.sourceBus = bus;
        change.mode = mode;
        change.dry = dry;
        change.wet = wet;
        change.fadeSeconds = seconds;
        mMixer->ApplyRoutingChange(change);
    }

    aulo::MiniBusManager* mMixer = nullptr;
};

TEST_F(MiniBusTest, BusNamesRouteGeneratorsInAnyCase)
{
    Route("aux1", 0, 0.5f, 0.0f);
    Route("AUX2", 0, 0.25f, 0.0f);
    // Names outside the two auxiliary buses, the empty one included, end on the master bus at full
    // volume.
    const std::pair<const char*, int32_t> rows[] = {{"aux1", 500},    {"AUX1", 500}, {"Aux2", 250},
                                                    {"MASTER", 1000}, {"", 1000},    {"AUX3", 1000}};
    for (const auto& [name, expected] : rows) {
        ConstantGenerator generator(1000);
        ASSERT_TRUE(mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::BusIndexOf(name), &generator));
        EXPECT_EQ(Block(), expected) << name;
        // The mixer keeps the pointer, and the generator dies at the end of this pass.
        mMixer->DetachDataGenerator(&generator);
    }
    // The facade reaches the same mixer.
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    ConstantGenerator generator(1000);
    EXPECT_TRUE(engine->AttachDataGeneratorToBus(&generator, "aux1"));
    // The 0.5 routed to aux1 at the top of the test still applies, which shows that the engine did
    // not bring a mixer of its own.
    EXPECT_EQ(Block(), 500);
    engine->DetachDataGenerator(&generator);
    EXPECT_EQ(Block(), 0);
    aulo::AuloEngine::DestroyAuloEngine();
}

TEST_F(MiniBusTest, AttachingAgainBeforeABlockMovesTheGenerator)
{
    Route("AUX2", 0, 0.5f, 0.0f);
    ConstantGenerator generator(1000);
    mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kAux1, &generator);
    mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kAux2, &generator);
    // AUX1 was never routed and would pass 1000; 500 means the sound went through AUX2 alone, and
    // two links would give 1500.
    EXPECT_EQ(Block(), 500);
    EXPECT_EQ(mMixer->CountActiveLinks(), 1);
    EXPECT_EQ(generator.mCalls, 1);
}

TEST_F(MiniBusTest, DetachingRemovesQueuedAndMixingLinks)
{
    ConstantGenerator generator(1000);
    mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kDry, &generator);
    // This block turns the queued link into a mixing one. The next attach stays queued, so the
    // detach meets one of each kind.
    Block();
    mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kAux2, &generator);
    mMixer->DetachDataGenerator(&generator);
    EXPECT_EQ(Block(), 0);
    // The one call is from the first block: a detached generator is not asked again.
    EXPECT_EQ(generator.mCalls, 1);
    EXPECT_EQ(mMixer->CountActiveLinks(), 0);
}

TEST_F(MiniBusTest, EffectsGoOnOneAuxiliaryBusOnly)
{
    DoublingEffect effect;
    EXPECT_FALSE(mMixer->SetBusDSP("MASTER", &effect));
    EXPECT_TRUE(mMixer->SetBusDSP("aux1", &effect));
    // Placing an effect on a bus also tells it the output rate.
    EXPECT_FLOAT_EQ(effect.GetSampleRate(), 44100.0f);
    // An effect already on AUX1 is refused elsewhere until that bus gives it up, as the null below
    // does.
    EXPECT_FALSE(mMixer->SetBusDSP("AUX2", &effect));
    EXPECT_EQ(mMixer->GetAuxBus(aulo::MiniBusManager::kAux2)->GetDSP(), nullptr);
    EXPECT_TRUE(mMixer->SetBusDSP("AUX1", nullptr));
    EXPECT_TRUE(mMixer->SetBusDSP("AUX2", &effect));
}

TEST_F(MiniBusTest, WithoutAnEffectABusPassesItsInputDry)
{
    Route("AUX1", 1, 1.0f, 1.0f);
    ConstantGenerator generator(1000);
    mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kAux1, &generator);
    // Wet is 1 as well, yet the result is 1000 and not 2000: with no effect there is nothing for
    // the wet volume to add.
    EXPECT_EQ(Block(), 1000);
}

TEST_F(MiniBusTest, TheGamesRoutingPassesOnlyTheEffectOnceFaded)
{
    DoublingEffect first;
    DoublingEffect second;
    ASSERT_TRUE(mMixer->SetBusDSP("AUX1", &first));
    ASSERT_TRUE(mMixer->SetBusDSP("AUX2", &second));
    ConstantGenerator one(1000);
    ConstantGenerator two(100);
    mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kAux1, &one);
    mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kAux2, &two);
    // 1000 + 100, with neither effect heard although both are in place.
    EXPECT_EQ(Block(), 1100) << "dry only before the change";
    Route("AUX1", 2, 0.0f, 1.0f, 0.05f);
    Route("AUX2", 2, 0.0f, 1.0f, 0.05f);
    // 0.05 s is 2205 frames: 35 blocks of 64, and one more marks them done.
    for (int i = 0; i < 36; ++i) {
        Block();
    }
    // Both inputs doubled, (1000 + 100) * 2; any dry remainder would raise it.
    EXPECT_EQ(Block(), 2200);
    EXPECT_EQ(mMixer->GetAuxBus(0)->GetDryVolume(), 0);
    // Volumes are held as integers in which 16384 stands for 1.0.
    EXPECT_EQ(mMixer->GetAuxBus(1)->GetWetVolume(), 16384);
}

TEST_F(MiniBusTest, LoudBusesAtAFadingVolumeDoNotOverflow)
{
    Route("AUX1", 0, 0.75f, 0.0f);
    ConstantGenerator generator(1 << 30);
    mMixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kAux1, &generator);
    // At 0.75 the volume is 12288, and 2^30 times that needs more than 32 bits before it is scaled
    // back. The expected value divides first because 3 * 2^30 would itself overflow an int.
    EXPECT_EQ(Block(), (1 << 30) / 4 * 3);
}

}  // namespace
