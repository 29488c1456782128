/*
 * Measures a session's running, background and idle time, counts its resumes and publishes the
 * figures as properties. Update refreshes the running time, while OnEvent reacts to touch movement
 * and system state changes. Running totals live in the property store and are read back before
 * each addition; the object itself holds only the time marks from which the next span is measured.
 */
#include "zkf/app/SessionStats.h"

#include "zkf/app/Properties.h"
#include "zkf/core/Clock.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"

namespace zkf {

namespace {

// The figures survive in the store with the flags of their first setting.
constexpr int32_t kSessionFlags = 9;
constexpr int32_t kIdleFlags = 1;
constexpr int32_t kStateFlags = 0;

constexpr const char kStart[] = "session.start";
constexpr const char kRunningDuration[] = "session.runningDuration";
constexpr const char kTimeInBackground[] = "session.timeInBackground";
constexpr const char kResumeCount[] = "session.resumeCount";
constexpr const char kIdle[] = "session.idle";
constexpr const char kForeground[] = "state.foreground";

}  // namespace

SessionStats::SessionStats(EventManager* events, Properties& properties, ClockFunction clock, void* clockUser)
    : mEvents(events), mProperties(properties), mClock(clock), mClockUser(clockUser)
{
    mStart = Now();
    // The session counts as being in the background until its first foreground event. If that
    // comes 300 ms after the start, the background time becomes 300 and the resume count 1.
    mBackgroundStart = mStart;
    mLastActivity = mStart;

    // The idle total is not reset with these four, so a value already in the store is added to.
    mProperties.SetProperty(kStart, mStart, kSessionFlags);
    mProperties.SetProperty(kRunningDuration, int64_t{0}, kSessionFlags);
    mProperties.SetProperty(kTimeInBackground, int64_t{0}, kSessionFlags);
    mProperties.SetProperty(kResumeCount, int32_t{0}, kSessionFlags);

    if (mEvents)
        mEvents->AddEventReceiver(this, RECEIVER_PRIORITY);
}

SessionStats::~SessionStats()
{
    if (mEvents)
        mEvents->RemoveEventReceiver(this);
}

int64_t SessionStats::Now() const
{
    // A supplied clock must count milliseconds too, as the idle limits do.
    return mClock ? mClock(mClockUser) : static_cast<int64_t>(GetMilliseconds());
}

void SessionStats::AccountIdle(int64_t now)
{
    int64_t gap = now - mLastActivity;
    // A gap equal to the threshold adds nothing; a longer one is added whole, not just the excess.
    if (gap > IDLE_THRESHOLD_MS)
        mProperties.SetProperty(kIdle, mProperties.GetInt64(kIdle, 0) + gap, kIdleFlags);
    // Every activity restarts the gap, short ones included.
    mLastActivity = now;
}

void SessionStats::Update()
{
    int64_t now = Now();
    mProperties.SetProperty(kRunningDuration, now - mStart, kSessionFlags);
    // Books a long silence in portions without waiting for the next touch. AccountIdle moves the
    // mark, so portions never overlap. The flush limit must not be below the threshold, or gaps
    // between the two would be dropped.
    if (now - mLastActivity > IDLE_FLUSH_MS)
        AccountIdle(now);
}

bool SessionStats::OnEvent(const CoreEvent& event)
{
    if (event.mType == IET_TOUCHPAD_MOVED) {
        AccountIdle(Now());
        return false;
    }
    if (event.mType != AET_SYSTEM)
        return false;

    int64_t now = Now();
    switch (static_cast<const SystemEvent&>(event).mState) {
    case SYSTEM_STATE_FOREGROUND: {
        int64_t background = mProperties.GetInt64(kTimeInBackground, 0) + (now - mBackgroundStart);
        int32_t resumes = mProperties.GetInt32(kResumeCount, 0) + 1;
        mProperties.SetProperty(kForeground, true, kStateFlags);
        mProperties.SetProperty(kTimeInBackground, background, kSessionFlags);
        mProperties.SetProperty(kResumeCount, resumes, kSessionFlags);
        break;
    }
    case SYSTEM_STATE_BACKGROUND:
        mProperties.SetProperty(kForeground, false, kStateFlags);
        AccountIdle(now);
        // Idle gap and background span restart from the same reading of the clock.
        mBackgroundStart = now;
        break;
    default:
        break;
    }
    return false;
}

}  // namespace zkf
