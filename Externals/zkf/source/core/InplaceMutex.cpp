/*
 * Forwards every lock call to a MutexImpl built inside the object's own storage, so creating one
 * makes no heap allocation.
 */
#include "zkf/core/InplaceMutex.h"

#include <new>

#include "platform/posix/MutexImpl.h"

namespace zkf {

static_assert(sizeof(MutexImpl) <= InplaceMutex::kStorageSize, "s <= maxSize");
static_assert(alignof(MutexImpl) <= 16, "InplaceMutex storage is under-aligned");

InplaceMutex::InplaceMutex() : mImpl(new (mStorage) MutexImpl) {}

InplaceMutex::~InplaceMutex()
{
    // Placement new needs an explicit destructor call; there is no memory to free.
    mImpl->~MutexImpl();
}

void InplaceMutex::Lock()
{
    mImpl->Lock();
}

bool InplaceMutex::TryLock()
{
    return mImpl->TryLock();
}

void InplaceMutex::Unlock()
{
    mImpl->Unlock();
}

}  // namespace zkf
