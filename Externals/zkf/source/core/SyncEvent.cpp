/*
 * Keeps two signals under one mutex: Set raises an automatic one that a single Wait consumes, and
 * SetAll a manual one that stays up until ResetAll. Init must run before any other use; the
 * default constructor does so, the NoInit one leaves it to the caller. Several Set calls before a
 * Wait merge into one signal.
 */
#include "zkf/core/SyncEvent.h"

#include <chrono>

#include "zkf/core/Assert.h"

namespace zkf {

SyncEvent::SyncEvent()
{
    Init();
}

SyncEvent::SyncEvent(NoInit) {}

void SyncEvent::Init()
{
    ZKF_ASSERT(m_Initialized == false);
    std::lock_guard<std::mutex> lock(mMutex);
    mAutoSignalled = false;
    mManualSignalled = false;
    m_Initialized = true;
}

void SyncEvent::Set()
{
    ZKF_ASSERT(m_Initialized);
    std::lock_guard<std::mutex> lock(mMutex);
    mAutoSignalled = true;
    // Any waiter may be the one to take it; the others go back to waiting.
    mCondition.notify_one();
}

void SyncEvent::SetAll()
{
    ZKF_ASSERT(m_Initialized);
    std::lock_guard<std::mutex> lock(mMutex);
    mManualSignalled = true;
    mCondition.notify_all();
}

void SyncEvent::ResetAll()
{
    ZKF_ASSERT(m_Initialized);
    std::lock_guard<std::mutex> lock(mMutex);
    mManualSignalled = false;
}

bool SyncEvent::Wait(unsigned int timeoutMs)
{
    ZKF_ASSERT(m_Initialized);
    std::unique_lock<std::mutex> lock(mMutex);
    const auto signalled = [this] { return mAutoSignalled || mManualSignalled; };
    if (timeoutMs == 0) {
        mCondition.wait(lock, signalled);
    } else if (!mCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
        return false;
    }
    // Only an automatic signal gives true. A wait released by the manual signal alone returns
    // false, just as a timeout does.
    if (!mAutoSignalled) {
        return false;
    }
    mAutoSignalled = false;
    return true;
}

}  // namespace zkf
