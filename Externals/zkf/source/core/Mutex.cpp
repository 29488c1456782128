#include "zkf/core/Mutex.h"

#include <atomic>
#include <new>

#include "core/SyncCategories.h"
#include "platform/posix/MutexImpl.h"

namespace zkf {

namespace {

// The implementation gets a cache line of its own: the mutex word and the
// owner then move between contending threads as one line, and no neighbour
// shares it.
constexpr std::align_val_t kImplAlignment{64};
static_assert(sizeof(MutexImpl) <= 64, "the implementation fits one cache line");

// The category, looked up on the first lock: the lookup is a call into
// another file, and this runs on every lock and unlock. Racing first lookups
// store the same pointer.
std::atomic<const debugger::ProfilerCategory*> sMutexCategory{nullptr};

[[gnu::noinline]] const debugger::ProfilerCategory& LookUpMutexCategory()
{
    const debugger::ProfilerCategory* category = &detail::GetSyncCategories().mutex;
    sMutexCategory.store(category, std::memory_order_release);
    return *category;
}

const debugger::ProfilerCategory& MutexCategory()
{
    const debugger::ProfilerCategory* category = sMutexCategory.load(std::memory_order_acquire);
    if (category == nullptr) [[unlikely]] {
        return LookUpMutexCategory();
    }
    return *category;
}

}  // namespace

// The flag has no effect: callers rely on re-entry, so every mutex is recursive.
Mutex::Mutex(bool /*recursive*/) : mImpl(new (::operator new(sizeof(MutexImpl), kImplAlignment)) MutexImpl) {}

Mutex::~Mutex()
{
    mImpl->~MutexImpl();
    ::operator delete(mImpl, kImplAlignment);
}

void Mutex::Lock()
{
    // With the category off (the default) a lock is the implementation's
    // fast path alone; the timed scope, which formats the address, lives in
    // a function of its own so that its frame stays off this path.
    if (MutexCategory().IsEnabled()) {
        LockProfiled();
        return;
    }
    mImpl->Lock();
}

void Mutex::LockProfiled()
{
    detail::AddressScope scope("[zkf] Mutex::Lock", this, MutexCategory());
    mImpl->Lock();
}

bool Mutex::TryLock()
{
    if (!mImpl->TryLock()) {
        return false;
    }
    detail::AddressScope scope("[zkf] Mutex::Lock", this, MutexCategory());
    return true;
}

void Mutex::Unlock()
{
    if (MutexCategory().IsEnabled()) {
        UnlockProfiled();
        return;
    }
    mImpl->Unlock();
}

void Mutex::UnlockProfiled()
{
    detail::AddressScope scope("[zkf] Mutex::Unlock", this, MutexCategory());
    mImpl->Unlock();
}

}  // namespace zkf
