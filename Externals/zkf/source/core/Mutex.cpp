#include "zkf/core/Mutex.h"

#include "core/SyncCategories.h"
#include "platform/posix/MutexImpl.h"

namespace zkf {

// The flag has no effect: callers rely on re-entry, so every mutex is recursive.
Mutex::Mutex(bool /*recursive*/)
    : mImpl(new MutexImpl)
{
}

Mutex::~Mutex()
{
    delete mImpl;
}

void Mutex::Lock()
{
    detail::AddressScope scope("[zkf] Mutex::Lock", this, detail::GetSyncCategories().mutex);
    mImpl->Lock();
}

bool Mutex::TryLock()
{
    if (!mImpl->TryLock()) {
        return false;
    }
    detail::AddressScope scope("[zkf] Mutex::Lock", this, detail::GetSyncCategories().mutex);
    return true;
}

void Mutex::Unlock()
{
    detail::AddressScope scope("[zkf] Mutex::Unlock", this, detail::GetSyncCategories().mutex);
    mImpl->Unlock();
}

}  // namespace zkf
