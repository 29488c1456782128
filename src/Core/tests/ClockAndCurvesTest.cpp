/*
 * Checks the game clock against a hand-driven time source, and the easing, waveform and scaling
 * functions against expected numbers. The clock tests share one fake engine time, which the
 * fixture sets and installs before each test and removes after it, and which moves only when a
 * test changes it. The easing curves are computed a second time here in double precision and
 * compared with the float results by curve number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>

#include "Core/Easing.h"
#include "Core/GameClock.h"
#include "Core/GameUtils.h"
#include "tessel/os/Timer.h"

namespace {

// In microseconds. InjectedNow takes no arguments, so the value it answers has to live outside the
// fixture.
uint64_t sNowMicroseconds = 0;

uint64_t InjectedNow()
{
    return sNowMicroseconds;
}

class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts at 5 s, not 0, so an elapsed time of 0 at the first call shows that the start is
        // subtracted.
        sNowMicroseconds = 5000000;
        tessel::os::Timer::setTimeSource(&InjectedNow);
        // Forgets any earlier start; the next call to the clock takes the injected time as its new
        // one.
        GameClock::Reset();
    }
    void TearDown() override
    {
        // The time source and the clock's start outlive the fixture, so both are put back;
        // otherwise later tests in this process would count from the fake time.
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
    }
    static void Advance(uint64_t milliseconds) { sNowMicroseconds += milliseconds * 1000; }
};

TEST_F(GameClockTest, ElapsedSecondsCountFromTheFirstCall)
{
    EXPECT_EQ(GameClock::GetElapsedSeconds(), 0.0);
    Advance(1500);
    EXPECT_NEAR(GameClock::GetElapsedSeconds(), 1.5, 1e-6);
    EXPECT_NEAR(GameClock::GetTime(), 1.5, 1e-6);
}

TEST_F(GameClockTest, AStartAtEngineTimeZeroStaysTheStart)
{
    // Zero has to count as a real start: a clock that took 0 to mean "not started" would start
    // again at the second call and answer 0 instead of 1.
    sNowMicroseconds = 0;
    EXPECT_EQ(GameClock::GetElapsedSeconds(), 0.0);
    Advance(1000);
    EXPECT_NEAR(GameClock::GetElapsedSeconds(), 1.0, 1e-6);
    Advance(1000);
    EXPECT_NEAR(GameClock::GetElapsedSeconds(), 2.0, 1e-6);
}

TEST_F(GameClockTest, AnEngineClockPutBackStartsTheCountAgain)
{
    Advance(3000);
    EXPECT_EQ(GameClock::GetElapsedSeconds(), 0.0);
    // The count began at 8 s, so 1 s lies before its start. The clock must take 1 s as the new
    // start, which makes the time 250 ms later 0.25 and not a negative or wrapped difference.
    sNowMicroseconds = 1000000;
    EXPECT_EQ(GameClock::GetElapsedSeconds(), 0.0);
    Advance(250);
    EXPECT_NEAR(GameClock::GetElapsedSeconds(), 0.25, 1e-6);
}

TEST_F(GameClockTest, WallTimeIsAnchoredOnceAndMovesWithTheGameClock)
{
    // Reading the real time before and after brackets the anchor, so the test needs no fixed date.
    const double before = GameClock::GetSecondsSince2000();
    const double anchor = GameClock::GetWallTime();
    EXPECT_GE(anchor, before);
    EXPECT_LE(anchor, GameClock::GetSecondsSince2000());
    // 2026 lies about 26 years after 2000.
    EXPECT_GT(anchor, 25.0 * 365 * 86400);
    Advance(2500);
    // Only the injected time has moved by 2.5 s, so this holds only if wall time is the anchor
    // plus game time and the real clock is not read again.
    EXPECT_NEAR(GameClock::GetWallTime(), anchor + 2.5, 1e-6);
}

// The curves written out again from their definitions, in double precision.
double Bounce(double t)
{
    // The pieces are parabolas that meet at 1: at t = 4/11 the first gives 121 * (16/121) / 16 = 1
    // and the second 1.2 - 3.6 + 3.4 = 1.
    if (t < 4.0 / 11.0) {
        return 121.0 * t * t / 16.0;
    }
    if (t < 8.0 / 11.0) {
        return 363.0 / 40.0 * t * t - 99.0 / 10.0 * t + 17.0 / 5.0;
    }
    if (t < 9.0 / 10.0) {
        return 4356.0 / 361.0 * t * t - 35442.0 / 1805.0 * t + 16061.0 / 1805.0;
    }
    return 54.0 / 5.0 * t * t - 513.0 / 25.0 * t + 268.0 / 25.0;
}

double Back(double f)
{
    // Dips below zero on the way: at f = 0.25 it is 0.0156 - 0.1768, about -0.161.
    return f * f * f - f * std::sin(f * M_PI);
}

TEST(EasingTest, EveryCurveAtFivePoints)
{
    // With 6.5 pi, sin(w) is 1, so the elastic ease-in ends exactly at 1 and the two halves of the
    // joined elastic curve meet at 0.5.
    const double w = 13.0 * M_PI / 2.0;
    // An entry's index is the curve number given to Evaluate, so the order matters. After the
    // linear curve they come in threes: ease-in, ease-out, and both joined at t = 0.5.
    const std::function<double(double)> curves[] = {
        [](double t) { return t; },
        [](double t) { return t * t; },
        [](double t) { return -(t * (t - 2)); },
        [](double t) { return t < 0.5 ? 2 * t * t : -2 * t * t + 4 * t - 1; },
        [](double t) { return t * t * t; },
        [](double t) { return std::pow(t - 1, 3) + 1; },
        [](double t) { return t < 0.5 ? 4 * t * t * t : 0.5 * std::pow(2 * t - 2, 3) + 1; },
        [](double t) { return std::pow(t, 4); },
        [](double t) { return std::pow(t - 1, 3) * (1 - t) + 1; },
        [](double t) { return t < 0.5 ? 8 * std::pow(t, 4) : -8 * std::pow(t - 1, 4) + 1; },
        [](double t) { return std::pow(t, 5); },
        [](double t) { return std::pow(t - 1, 5) + 1; },
        [](double t) { return t < 0.5 ? 16 * std::pow(t, 5) : 0.5 * std::pow(2 * t - 2, 5) + 1; },
        [](double t) { return std::sin((t - 1) * M_PI / 2) + 1; },
        [](double t) { return std::sin(t * M_PI / 2); },
        [](double t) { return 0.5 * (1 - std::cos(t * M_PI)); },
        [](double t) { return 1 - std::sqrt(1 - t * t); },
        [](double t) { return std::sqrt((2 - t) * t); },
        [](double t) {
            return t < 0.5 ? 0.5 * (1 - std::sqrt(1 - 4 * t * t)) : 0.5 * (std::sqrt(-(2 * t - 3) * (2 * t - 1)) + 1);
        },
        [](double t) { return t == 0 ? 0 : std::pow(2, 10 * (t - 1)); },
        [](double t) { return t == 1 ? 1 : 1 - std::pow(2, -10 * t); },
        [](double t) {
            // The formula misses the ends: at t = 0 it gives 0.5 * 2^-10, about 0.0005, far more
            // than the tolerance of 2e-6.
            if (t == 0 || t == 1) {
                return t;
            }
            return t < 0.5 ? 0.5 * std::pow(2, 20 * t - 10) : -0.5 * std::pow(2, -20 * t + 10) + 1;
        },
        [w](double t) { return std::sin(w * t) * std::pow(2, 10 * (t - 1)); },
        [w](double t) { return std::sin(-w * (t + 1)) * std::pow(2, -10 * t) + 1; },
        [w](double t) {
            return t < 0.5 ? 0.5 * std::sin(w * 2 * t) * std::pow(2, 10 * (2 * t - 1))
                           : 0.5 * (std::sin(-w * 2 * t) * std::pow(2, -10 * (2 * t - 1)) + 2);
        },
        [](double t) { return Back(t); },
        [](double t) { return 1 - Back(1 - t); },
        [](double t) { return t < 0.5 ? 0.5 * Back(2 * t) : 0.5 * (1 - Back(1 - (2 * t - 1))) + 0.5; },
        [](double t) { return 1 - Bounce(1 - t); },
        [](double t) { return Bounce(t); },
        [](double t) { return t < 0.5 ? 0.5 * (1 - Bounce(1 - 2 * t)) : 0.5 * Bounce(2 * t - 1) + 0.5; },
    };
    // Stops the test on a mismatch, because the loop below indexes the table up to kCurveCount.
    ASSERT_EQ(std::size(curves), size_t{Easing::kCurveCount});
    for (int curve = 0; curve < Easing::kCurveCount; ++curve) {
        for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "curve " << curve << " at " << t);
            // Evaluate limits its result to 0..1 while the formulas above do not, so the expected
            // value is clamped as well.
            const double expected = std::clamp(curves[curve](t), 0.0, 1.0);
            EXPECT_NEAR(Easing::Evaluate(t, curve), expected, 2e-6);
        }
    }
}

TEST(EasingTest, OnlyTheResultIsClamped)
{
    struct Case {
        float t;
        int curve;
        float value;
    };
    // The last case tells the two orders apart: -0.5 squared is 0.25, while clamping t first would
    // give 0.
    const Case cases[] = {{0.25f, Easing::kBackIn, 0.0f},
                          {1.5f, Easing::kQuadraticIn, 1.0f},
                          {-0.2f, Easing::kLinear, 0.0f},
                          {-0.5f, Easing::kQuadraticIn, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << c.curve << " at " << c.t);
        EXPECT_EQ(Easing::Evaluate(c.t, c.curve), c.value);
    }
}

TEST(WaveformTest, TheFourWaveformsAndThePassThrough)
{
    struct Case {
        float x;
        int type;
        float value;
    };
    // Type 1 takes radians. Type 3 is -1 at 0.0 and again at 3.0, with its peak at 0.5; type 4
    // rises to 0.5 at 0.25 and has dropped to -1 at 0.5. Types 0 and 9 answer x itself, unlimited.
    const Case cases[] = {
        {0.0f, 1, 0.0f},  {1.5707964f, 1, 1.0f}, {0.0f, 2, 1.0f},  {4.0f, 2, -1.0f},  {0.0f, 3, -1.0f},
        {0.5f, 3, 1.0f},  {0.25f, 3, 0.0f},      {3.0f, 3, -1.0f}, {0.0f, 4, 0.0f},   {0.25f, 4, 0.5f},
        {0.5f, 4, -1.0f}, {0.75f, 4, -0.5f},     {2.4f, 0, 2.4f},  {-7.0f, 9, -7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.x);
        EXPECT_NEAR(GameUtils::Waveform(c.x, c.type), c.value, 1e-6);
    }
}

TEST(ScaleUnitValueTest, ScalesTowardsZeroOrOne)
{
    struct Case {
        float value, factor, result;
    };
    // A factor below 1 multiplies; one above 1 adds that share of the distance to 1, so 0.5 by 3.0
    // is 0.5 + 0.5 * 2 = 1.5, with no upper limit on the result. The value is first held to 0..1:
    // 2.0 by 0.5 gives 0.5, and -1.0 by 2.0 gives 0 + 1 * 1 = 1.
    const Case cases[] = {{0.5f, 1.1f, 0.55f}, {0.5f, 0.9f, 0.45f}, {2.0f, 0.5f, 0.5f},  {0.5f, -1.0f, 0.0f},
                          {-1.0f, 2.0f, 1.0f}, {0.5f, 3.0f, 1.5f},  {0.25f, 1.0f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " by " << c.factor);
        EXPECT_NEAR(GameUtils::ScaleUnitValue(c.value, c.factor), c.result, 1e-6);
    }
}

}  // namespace
