#pragma once

#include <atomic>

namespace zkf {

struct CoreEvent;

// Base of everything that listens to the event manager. The destructor does
// not unregister: a receiver removes itself before it goes away.
class EventReceiver {
public:
    EventReceiver() = default;
    virtual ~EventReceiver();

    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;

    // True consumes the event: receivers of lower rank do not see it.
    virtual bool OnEvent(const CoreEvent& event) = 0;

    // A disabled receiver is skipped by dispatch. Read by whatever thread
    // dispatches, hence atomic.
    bool IsEnabled() const { return mEnabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool enabled) { mEnabled.store(enabled, std::memory_order_relaxed); }

private:
    std::atomic<bool> mEnabled{true};
};

}  // namespace zkf
