#include "zkf/mem/TicketLock.h"

#include "zkf/core/Thread.h"

namespace zkf {

void TicketLock::WaitForTurn(uint32_t ticket)
{
    // Holders keep the lock for a handful of instructions: look a few times
    // before giving the time slice away.
    for (int spin = 0; spin < 16; ++spin) {
        if (mNowServing.load(std::memory_order_acquire) == ticket) {
            return;
        }
        __builtin_ia32_pause();
    }
    while (mNowServing.load(std::memory_order_acquire) != ticket) {
        Thread::Sleep(0);
    }
}

}  // namespace zkf
