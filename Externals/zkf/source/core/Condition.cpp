/*
 * Forwards waiting and waking to a platform implementation built on the given mutex, with a named
 * scope around each such call.
 */
#include "zkf/core/Condition.h"

#include "core/SyncCategories.h"
#include "platform/posix/ConditionImpl.h"
#include "zkf/core/Mutex.h"

namespace zkf {

Condition::Condition(Mutex& mutex) : mImpl(new ConditionImpl(*mutex.mImpl)) {}

Condition::~Condition()
{
    delete mImpl;
}

bool Condition::Wait(unsigned int timeoutMs)
{
    // The scope lasts until the function returns, so it also covers the time spent blocked.
    detail::AddressScope scope("[zkf] Condition::Wait", this, detail::GetSyncCategories().condition);
    return mImpl->Wait(timeoutMs);
}

bool Condition::Signal()
{
    detail::AddressScope scope("[zkf] Condition::Signal", this, detail::GetSyncCategories().condition);
    return mImpl->Signal();
}

bool Condition::Broadcast()
{
    detail::AddressScope scope("[zkf] Condition::Broadcast", this, detail::GetSyncCategories().condition);
    return mImpl->Broadcast();
}

}  // namespace zkf
