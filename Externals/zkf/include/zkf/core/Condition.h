#pragma once

namespace zkf {

class Mutex;
class ConditionImpl;

// A condition bound at construction to one Mutex. The caller holds that mutex
// around every call. Wait releases the mutex fully (also when it is held
// recursively) and takes it back, to the same depth, before returning.
// Operations are reported to the profiler category
// "zkf/Synchronization/Condition" (switched off by default).
class Condition {
public:
    explicit Condition(Mutex& mutex);
    ~Condition();

    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // Timeout in milliseconds, 0 = no limit. True when woken by a signal,
    // false after a time-out; either way the caller holds the mutex again. A
    // signal that arrives just as the wait times out is still taken, and the
    // wait then reports it (true) so that no wake-up is lost.
    bool Wait(unsigned int timeoutMs = 0);
    // Wakes one waiter, if any. Returns true.
    bool Signal();
    // Wakes every waiter and returns only after each has left its wait; false
    // at once when nobody waited.
    bool Broadcast();

private:
    ConditionImpl* mImpl;
};

}  // namespace zkf
