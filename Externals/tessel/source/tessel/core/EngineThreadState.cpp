#include "tessel/core/EngineThreadState.h"

#include <cstdint>
#include <new>

#include "tessel/core/CProcessBufferHeap.h"
#include "tessel/core/CRandom48.h"
#include "tessel/os/Timer.h"
#include "zkf/core/ThreadManager.h"

namespace tessel::core {

namespace {

struct EngineThreadState {
    // Owned.
    CProcessBufferHeap* heap = nullptr;
    CRandom48 random;
};

// Trivially destructible, so that reaching it costs no guard. A thread that
// ends without its exit handler (a foreign thread's mirror) leaves its heap
// behind.
constinit thread_local EngineThreadState tState;

zkf::ThreadManager* sManager = nullptr;
int32_t sHandlerSlot = -1;

void onThreadStart(void*)
{
    startEngineThreadState();
}

void onThreadExit(void*)
{
    exitEngineThreadState();
}

}  // namespace

CProcessBufferHeap* getThreadProcessBufferHeap()
{
    return tState.heap;
}

CRandom48& getThreadRandom()
{
    return tState.random;
}

void startEngineThreadState()
{
    EngineThreadState& state = tState;
    if (state.heap == nullptr) {
        // Without memory for it the thread simply has no heap: the general heap serves it.
        state.heap = new (std::nothrow) CProcessBufferHeap(0);
    }
    state.random.seed(uint32_t(os::Timer::getRealTimeMicroseconds()));
}

void exitEngineThreadState()
{
    EngineThreadState& state = tState;
    CProcessBufferHeap* heap = state.heap;
    if (heap == nullptr) {
        return;
    }
    // Cleared first: the leak report logs, and a logger may take scratch memory.
    state.heap = nullptr;
    delete heap;
}

bool registerEngineThreadHandlers(zkf::ThreadManager& manager)
{
    if (sManager != nullptr) {
        return false;
    }
    const int32_t slot = manager.AddStartExitHandlers(&onThreadStart, &onThreadExit, nullptr);
    if (slot < 0) {
        return false;
    }
    sManager = &manager;
    sHandlerSlot = slot;
    return true;
}

bool unregisterEngineThreadHandlers()
{
    if (sManager == nullptr) {
        return false;
    }
    sManager->RemoveStartExitHandlers(sHandlerSlot);
    sManager = nullptr;
    sHandlerSlot = -1;
    return true;
}

bool areEngineThreadHandlersRegistered()
{
    return sManager != nullptr;
}

}  // namespace tessel::core
