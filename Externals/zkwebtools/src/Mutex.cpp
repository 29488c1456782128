/*
 * Wraps a zkf::Mutex that it owns and deletes, an adopted one included. Without one, after a
 * failed allocation or a null adoption, Lock and Unlock do nothing and TryLock reports success.
 */
#include "zkwebtools/Mutex.h"

#include <new>

#include "zkf/core/Mutex.h"

namespace zkwebtools {

Mutex::Mutex() : mMutex(new (std::nothrow) zkf::Mutex(false)) {}

Mutex::Mutex(zkf::Mutex* adopted) : mMutex(adopted) {}

Mutex::~Mutex()
{
    delete mMutex;
}

void Mutex::Lock()
{
    if (mMutex != nullptr) {
        mMutex->Lock();
    }
}

bool Mutex::TryLock()
{
    return mMutex == nullptr || mMutex->TryLock();
}

void Mutex::Unlock()
{
    if (mMutex != nullptr) {
        mMutex->Unlock();
    }
}

}  // namespace zkwebtools
