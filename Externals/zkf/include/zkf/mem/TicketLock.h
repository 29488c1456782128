#pragma once

#include <atomic>
#include <cstdint>

namespace zkf {

// A fair busy-waiting lock: waiters are served in the order they drew their
// tickets. Waiting never blocks in the operating system; a waiter gives up
// its time slice between looks. Trivially destructible and constant-
// initialisable, so process-wide tables of them need no start-up code.
class TicketLock {
public:
    constexpr TicketLock() = default;

    TicketLock(const TicketLock&) = delete;
    TicketLock& operator=(const TicketLock&) = delete;

    void Lock()
    {
        // Unsigned counters: wrapping past 2^32 keeps the order intact.
        const uint32_t ticket = mNextTicket.fetch_add(1, std::memory_order_relaxed);
        if (mNowServing.load(std::memory_order_acquire) != ticket) {
            WaitForTurn(ticket);
        }
    }

    void Unlock()
    {
        // Only the holder writes the counter, so a plain increment suffices.
        mNowServing.store(mNowServing.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    class ScopedLock {
    public:
        explicit ScopedLock(TicketLock& lock) : mLock(lock) { mLock.Lock(); }
        ~ScopedLock() { mLock.Unlock(); }

        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        TicketLock& mLock;
    };

private:
    void WaitForTurn(uint32_t ticket);

    std::atomic<uint32_t> mNextTicket{0};
    std::atomic<uint32_t> mNowServing{0};
};

}  // namespace zkf
