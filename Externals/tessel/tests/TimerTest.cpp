/*
 * Checks the engine's virtual clock against a hand-driven time source. Real time is read from that
 * source, while virtual time is recomputed only at a tick, from a base value, a reference point
 * and the speed. The clock is static and shared by the tests, so SetUp puts stops, speed and time
 * back to a known state each time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include <boost/intrusive_ptr.hpp>

#include "tessel/os/CTimer.h"
#include "tessel/os/Timer.h"

namespace {

using tessel::os::Timer;

// A global because the time source is a plain function without context; the fixture moves it and
// fakeClock reads it.
std::atomic<uint64_t> gNowMicroseconds{0};

uint64_t fakeClock()
{
    return gNowMicroseconds.load();
}

// Drives the engine clock by hand: real time moves only in advanceMs.
class TimerTest : public ::testing::Test {
protected:
    // The source is installed first, so that setTime(0) takes its reference point from the fake
    // clock. Stops nest, so they are undone one by one.
    void SetUp() override
    {
        gNowMicroseconds = 5'000'000'000;  // far from 0, as a monotonic clock is
        Timer::setTimeSource(fakeClock);
        while (Timer::isStopped()) {
            Timer::start();
        }
        Timer::setSpeed(1.0f);
        Timer::setTime(0);
    }
    void TearDown() override { Timer::setTimeSource(nullptr); }

    static void advanceMs(uint64_t ms) { gNowMicroseconds += ms * 1000; }
    // Lets real time pass, ticks once and returns the virtual time.
    static uint32_t tickAfter(uint64_t ms)
    {
        advanceMs(ms);
        Timer::tick();
        return Timer::getTime();
    }
};

TEST_F(TimerTest, RealTimeIsTheSourceInMillisecondsAndMicroseconds)
{
    gNowMicroseconds = 1'234'567;
    EXPECT_EQ(Timer::getRealTime(), 1234u);
    EXPECT_EQ(Timer::getRealTimeMicroseconds(), 1'234'567u);
    EXPECT_EQ(Timer::tick(), 1234u);
    // Returns the real time like tick, not the value just set.
    EXPECT_EQ(Timer::setTime(7), 1234u);
}

TEST_F(TimerTest, VirtualTimeMovesOnlyAtTicks)
{
    EXPECT_EQ(tickAfter(250), 250u);
    advanceMs(1000);
    EXPECT_EQ(Timer::getTime(), 250u);
    Timer::tick();
    EXPECT_EQ(Timer::getTime(), 1250u);
}

TEST_F(TimerTest, TicksAreCounted)
{
    // The count is not reset between tests, so only the difference can be checked.
    const uint32_t before = Timer::getTickCount();
    Timer::tick();
    Timer::tick();
    EXPECT_EQ(Timer::getTickCount(), before + 2);
}

TEST_F(TimerTest, NestedStopsNeedAsManyStartsAndStoppedTimeDoesNotCount)
{
    EXPECT_EQ(tickAfter(100), 100u);
    Timer::stop();
    EXPECT_EQ(tickAfter(50), 100u);
    Timer::stop();
    EXPECT_EQ(tickAfter(50), 100u);
    Timer::start();
    EXPECT_TRUE(Timer::isStopped());
    EXPECT_EQ(tickAfter(50), 100u);
    Timer::start();
    EXPECT_FALSE(Timer::isStopped());
    EXPECT_EQ(Timer::getTime(), 100u);
    // The 150 ms that passed while stopped are left out: 100 + 30.
    EXPECT_EQ(tickAfter(30), 130u);
}

TEST_F(TimerTest, StartWhileRunningChangesNothing)
{
    EXPECT_EQ(tickAfter(100), 100u);
    Timer::start();
    EXPECT_FALSE(Timer::isStopped());
    EXPECT_EQ(tickAfter(100), 200u);
    // One stop is still undone by one start.
    Timer::stop();
    EXPECT_EQ(tickAfter(100), 200u);
    Timer::start();
    EXPECT_FALSE(Timer::isStopped());
    EXPECT_EQ(tickAfter(100), 300u);
}

TEST_F(TimerTest, SpeedChangeFoldsTheTimeSoFarIntoTheBase)
{
    EXPECT_EQ(tickAfter(1000), 1000u);
    Timer::setSpeed(2.0f);
    EXPECT_EQ(Timer::getSpeed(), 2.0f);
    // 1000 ms at speed 1 plus 500 ms at speed 2. Applying the new speed to the whole run would
    // give 3000.
    EXPECT_EQ(tickAfter(500), 2000u);
}

TEST_F(TimerTest, NegativeOrNaNSpeedStoresZeroAndTimeStands)
{
    for (float speed : {-2.0f, std::nanf("")}) {
        tickAfter(100);
        const uint32_t before = Timer::getTime();
        Timer::setSpeed(speed);
        EXPECT_EQ(Timer::getSpeed(), 0.0f);
        // Speed zero is not a stop: no start is needed, only a new speed.
        EXPECT_FALSE(Timer::isStopped());
        EXPECT_EQ(tickAfter(5000), before);
        Timer::setSpeed(1.0f);
    }
}

TEST_F(TimerTest, SetTimeWhileStoppedFreezesAtTheNewValueUntilStart)
{
    EXPECT_EQ(tickAfter(400), 400u);
    Timer::stop();
    Timer::setTime(0);
    EXPECT_EQ(tickAfter(100), 0u);
    Timer::start();
    EXPECT_EQ(Timer::getTime(), 0u);
    EXPECT_EQ(tickAfter(100), 100u);
}

// At this size neighbouring float values are 4 apart, so the last millisecond would be lost.
TEST_F(TimerTest, LongRunsKeepWholeMilliseconds)
{
    // Ten hours and one millisecond: beyond what a float holds exactly.
    EXPECT_EQ(tickAfter(36'000'001), 36'000'001u);
}

TEST_F(TimerTest, VirtualTimeWrapsInThirtyTwoBits)
{
    Timer::setTime(0xFFFFFF00u);
    // 0xFFFFFF00 + 0x200 is 0x100000100, of which the low 32 bits remain.
    EXPECT_EQ(tickAfter(0x200), 0x100u);
}

TEST_F(TimerTest, CountedTimerForwardsAndResetsOnlyTheReferencePoint)
{
    Timer::setSpeed(3.0f);
    Timer::setTime(1000);
    advanceMs(10);
    boost::intrusive_ptr<tessel::ITimer> timer(new tessel::CTimer);
    EXPECT_EQ(timer->getSpeed(), 3.0f);
    EXPECT_EQ(timer->getRealTime(), Timer::getRealTime());
    EXPECT_EQ(timer->getTime(), 1000u);
    advanceMs(10);
    timer->tick();
    // Creating the timer moved the reference point, so only the second 10 ms count, at speed 3.
    // With the first 10 ms the result would be 1060.
    EXPECT_EQ(timer->getTime(), 1030u);
    timer->stop();
    EXPECT_TRUE(timer->isStopped());
    timer->start();
    timer->setSpeed(1.0f);
    timer->setTime(5);
    EXPECT_EQ(Timer::getTime(), 5u);
}

}  // namespace
