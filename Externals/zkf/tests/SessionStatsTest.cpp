/*
 * Drives the session statistics with a hand-moved clock and checks the properties they write:
 * start, running duration, background time, resume count, foreground state and idle time. Time
 * enters through the clock callback, while Update calls and events sent through the event manager
 * make the statistics read it and store their results. The fixture owns the clock value, the event
 * manager and the property store that the statistics work on. Idle time has two limits: a gap
 * ended by an event counts above 20 s, and a frame books a gap by itself once it exceeds 60 s.
 */
#include "zkf/app/Properties.h"
#include "zkf/app/SessionStats.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/input/InputEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int64_t kStartTime = 1000000;

// Counts what reaches it and whether the statistics had already seen it.
class Probe : public zkf::EventReceiver {
public:
    Probe(const zkf::Properties& store, bool consume) : mStore(store), mConsume(consume) {}

    bool OnEvent(const zkf::CoreEvent& event) override
    {
        ++count;
        // Reads the count during delivery, because a look after SendEvent returns could not tell
        // which receiver ran first. A missing property shows up as -1.
        if (event.mType == zkf::AET_SYSTEM)
            resumeCountSeen.push_back(mStore.GetInt32("session.resumeCount", -1));
        return mConsume;
    }

    int count = 0;
    std::vector<int32_t> resumeCountSeen;

private:
    const zkf::Properties& mStore;
    bool mConsume;
};

// The statistics are declared last and so destroyed first, while the event manager they unregister
// from still exists.
class SessionStatsTest : public ::testing::Test {
protected:
    // Built in the body, once the members are ready: the constructor already reads the time,
    // through Clock, from now.
    SessionStatsTest() { stats = std::make_unique<zkf::SessionStats>(&events, store, &Clock, this); }

    // A plain function pointer cannot carry the fixture, so it comes back through user.
    static int64_t Clock(void* user) { return static_cast<SessionStatsTest*>(user)->now; }

    // Runs frames of `step` ms until `ms` have passed.
    void Frames(int64_t ms, int64_t step = 100)
    {
        for (int64_t t = 0; t < ms; t += step) {
            now += step;
            stats->Update();
        }
    }

    // The result tells whether some receiver consumed the event.
    bool SendSystem(int32_t state)
    {
        zkf::SystemEvent event;
        event.mState = state;
        return events.SendEvent(event);
    }

    bool SendTouchMoved()
    {
        zkf::TouchEvent event(zkf::IET_TOUCHPAD_MOVED);
        return events.SendEvent(event);
    }

    // The fallback -1 keeps a missing property apart from a stored 0.
    int64_t Int64(const char* name) const { return store.GetInt64(name, -1); }

    int64_t now = kStartTime;
    zkf::EventManager events;
    zkf::Properties store;
    std::unique_ptr<zkf::SessionStats> stats;
};

TEST_F(SessionStatsTest, ConstructorRecordsTheStartWithFlagsNine)
{
    EXPECT_EQ(Int64("session.start"), kStartTime);
    for (const char* name :
         {"session.start", "session.runningDuration", "session.timeInBackground", "session.resumeCount"}) {
        SCOPED_TRACE(name);
        zkf::PropertyLookup lookup = store.GetProperty(name);
        EXPECT_EQ(lookup.status, zkf::PROPERTY_FOUND);
        EXPECT_EQ(lookup.property.mFlags, 9);
    }
    EXPECT_EQ(Int64("session.runningDuration"), 0);
    EXPECT_EQ(store.GetInt32("session.resumeCount", -1), 0);
    // Idle time and foreground state do not exist until something first sets them, so readers need
    // a fallback value.
    EXPECT_EQ(store.GetProperty("session.idle").status, zkf::PROPERTY_NOT_FOUND);
    EXPECT_EQ(store.GetProperty("state.foreground").status, zkf::PROPERTY_NOT_FOUND);
}

TEST_F(SessionStatsTest, UpdateRefreshesTheRunningDuration)
{
    Frames(1500);
    EXPECT_EQ(Int64("session.runningDuration"), 1500);
    Frames(16, 16);
    EXPECT_EQ(Int64("session.runningDuration"), 1516);
}

TEST_F(SessionStatsTest, TwoBackgroundCyclesAddUp)
{
    Frames(1000);
    EXPECT_FALSE(SendSystem(zkf::SYSTEM_STATE_BACKGROUND));
    EXPECT_FALSE(store.GetProperty("state.foreground").property.AsBool());
    // The clock moves without frames, as no Update is made while in the background. The two stays
    // add up to 5000 + 7000 = 12000 ms.
    now += 5000;
    EXPECT_FALSE(SendSystem(zkf::SYSTEM_STATE_FOREGROUND));
    EXPECT_TRUE(store.GetProperty("state.foreground").property.AsBool());
    Frames(3000);
    SendSystem(zkf::SYSTEM_STATE_BACKGROUND);
    now += 7000;
    SendSystem(zkf::SYSTEM_STATE_FOREGROUND);

    EXPECT_EQ(Int64("session.timeInBackground"), 12000);
    EXPECT_EQ(store.GetInt32("session.resumeCount", -1), 2);
    zkf::PropertyLookup foreground = store.GetProperty("state.foreground", zkf::PROPERTY_TYPE_BOOL);
    EXPECT_EQ(foreground.status, zkf::PROPERTY_FOUND);
    EXPECT_TRUE(foreground.property.AsBool());
    EXPECT_EQ(foreground.property.mFlags, 0);
}

// With no background event seen, the session start serves as the start of the background stay, so
// all 4200 ms are counted and the resume count still rises.
TEST_F(SessionStatsTest, ForegroundWithoutBackgroundCountsFromTheStart)
{
    Frames(4200);
    SendSystem(zkf::SYSTEM_STATE_FOREGROUND);
    EXPECT_EQ(Int64("session.timeInBackground"), 4200);
    EXPECT_EQ(store.GetInt32("session.resumeCount", -1), 1);
}

TEST_F(SessionStatsTest, OtherSystemValuesChangeNothing)
{
    // 30 s is past the idle threshold, so the missing session.idle below shows that these states
    // do not end an idle gap either.
    now += 30000;
    SendSystem(0);
    SendSystem(3);
    EXPECT_EQ(store.GetProperty("state.foreground").status, zkf::PROPERTY_NOT_FOUND);
    EXPECT_EQ(store.GetInt32("session.resumeCount", -1), 0);
    EXPECT_EQ(store.GetProperty("session.idle").status, zkf::PROPERTY_NOT_FOUND);
}

TEST_F(SessionStatsTest, TouchEveryTenSecondsIsNeverIdle)
{
    // The 120 s in total exceed both idle limits, but each touch restarts the count at 10 s.
    for (int i = 0; i < 12; ++i) {
        Frames(10000);
        SendTouchMoved();
    }
    EXPECT_EQ(store.GetInt64("session.idle", 0), 0);
}

TEST_F(SessionStatsTest, IdleGapCountsOnlyAboveTheThreshold)
{
    struct Case {
        int64_t gap;
        int64_t booked;
    };
    // A gap above the threshold is booked whole, not just its excess. The unbooked 20000 still
    // restarts the count, otherwise the second touch would book 40001. The total goes 0, 20001,
    // 80000.
    const Case cases[] = {{20000, 0}, {20001, 20001}, {59999, 59999}};
    int64_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        now += c.gap;  // no frames: only the touch books the gap
        SendTouchMoved();
        expected += c.booked;
        EXPECT_EQ(store.GetInt64("session.idle", 0), expected);
    }
    zkf::PropertyLookup idle = store.GetProperty("session.idle", zkf::PROPERTY_TYPE_INT64);
    EXPECT_EQ(idle.status, zkf::PROPERTY_FOUND);
    EXPECT_EQ(idle.property.mFlags, 1);
}

TEST_F(SessionStatsTest, LongIdleIsBookedByTheFrameThatPassesSixtySeconds)
{
    // Exactly 60000 ms is not yet over the limit; the next frame, at 60100, books the full gap.
    Frames(60000);
    EXPECT_EQ(store.GetProperty("session.idle").status, zkf::PROPERTY_NOT_FOUND);
    Frames(100);
    EXPECT_EQ(Int64("session.idle"), 60100);
    // Counting restarts from that frame: 90 s in, nothing more is booked...
    Frames(29900);
    EXPECT_EQ(Int64("session.idle"), 60100);
    // ...and the next long gap is measured from the booking frame.
    Frames(30200);
    // 29900 + 30200 = 60100 ms since the last booking, so the final frame books that much again:
    // 60100 + 60100 = 120200.
    EXPECT_EQ(Int64("session.idle"), 120200);
}

TEST_F(SessionStatsTest, GoingToTheBackgroundBooksIdleTime)
{
    // No touch and no frame happens here; the background event alone closes the 25 s gap.
    now += 25000;
    SendSystem(zkf::SYSTEM_STATE_BACKGROUND);
    EXPECT_EQ(Int64("session.idle"), 25000);
}

TEST_F(SessionStatsTest, SeesEventsFirstAndNeverConsumesThem)
{
    // A consuming receiver just below the statistics' priority: each event
    // reaches it after the statistics have counted it.
    Probe probe(store, true);
    events.AddEventReceiver(&probe, zkf::SessionStats::RECEIVER_PRIORITY - 1);

    EXPECT_TRUE(SendSystem(zkf::SYSTEM_STATE_FOREGROUND));
    zkf::SystemEvent posted;
    posted.mState = zkf::SYSTEM_STATE_FOREGROUND;
    // The posted event takes the queued path and reaches the receivers in DispatchEvents, where
    // the same order must hold.
    EXPECT_TRUE(events.PostEvent(posted));
    events.DispatchEvents();

    EXPECT_EQ(probe.count, 2);
    EXPECT_EQ(probe.resumeCountSeen, (std::vector<int32_t>{1, 2}));
    // The probe is a local while the event manager belongs to the fixture, so it has to be taken
    // out before it goes out of scope.
    events.RemoveEventReceiver(&probe);

    // Alone, the statistics leave every event unconsumed.
    EXPECT_FALSE(SendSystem(zkf::SYSTEM_STATE_BACKGROUND));
    EXPECT_FALSE(SendTouchMoved());
    zkf::OrientationEvent orientation;
    EXPECT_FALSE(events.SendEvent(orientation));
}

TEST_F(SessionStatsTest, DestructorUnregisters)
{
    int before = events.GetReceiverCount();
    stats.reset();
    EXPECT_EQ(events.GetReceiverCount(), before - 1);
}

TEST(SessionStats, RealClockWithoutEventManager)
{
    zkf::Properties store;
    // Works without an event manager, and with no clock given it uses its default one. Real times
    // cannot be predicted, so the checks only ask that the values exist and are not negative.
    zkf::SessionStats stats(nullptr, store);
    stats.Update();
    EXPECT_GE(store.GetInt64("session.runningDuration", -1), 0);
    EXPECT_GE(store.GetInt64("session.start", -1), 0);
}

}  // namespace
