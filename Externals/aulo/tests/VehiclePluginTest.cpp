#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VehiclePluginFixtures.h"
#include "aulo/core/Timing.h"
#include "aulo/engine/Emitter3DParams.h"
#include "aulo/vs/VehicleSounds.h"
#include "aulo/vs/VehicleSoundsInternal.h"
#include "zktest/TempFolder.h"

namespace {

using aulo::vs::EngineInputs;
using aulo::vs::VehicleSounds;

constexpr int kPluginFrames = 1024;

class VehiclePluginTest : public ::testing::Test {
protected:
    static double Now() { return sNow; }

    void SetUp() override
    {
        sNow = 100.0;
        aulo::SetClock(Now);
    }
    void TearDown() override
    {
        mCar.reset();
        VehicleSounds::ReleaseSharedResources();
        VehicleSounds::SetGlobalFlag(0);
        aulo::SetClock(nullptr);
    }

    void Load(const aulotest::CarPackage& package = aulotest::CarPackage())
    {
        mCar = std::make_unique<VehicleSounds>();
        ASSERT_TRUE(mCar->Init(package.Write(mFolder).c_str(), "Configuration0"));
    }
    aulo::vs::VehicleSoundsInternal& Plugin() { return *mCar->GetInternal(); }

    // In idle unless a test shifts: pulling away into first plays the
    // gear-change chirp, a streamed sound that is heard in the first block
    // only when the update thread has already filled its buffers, and a
    // block's samples must never depend on that thread's timing.
    static EngineInputs Inputs(int32_t rpm, int32_t gear = 0)
    {
        EngineInputs inputs;
        inputs.rpm = rpm;
        inputs.gear = gear;
        return inputs;
    }
    // One stereo block.
    std::vector<int32_t> Block()
    {
        std::vector<int32_t> out(size_t(kPluginFrames) * 2, 0);
        mCar->GetData(out.data(), kPluginFrames, 44100);
        return out;
    }
    // Inputs at the current time, then a block.
    std::vector<int32_t> Drive(int32_t rpm, int32_t gear = 0)
    {
        mCar->SetEngineInputs(Inputs(rpm, gear));
        return Block();
    }

    static double sNow;
    zktest::TempFolder mFolder{"aulo-vs-plugin"};
    std::unique_ptr<VehicleSounds> mCar;
};

double VehiclePluginTest::sNow = 0.0;

TEST_F(VehiclePluginTest, RequestsTakeEffectAtTheNextBlock)
{
    // S start, T stop, P pause, R resume, B inputs and a block.
    struct Row {
        const char* actions;
        int32_t requested;
        int32_t reported;
    };
    const Row rows[] = {
        {"SS", 1, 2},    {"T", 0, 0},    {"SBTS", 1, 2},  {"SBT", 2, 5},    {"SBTB", 0, 0},
        {"SBP", 3, 3},   {"SBPB", 3, 4}, {"SBPBR", 1, 2}, {"SBPBRB", 1, 2}, {"SBTT", 2, 5},
        {"SBPBT", 2, 5}, {"SR", 1, 2},   {"P", 0, 0},
    };
    Load();
    for (const Row& row : rows) {
        for (const char* a = row.actions; *a; ++a) {
            switch (*a) {
            case 'S':
                mCar->Start(false);
                break;
            case 'T':
                mCar->Stop();
                break;
            case 'P':
                mCar->Pause();
                break;
            case 'R':
                mCar->Resume();
                break;
            default:
                Drive(2000);
                break;
            }
        }
        EXPECT_EQ(Plugin().GetRequestedState(), row.requested) << row.actions;
        EXPECT_EQ(mCar->GetState(), row.reported) << row.actions;
        // Back to off for the next row.
        mCar->Stop();
        Drive(2000);
        mCar->Stop();
        Drive(2000);
        ASSERT_EQ(mCar->GetState(), 0) << row.actions;
    }
}

TEST_F(VehiclePluginTest, APluginThatCannotLoadReportsNothingAndRendersNothing)
{
    struct Row {
        std::string path;
        std::string configuration;
    };
    const Row rows[] = {
        {mFolder / "missing.alvs", "Configuration0"},
        {std::string(300, 'p'), "Configuration0"},
        {mFolder / "missing.alvs", std::string(40, 'c')},
    };
    for (const Row& row : rows) {
        VehicleSounds car;
        EXPECT_FALSE(car.Init(row.path.c_str(), row.configuration.c_str()));
        car.Start(false);
        car.SetEngineInputs(Inputs(2000));
        std::vector<int32_t> out(size_t(kPluginFrames) * 2, 0);
        car.GetData(out.data(), kPluginFrames, 44100);
        EXPECT_EQ(car.GetState(), 0);
        EXPECT_EQ(out, std::vector<int32_t>(out.size(), 0));
    }
}

TEST_F(VehiclePluginTest, TheStartupSoundHoldsTheLayersThenTheyFadeIn)
{
    // The car in first gear from the start, as the game sends it, and the
    // same car left in idle. In first, the change out of idle plays its
    // gear-change chirp once the start-up sound ends, not before.
    std::vector<int32_t> left[2];
    for (int32_t gear : {0, 1}) {
        aulotest::CarPackage package;
        package.startupSeconds = 1.5f;
        Load(package);
        mCar->Start(true);
        EXPECT_EQ(mCar->GetState(), 1) << "the start-up sound is pending";
        for (int b = 0; b < 70; ++b) {
            // The sample positions checked below need every block's sounds
            // buffered; the plugin's refill thread can fall behind on a busy
            // machine, so the test refills before each block itself.
            Plugin().Refill();
            const std::vector<int32_t> out = Drive(2000, gear);
            for (int i = 0; i < kPluginFrames; ++i) {
                left[gear].push_back(out[size_t(i) * 2]);
            }
        }
        EXPECT_EQ(mCar->GetState(), 2);
    }
    // int(44100 x 1.499) samples, then a fade of int(44100 x 0.001).
    constexpr size_t kHeld = 66105;
    for (int32_t gear : {0, 1}) {
        for (size_t i = 0; i < kHeld; ++i) {
            ASSERT_EQ(left[gear][i], 0) << "gear " << gear << ", sample " << i;
        }
        EXPECT_GT(left[gear][kHeld], 0) << "gear " << gear;
    }
    const std::vector<int32_t>& idle = left[0];
    const int32_t full = idle[kHeld + 500];
    ASSERT_GT(full, 0);
    EXPECT_LT(idle[kHeld + 42], full);
    EXPECT_EQ(idle[kHeld + 43], full);
    // The chirp is what first gear adds: it starts where the hold ends and
    // lasts its 0.1 s.
    size_t chirpStart = 0;
    size_t chirpSamples = 0;
    for (size_t i = 0; i < idle.size(); ++i) {
        if (left[1][i] != idle[i]) {
            chirpStart = chirpSamples == 0 ? i : chirpStart;
            ++chirpSamples;
        }
    }
    EXPECT_GE(chirpStart, kHeld);
    EXPECT_LT(chirpStart, kHeld + 4);
    EXPECT_GT(chirpSamples, 4000u);
}

TEST_F(VehiclePluginTest, InputsSlowerThanTheMixerAreExtrapolatedAndBounded)
{
    // The mixer period is 380 / 16384 s (23 ms).
    struct Row {
        double interval;
        double later;
        int32_t rpm;
    };
    const Row rows[] = {
        {0.030, 0.015, 1450},  // half an interval on
        {0.010, 0.005, 1300},  // faster than the mixer: as they came
        {0.030, 0.300, 1900},  // inputs that stopped: at most two intervals on
    };
    for (const Row& row : rows) {
        Load();
        mCar->Start(false);
        // In idle: no shift damps the extrapolation.
        Drive(1000, 0);
        sNow += row.interval;
        mCar->SetEngineInputs(Inputs(1300, 0));
        sNow += row.later;
        Block();
        EXPECT_EQ(Plugin().GetRpm(), row.rpm) << row.interval << " " << row.later;
    }
}

TEST_F(VehiclePluginTest, AShiftDampsTheExtrapolationUntilTheRpmTurns)
{
    Load();
    mCar->Start(false);
    Drive(3000, 0);
    sNow += 0.03;
    Drive(3000, 1);  // out of idle into first: an up-shift
    const double expected[] = {0.9, 0.8, 0.7, 0.6, 0.5, 0.5};
    for (double factor : expected) {
        sNow += 0.03;
        Drive(3000, 1);
        EXPECT_NEAR(Plugin().GetExtrapolationFactor(), factor, 1e-9);
    }
    sNow += 0.03;
    Drive(2000, 1);  // falling
    EXPECT_NEAR(Plugin().GetExtrapolationFactor(), 0.5, 1e-9);
    sNow += 0.03;
    Drive(2600, 1);  // and rising again
    EXPECT_NEAR(Plugin().GetExtrapolationFactor(), 1.0, 1e-9);
}

// The pitch a block of the "ramp" layer was rendered at, from the slope of
// its left channel (the recording's sample i is i, panned by sqrt(0.5)):
// a least-squares fit over the longest stretch without a loop wrap.
double RenderedPitch(const std::vector<int32_t>& out)
{
    size_t bestFirst = 0;
    size_t bestLength = 0;
    size_t first = 0;
    for (size_t i = 1; i <= size_t(kPluginFrames); ++i) {
        if (i == size_t(kPluginFrames) || out[i * 2] < out[(i - 1) * 2]) {
            if (i - first > bestLength) {
                bestFirst = first;
                bestLength = i - first;
            }
            first = i;
        }
    }
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < bestLength; ++i) {
        const double x = double(i);
        const double y = double(out[(bestFirst + i) * 2]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(bestLength);
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return slope * 16384.0 / 11585.0;
}

TEST_F(VehiclePluginTest, ThePitchFollowsTheRpmThroughShiftsOutOfIdleAndBetweenGears)
{
    // The game sends inputs every 30 ms, slower than the mixer's 23 ms
    // blocks. The car idles at 900 RPM, pulls away in first at 0.51 s
    // (the RPM climbs 5000 a second), shifts to second at 1.32 s (the RPM
    // falls 1500 in 60 ms, then climbs 3000 a second). 200 ms after each
    // change the layer's pitch is within 0.5 % of the engine's.
    struct Phase {
        double from;
        int32_t gear;
        double rpm;
        double slope;
    };
    const Phase phases[] = {
        {0.00, 0, 900.0, 0.0},
        {0.51, 1, 900.0, 5000.0},
        {1.32, 2, 4950.0, -25000.0},
        {1.38, 2, 3450.0, 3000.0},
    };
    const auto phaseAt = [&](double t) {
        const Phase* phase = &phases[0];
        for (const Phase& p : phases) {
            if (t >= p.from - 1e-9) {
                phase = &p;
            }
        }
        return *phase;
    };
    const auto model = [&](double t) {
        const Phase p = phaseAt(t);
        return p.rpm + p.slope * (t - p.from);
    };
    const double shifts[] = {0.0, 0.51, 1.32, 2.0};

    aulotest::CarPackage package;
    package.layer = "ramp";
    package.pitchFollows = true;
    Load(package);
    mCar->Start(false);
    const double start = sNow;
    const double blockSeconds = double(kPluginFrames) / 44100.0;
    int32_t input = 0;
    int32_t block = 0;
    int32_t checked = 0;
    while (true) {
        const double inputTime = 0.03 * input;
        const double blockTime = blockSeconds * block;
        if (std::min(inputTime, blockTime) >= 2.0) {
            break;
        }
        if (inputTime <= blockTime) {
            sNow = start + inputTime;
            mCar->SetEngineInputs(Inputs(int32_t(std::lround(model(inputTime))), phaseAt(inputTime).gear));
            ++input;
            continue;
        }
        sNow = start + blockTime;
        Plugin().Refill();
        const std::vector<int32_t> out = Block();
        ++block;
        for (int s = 0; s < 3; ++s) {
            if (blockTime >= shifts[s] + 0.2 && blockTime < shifts[s + 1]) {
                const double expected = model(blockTime) / 1000.0;
                EXPECT_NEAR(RenderedPitch(out) / expected, 1.0, 0.005)
                    << "at " << blockTime << " s, gear " << phaseAt(blockTime).gear;
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 55);
}

TEST_F(VehiclePluginTest, TheLoadFollowsTheRpmChangeAndDecaysTowardSteady)
{
    struct Row {
        float decay;
        std::vector<float> loads;
    };
    // The load response is the file's 2.0 x 1400 RPM per second.
    const Row rows[] = {
        {1.0f, {0.5f, 1.0f, 1.0f}},
        {0.5f, {0.5f, 1.0f, 0.75f, 0.625f}},
    };
    for (const Row& row : rows) {
        aulotest::CarPackage package;
        package.loadDecay = row.decay;
        Load(package);
        mCar->Start(false);
        for (size_t pass = 0; pass < row.loads.size(); ++pass) {
            Drive(pass == 0 ? 1000 : 3800);
            EXPECT_NEAR(Plugin().GetLoad(), row.loads[pass], 1e-5f) << row.decay << " pass " << pass;
            sNow += 1.0;
        }
    }
}

TEST_F(VehiclePluginTest, StopFadesOverTheRampThenFallsSilentAndRewinds)
{
    aulotest::CarPackage package;
    package.layer = "ramp";
    Load(package);
    mCar->Start(false);
    const std::vector<int32_t> first = Drive(2000);
    EXPECT_NEAR(first[1000 * 2], 1000 * 11585 >> 14, 1);
    mCar->Stop();
    const std::vector<int32_t> fading = Drive(2000);
    EXPECT_GT(fading[0], 0);
    for (int i = 132; i < kPluginFrames; ++i) {
        ASSERT_EQ(fading[size_t(i) * 2], 0) << i;
    }
    EXPECT_EQ(mCar->GetState(), 0);
    EXPECT_EQ(Drive(2000), std::vector<int32_t>(size_t(kPluginFrames) * 2, 0));
    // A new run starts the recording from its beginning.
    mCar->Start(false);
    const std::vector<int32_t> again = Drive(2000);
    EXPECT_NEAR(again[1000 * 2], 1000 * 11585 >> 14, 1);
}

TEST_F(VehiclePluginTest, PauseKeepsThePositionAndResumeContinuesFromIt)
{
    aulotest::CarPackage package;
    package.layer = "ramp";
    Load(package);
    mCar->Start(false);
    Drive(2000);
    mCar->Pause();
    const std::vector<int32_t> fading = Drive(2000);
    EXPECT_EQ(fading[200 * 2], 0) << "faded out over the ramp";
    EXPECT_EQ(Drive(2000), std::vector<int32_t>(size_t(kPluginFrames) * 2, 0)) << "paused";
    mCar->Resume();
    const std::vector<int32_t> resumed = Drive(2000);
    EXPECT_NEAR(resumed[0], 2048 * 11585 >> 14, 1);
}

TEST_F(VehiclePluginTest, TheOutputStagePansAttenuatesAndRamps)
{
    Load();
    mCar->Start(false);
    // A listener-relative vehicle at the listener takes the plain path even
    // with the 3D switch on, with equal gains.
    aulo::Emitter3DParams relative;
    relative.positioning = aulo::Emitter3DParams::kListenerRelative;
    mCar->SetEmitterParams(&relative);
    VehicleSounds::SetGlobalFlag(1);
    std::vector<int32_t> out = Drive(2000);
    int32_t left = 0;
    int32_t right = 0;
    Plugin().GetPanGains(&left, &right);
    EXPECT_EQ(left, 11585);
    EXPECT_EQ(right, 11585);
    EXPECT_EQ(out[600], 1000 * 11585 >> 14);
    EXPECT_EQ(out[601], out[600]);

    // With the switch off, a vehicle to the right of the default listener.
    VehicleSounds::SetGlobalFlag(0);
    aulo::Emitter3DParams world;
    mCar->SetEmitterParams(&world);
    EngineInputs inputs = Inputs(2000);
    inputs.vehiclePosition[0] = 10.0f;
    mCar->SetEngineInputs(inputs);
    Block();
    out = Block();
    for (int i = 0; i < kPluginFrames; ++i) {
        ASSERT_EQ(out[size_t(i) * 2], 0) << i;
        ASSERT_GT(out[size_t(i) * 2 + 1], 0) << i;
    }

    // Half the volume: a ramp over 132 frames, not a jump.
    inputs.vehiclePosition[0] = 0.0f;
    mCar->SetEngineInputs(inputs);
    mCar->SetEmitterParams(&relative);
    const int32_t full = Block()[800];
    mCar->SetVolume(0.5f);
    out = Block();
    const int32_t half = out[800];
    EXPECT_EQ(half, 1000 * (8192 * 11585 >> 14) >> 14);
    for (int i = 0; i < 131; ++i) {
        ASSERT_LT(out[size_t(i) * 2], full) << i;
        ASSERT_GT(out[size_t(i) * 2], half) << i;
    }
    EXPECT_EQ(out[131 * 2], half);
}

TEST_F(VehiclePluginTest, AWobblingLayerSwingsInPitchWhenTheInputsAskForIt)
{
    // 5 Hz, depth 0.5, on layer 10.
    aulotest::CarPackage package;
    package.layer = "ramp";
    package.extra = "[[0, 5.0], [1, 0.5], [2, 10]]";
    Load(package);
    mCar->Start(false);
    struct Row {
        int32_t wobble;
        double factor;
    };
    // The phase advances by 5 x 2 pi x 380 / 16384 before the first block.
    const double first = 1.0 + std::sin(5.0 * 2.0 * M_PI * 380.0 / 16384.0) * 0.5;
    for (const Row row : {Row{0, 1.0}, Row{1, first}}) {
        mCar->Stop();
        Drive(2000);
        mCar->Start(false);
        EngineInputs inputs = Inputs(2000);
        inputs.wobble = row.wobble;
        mCar->SetEngineInputs(inputs);
        const std::vector<int32_t> out = Block();
        EXPECT_NEAR(out[1000 * 2], 1000.0 * row.factor * 11585.0 / 16384.0, 2.0) << row.wobble;
    }
}

TEST_F(VehiclePluginTest, TheSpatialisedPathFavoursTheNearEar)
{
    Load();
    mCar->Start(false);
    VehicleSounds::SetGlobalFlag(1);
    EngineInputs inputs = Inputs(2000);
    inputs.vehiclePosition[0] = 10.0f;
    mCar->SetEngineInputs(inputs);
    Block();
    const std::vector<int32_t> out = Block();
    int64_t left = 0;
    int64_t right = 0;
    for (int i = 0; i < kPluginFrames; ++i) {
        left += std::abs(out[size_t(i) * 2]);
        right += std::abs(out[size_t(i) * 2 + 1]);
    }
    EXPECT_GT(left, 0) << "the far ear still hears the car";
    EXPECT_GT(right, left);
}

TEST_F(VehiclePluginTest, TheSpatialisedPathDelaysTheFarEar)
{
    // The default listener looks down -z with +x to its right. The sound
    // starts in the first block: the near ear hears it from the first
    // sample, the far ear only once the delay has passed (0.555 ms of
    // the right-hand component in front, 0.355 ms behind, at most 120
    // samples).
    struct Row {
        float x, z;
        int rate;
        int delay;
        bool leftDelayed;
    };
    const Row rows[] = {
        {10.0f, 0.0f, 44100, 24, true},      // right: int(44100 x 0.555 ms + 0.5)
        {-10.0f, 0.0f, 44100, 24, false},    // left
        {6.0f, -8.0f, 44100, 15, true},      // ahead on the right: int(0.6 x 24.48 + 0.5)
        {-8.0f, 6.0f, 44100, 13, false},     // behind on the left: int(0.8 x 15.66 + 0.5)
        {8.0f, 6.0f, 48000, 14, true},       // behind on the right, at 48 kHz
        {0.0f, -10.0f, 44100, 0, true},      // straight ahead: both at once
        {10.0f, 0.0f, 384000, 120, true},    // 213 samples, held to 120
        {-10.0f, 0.0f, 384000, 120, false},  // and on the other side
    };
    const std::string path = aulotest::CarPackage().Write(mFolder);
    VehicleSounds::SetGlobalFlag(1);
    for (const Row& row : rows) {
        // A new car each time: its delay line starts silent.
        mCar = std::make_unique<VehicleSounds>();
        ASSERT_TRUE(mCar->Init(path.c_str(), "Configuration0"));
        mCar->Start(false);
        EngineInputs inputs = Inputs(2000);
        inputs.vehiclePosition[0] = row.x;
        inputs.vehiclePosition[2] = row.z;
        mCar->SetEngineInputs(inputs);
        std::vector<int32_t> out(size_t(kPluginFrames) * 2, 0);
        mCar->GetData(out.data(), kPluginFrames, row.rate);
        int firstHeard[2] = {-1, -1};
        for (int i = 0; i < kPluginFrames; ++i) {
            for (int ear = 0; ear < 2; ++ear) {
                if (firstHeard[ear] < 0 && out[size_t(i) * 2 + size_t(ear)] != 0) {
                    firstHeard[ear] = i;
                }
            }
        }
        const int far = row.leftDelayed ? 0 : 1;
        EXPECT_EQ(firstHeard[1 - far], 0) << row.x << " " << row.z << " at " << row.rate;
        EXPECT_EQ(firstHeard[far], row.delay) << row.x << " " << row.z << " at " << row.rate;
    }
}

TEST_F(VehiclePluginTest, AMixLouderThanSeventeenBitsIsPannedWithoutWrapping)
{
    // A layer 200 times louder than its recording: the mono mix holds
    // 200000, whose product with a pan gain passes 32 bits.
    aulotest::CarPackage package;
    package.layerGain = 200.0f;
    Load(package);
    mCar->Start(false);
    const std::vector<int32_t> out = Drive(2000);
    EXPECT_EQ(out[600], int32_t(int64_t(200000) * 11585 >> 14));
    EXPECT_EQ(out[601], out[600]);
}

TEST_F(VehiclePluginTest, AnApproachingVehicleIsPitchedUpByTheDopplerFactor)
{
    Load();
    mCar->Start(false);
    EngineInputs inputs = Inputs(2000);
    inputs.vehiclePosition[2] = -100.0f;
    inputs.vehicleVelocity[2] = 34.33f;
    mCar->SetEngineInputs(inputs);
    Block();
    // 343.3 / (343.3 - 34.33) = 1.111.
    EXPECT_NEAR(Plugin().GetDopplerFactor(), 18204, 1);
}

}  // namespace
