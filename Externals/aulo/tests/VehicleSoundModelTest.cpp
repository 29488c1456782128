/*
 * Tests the vehicle-sound model without a package: envelopes, layer sounds, and the clutch and
 * turbo events are built directly from values and records filled in here. Tables of rows feed the
 * plain calculations. The clutch and turbo events keep state between calls, so the order of draws
 * and blocks matters there. Variations are drawn from a generator seeded by the engine clock,
 * which one test replaces with its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "aulo/core/Timing.h"
#include "aulo/vs/VSBlockRecord.h"
#include "aulo/vs/VSClutchEvent.h"
#include "aulo/vs/VSEnvelope.h"
#include "aulo/vs/VSLayer.h"
#include "aulo/vs/VSLayerSound.h"
#include "aulo/vs/VSTurboDumpEvent.h"

namespace {

// File-wide because VehicleModelClock takes no arguments; the draws helper sets it before it
// builds an event.
double sVehicleModelNow = 0.0;

using aulo::vs::VSEnvelope;
using aulo::vs::VSEventRecord;
using aulo::vs::VSLayerSoundRecord;

// The curve belongs to the stretch from this point to the next one, so the curve of the last point
// shapes nothing.
struct EnvelopePoint {
    int32_t curve;
    float x;
    float y;
};

void FillEnvelope(VSEnvelope& envelope, const std::vector<EnvelopePoint>& points)
{
    for (const EnvelopePoint& p : points) {
        ASSERT_TRUE(envelope.AddPoint({p.curve, p.x, p.y}));
    }
}

TEST(VehicleEnvelopeTest, EvaluatesBetweenAndBeyondItsPoints)
{
    struct Row {
        std::vector<EnvelopePoint> points;
        float x;
        float expected;
    };
    // Outside the points the nearest end value holds: 500 gives 0.5 and 4000 gives 1.0. The cosine
    // row at 1500 is a quarter of the way, so its share is (1 - cos(pi/4)) / 2 = 0.146 and the
    // result 0.573, where a straight line would give 0.625.
    const Row rows[] = {
        {{{0, 1000, 0.5f}, {0, 3000, 1.0f}}, 2000, 0.75f},
        {{{0, 1000, 0.5f}, {0, 3000, 1.0f}}, 500, 0.5f},
        {{{0, 1000, 0.5f}, {0, 3000, 1.0f}}, 4000, 1.0f},
        {{{0, 1000, 0.5f}, {0, 3000, 1.0f}}, 3000, 1.0f},
        // Cosine: half way at the middle, slower at the ends.
        {{{1, 1000, 0.5f}, {0, 3000, 1.0f}}, 2000, 0.75f},
        {{{1, 1000, 0.5f}, {0, 3000, 1.0f}}, 1500, 0.5f + 0.5f * (1.0f - std::cos(3.14159265f / 4)) / 2},
        // A curve without a shape holds its start value.
        {{{3, 1000, 0.5f}, {0, 3000, 1.0f}}, 2000, 0.5f},
    };
    for (const Row& row : rows) {
        VSEnvelope envelope("e", VSEnvelope::kInputRpm, VSEnvelope::kOutputGain);
        FillEnvelope(envelope, row.points);
        EXPECT_NEAR(envelope.Evaluate(row.x), row.expected, 1e-5f) << row.x;
    }
}

TEST(VehicleEnvelopeTest, ReportsTheLowestPointPassedOnTheWay)
{
    // minimum is the lowest value met between previous and x, and exact is false when that is a
    // point below the value at x. From 1800 to 1500 no point is crossed, so the minimum is the
    // value itself, 0.2 + 0.8 x 0.5 = 0.6. An x before the first point reports its own value
    // although the dip was crossed.
    struct Row {
        float x;
        float previous;
        float value;
        float minimum;
        bool exact;
    };
    // A dip to 0.2 at 1000 between two peaks.
    const Row rows[] = {
        {2000, 0, 1.0f, 0.2f, false},    // rising past the dip
        {0, 2000, 1.0f, 0.2f, false},    // falling past it
        {1500, 1800, 0.6f, 0.6f, true},  // no point in between
        {-100, 2000, 1.0f, 1.0f, true},  // before the first point: no minimum
        {500, 500, 0.6f, 0.6f, true},    // standing still
    };
    VSEnvelope envelope("dip", VSEnvelope::kInputRpm, VSEnvelope::kOutputGain);
    FillEnvelope(envelope, {{0, 0, 1.0f}, {0, 1000, 0.2f}, {0, 2000, 1.0f}});
    for (const Row& row : rows) {
        bool exact = true;
        float minimum = -1.0f;
        EXPECT_NEAR(envelope.EvaluateWithMinimum(row.x, row.previous, exact, minimum), row.value, 1e-5f) << row.x;
        EXPECT_NEAR(minimum, row.minimum, 1e-5f) << row.x << " from " << row.previous;
        EXPECT_EQ(exact, row.exact) << row.x << " from " << row.previous;
    }
}

// The fades take 500 rpm at either end: in from 1000 to 1500, out from 4000 to 4500. The reference
// of 1000 makes the pitch factor rpm / 1000.
VSLayerSoundRecord VehicleLayerRecord(int32_t fadeIn, int32_t fadeOut)
{
    VSLayerSoundRecord record;
    record.minRpm = 1000;
    record.fadeInEndRpm = 1500;
    record.fadeOutStartRpm = 4000;
    record.maxRpm = 4500;
    record.fadeInCurve = fadeIn;
    record.fadeOutCurve = fadeOut;
    record.referenceRpm = 1000;
    record.pitchFollowsRpm = true;
    return record;
}

TEST(VehicleLayerSoundTest, FadesInAndOutAtTheEndsOfItsRange)
{
    constexpr int32_t kLinear = VSLayerSoundRecord::kCurveLinear;
    constexpr int32_t kSine = VSLayerSoundRecord::kCurveQuarterSine;
    constexpr int32_t kSilent = VSLayerSoundRecord::kCurveSilent;
    struct Row {
        int32_t fadeIn;
        int32_t fadeOut;
        int32_t rpm;
        float share;
    };
    // share is the fade without the 0.8 gain. 1250 is (1250 - 1000) / 500 = 0.5 of the way in,
    // which the quarter sine turns into sin(pi/4) = 0.707. The limits 1000 and 4500 are already
    // silent, since the fades are at zero there. At 1400 a linear fade would give 0.8, so the 0
    // comes from the silent curve.
    const Row rows[] = {
        {kLinear, kLinear, 1250, 0.5f}, {kLinear, kLinear, 4250, 0.5f},    {kLinear, kLinear, 999, 0.0f},
        {kLinear, kLinear, 4501, 0.0f}, {kLinear, kLinear, 1000, 0.0f},    {kLinear, kLinear, 2500, 1.0f},
        {kLinear, kLinear, 4500, 0.0f}, {kSine, kSine, 1250, 0.70710678f}, {kSine, kSine, 4250, 0.70710678f},
        {kSilent, kLinear, 1400, 0.0f}, {kLinear, kSilent, 4100, 0.0f},
    };
    for (const Row& row : rows) {
        aulo::vs::VSLayerSound sound(VehicleLayerRecord(row.fadeIn, row.fadeOut));
        EXPECT_NEAR(sound.GainAt(row.rpm, 0.8f), 0.8f * row.share, 1e-4f) << row.rpm << " curves " << row.fadeIn;
    }
}

TEST(VehicleLayerSoundTest, PitchFollowsTheRpmWithoutOverflowing)
{
    // The pitch scales by rpm / referenceRpm: 16384 x 2000 / 1000 = 32768. In the last case rpm
    // times pitch is 13107200000, more than a 32-bit integer holds.
    aulo::vs::VSLayerSound sound(VehicleLayerRecord(0, 0));
    EXPECT_EQ(sound.PitchAt(2000, 16384), 32768);
    EXPECT_EQ(sound.PitchAt(1500, 8192), 12288);
    // Far past the reference and doubled by the envelopes and the Doppler:
    // held at the largest pitch instead of wrapping.
    EXPECT_EQ(sound.PitchAt(100000, 16384 * 8), aulo::vs::VSLayerSound::kMaxPitch);
}

// The pitch is divided by the reference, so a sound that follows the rpm cannot have zero there.
// The refused sound is not stored, hence the count of 1 after two calls.
TEST(VehicleLayerSoundTest, ASoundFollowingTheRpmFromAReferenceOfZeroIsDropped)
{
    aulo::vs::VSLayer layer(1, "layer", 1.0f);
    VSLayerSoundRecord record = VehicleLayerRecord(0, 0);
    record.referenceRpm = 0;
    EXPECT_FALSE(layer.AddSound(record));
    record.pitchFollowsRpm = false;
    EXPECT_TRUE(layer.AddSound(record)) << "a sound at its own pitch needs no reference";
    EXPECT_EQ(layer.GetSounds().Count(), 1);
}

VSEventRecord VehicleClutchRecord(int32_t variations, int32_t history)
{
    VSEventRecord record;
    record.type = aulo::vs::VSEvent::kGearChange;
    record.idleGear = 0;
    record.firstGear = 1;
    record.variations = variations;
    record.history = history;
    return record;
}

TEST(VehicleClutchTest, PlaysOnlyForShiftsBetweenDrivingGearsOrOutOfIdle)
{
    struct Row {
        int32_t from;
        int32_t to;
        bool triggers;
    };
    // Out of idle only the shift into firstGear counts, so 0 to 1 plays and 0 to 2 does not.
    // Shifts into idle and a gear that stays the same are silent.
    const Row rows[] = {{0, 1, true}, {1, 2, true}, {3, 2, true}, {2, 0, false}, {0, 2, false}, {2, 2, false}};
    aulo::vs::VSClutchEvent clutch(VehicleClutchRecord(2, 0));
    for (const Row& row : rows) {
        EXPECT_EQ(clutch.Triggers(row.from, row.to), row.triggers) << row.from << " to " << row.to;
    }
}

TEST(VehicleClutchTest, TheHistoryKeepsRecentVariationsOutOfTheDraw)
{
    // A history of 2 leaves 2 of the 4 variations for each later draw, so any three draws in a row
    // differ.
    aulo::vs::VSClutchEvent remembering(VehicleClutchRecord(4, 2));
    std::vector<int32_t> draws;
    for (int i = 0; i < 300; ++i) {
        draws.push_back(remembering.DrawVariation());
    }
    for (size_t i = 2; i < draws.size(); ++i) {
        EXPECT_EQ(std::set<int32_t>({draws[i - 2], draws[i - 1], draws[i]}).size(), 3u) << "at draw " << i;
    }
    // Without a history every draw may give any variation, the last included.
    aulo::vs::VSClutchEvent forgetting(VehicleClutchRecord(4, 0));
    std::set<int32_t> seen;
    int repeats = 0;
    int32_t last = -1;
    for (int i = 0; i < 300; ++i) {
        const int32_t v = forgetting.DrawVariation();
        seen.insert(v);
        repeats += v == last;
        last = v;
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_GT(repeats, 0);
}

double VehicleModelClock()
{
    return sVehicleModelNow;
}

TEST(VehicleClutchTest, TheDrawsAreSeededByTheEngineClock)
{
    // The test clock is in place only while the event is constructed, so the seed has to be taken
    // there and not at the first draw. Both 12.25 and 12.75 are cut to 12, whereas rounding would
    // give 12 and 13.
    const auto draws = [](double now) {
        sVehicleModelNow = now;
        aulo::SetClock(VehicleModelClock);
        aulo::vs::VSClutchEvent clutch(VehicleClutchRecord(8, 0));
        aulo::SetClock(nullptr);
        std::vector<int32_t> out;
        for (int i = 0; i < 16; ++i) {
            out.push_back(clutch.DrawVariation());
        }
        return out;
    };
    EXPECT_EQ(draws(12.25), draws(12.75)) << "whole seconds seed the generator";
    EXPECT_NE(draws(12.0), draws(13.0));
}

TEST(VehicleClutchTest, AnEventWithoutVariationsOrSoundsIsDroppedAndAShortOneGetsItsSpare)
{
    struct Row {
        int32_t variations;
        int32_t sounds;
        bool kept;
        int32_t playable;
        int32_t voices;
    };
    // The playable variations are the smaller of the two numbers, with one voice more than that: 3
    // variations and 1 sound give 1 playable and 2 voices. If either number is zero, FinishLoading
    // returns false.
    const Row rows[] = {
        {0, 0, false, 0, 0}, {0, 2, false, 0, 0}, {3, 0, false, 0, 0}, {3, 1, true, 1, 2}, {2, 2, true, 2, 3},
    };
    for (const Row& row : rows) {
        aulo::vs::VSClutchEvent clutch(VehicleClutchRecord(row.variations, 0));
        for (int32_t i = 0; i < row.sounds; ++i) {
            clutch.AddSound(aulo::vs::VSSoundRecord());
        }
        EXPECT_EQ(clutch.FinishLoading(), row.kept) << row.variations << " " << row.sounds;
        if (row.kept) {
            EXPECT_EQ(clutch.GetVariations(), row.playable);
            EXPECT_EQ(clutch.GetEventSounds().Count(), row.voices);
        }
    }
}

class VehicleTurboTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VSEventRecord record;
        record.type = aulo::vs::VSEvent::kTurboDump;
        record.levels = 2;
        record.boundaries[0] = 0.0f;
        record.boundaries[1] = 0.25f;
        record.boundaries[2] = 1.0f;
        record.threshold = 0.2f;
        record.minimumDrop = 0.3f;
        mTurbo = std::make_unique<aulo::vs::VSTurboDumpEvent>(record);
        mTurbo->AddSound(aulo::vs::VSSoundRecord());
        mTurbo->AddSound(aulo::vs::VSSoundRecord());
        ASSERT_TRUE(mTurbo->FinishLoading());
        // The boost follows the RPM from 0.3 at 1000 to 0.9 at 2000.
        VSEnvelope rpm("boost", VSEnvelope::kInputRpm, VSEnvelope::kOutputGain);
        FillEnvelope(rpm, {{0, 1000, 0.3f}, {0, 2000, 0.9f}});
        VSEnvelope load("load", VSEnvelope::kInputLoad, VSEnvelope::kOutputGain);
        FillEnvelope(load, {{0, 0, 1.0f}});
        ASSERT_TRUE(mTurbo->SetBoostEnvelopes(rpm, load));
    }

    // Runs a block at the rpm and load; whether a sound plays afterwards.
    bool Block(int32_t rpm, float load)
    {
        aulo::vs::VSBlockRecord block;
        block.requestedState = 1;
        block.out = mMono.data();
        block.frames = int32_t(mMono.size());
        block.rpm = rpm;
        block.load = load;
        // The event remembers the boost between calls, so a drop shows only from the second block
        // on.
        mTurbo->Process(block);
        return mTurbo->GetCurrentVoice() >= 0;
    }

    std::vector<int32_t> mMono = std::vector<int32_t>(256);
    std::unique_ptr<aulo::vs::VSTurboDumpEvent> mTurbo;
};

TEST_F(VehicleTurboTest, BlowsOffWhenTheBoostFallsWithTheThrottleReleased)
{
    struct Row {
        float load;
        bool blows;
    };
    // From 2000 to 1000 rpm the boost falls from 0.9 to 0.3, twice the minimum drop of 0.3. Only
    // the load differs between the rows, and 0.6 counts as a throttle still open. Without the
    // Reset the first row's voice would carry over into the second.
    for (const Row row : {Row{0.4f, true}, Row{0.6f, false}}) {
        mTurbo->Reset();
        EXPECT_FALSE(Block(2000, row.load));
        EXPECT_EQ(Block(1000, row.load), row.blows) << row.load;
    }
}

TEST_F(VehicleTurboTest, ASmallDropOrABoostBelowTheThresholdStaysQuiet)
{
    // 1500 rpm gives a boost of 0.6 and 1200 gives 0.42, a drop of 0.18 and less than minimumDrop.
    EXPECT_FALSE(Block(1500, 0.4f));
    EXPECT_FALSE(Block(1200, 0.4f)) << "a drop of 0.12 is below the minimum";
    mTurbo->Reset();
    EXPECT_FALSE(Block(2000, 0.4f));
    EXPECT_TRUE(Block(1000, 0.4f));
}

TEST_F(VehicleTurboTest, TheLostBoostChoosesTheLevel)
{
    // The boundaries are not compared with the lost boost as it stands: 0.3 lies above the
    // boundary of 0.25 and still gets level 0.
    EXPECT_EQ(mTurbo->LevelOf(0.3f), 0);
    EXPECT_EQ(mTurbo->LevelOf(0.9f), 1);
    EXPECT_EQ(mTurbo->LevelOf(5.0f), 1) << "never past the last level";
}

TEST(VehicleTurboLevelsTest, AnEventWithoutLevelsIsDropped)
{
    VSEventRecord record;
    record.type = aulo::vs::VSEvent::kTurboDump;
    record.levels = 0;
    aulo::vs::VSTurboDumpEvent turbo(record);
    turbo.AddSound(aulo::vs::VSSoundRecord());
    EXPECT_FALSE(turbo.FinishLoading());
}

}  // namespace
