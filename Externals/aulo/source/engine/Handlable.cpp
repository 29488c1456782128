/*
 * Counts handles under a mutex; Release stops at zero, and reaching zero destroys nothing by
 * itself.
 */
#include "aulo/engine/Handlable.h"

#include "aulo/core/ScopedLock.h"

namespace aulo {

void Handlable::AddRef()
{
    ScopedLock lock(mMutex);
    ++mHandleCount;
}

void Handlable::Release()
{
    ScopedLock lock(mMutex);
    if (mHandleCount > 0) {
        --mHandleCount;
    }
}

int32_t Handlable::GetHandleCount()
{
    ScopedLock lock(mMutex);
    return mHandleCount;
}

}  // namespace aulo
