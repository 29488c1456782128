#pragma once

#include "zkf/event/EventReceiver.h"

#include <cstdint>

namespace zkf {

class EventManager;
class Properties;

// Running figures of the current session, kept in the property store: start
// time, running time, time in the background, returns to the foreground and
// idle time without touch movement (all in milliseconds). Registered at the
// highest framework priority for every type, so it sees each event first; it
// never consumes one.
//
// Threads: main thread only, like the store and the dispatch it listens to.
class SessionStats : public EventReceiver {
public:
    // A gap without activity counts as idle only when it is longer than this.
    static constexpr int64_t IDLE_THRESHOLD_MS = 20000;
    // A gap this long is booked by the frame step without waiting for
    // activity.
    static constexpr int64_t IDLE_FLUSH_MS = 60000;
    static constexpr int RECEIVER_PRIORITY = 1000;

    // Current time in milliseconds; tests inject their own.
    using ClockFunction = int64_t (*)(void* user);

    // Starts counting now. `events` may be null (nothing is registered);
    // a null clock reads GetMilliseconds.
    SessionStats(EventManager* events, Properties& properties, ClockFunction clock = nullptr,
                 void* clockUser = nullptr);
    ~SessionStats() override;

    // The per-frame step, run first in every frame.
    void Update();

    // Always false.
    bool OnEvent(const CoreEvent& event) override;

private:
    int64_t Now() const;
    void AccountIdle(int64_t now);

    int64_t mStart;
    int64_t mBackgroundStart;
    int64_t mLastActivity;
    EventManager* mEvents;
    Properties& mProperties;
    ClockFunction mClock;
    void* mClockUser;
};

}  // namespace zkf
