/*
 * Runs a Runnable on a platform thread and hands out small reusable thread ids. Start records the
 * runnable and the status, then creates a thread at Entry, which publishes the object in the
 * thread-local block, registers with the ThreadManager if there is one, calls Run and then undoes
 * the registration. The same block caches the system thread id and the sequential id, so repeated
 * lookups touch no shared state. Sequential ids come from the shared bit set sUsedIds and can be
 * handed out again once released.
 */
#include "zkf/core/Thread.h"

#include "core/SyncCategories.h"
#include "core/ThreadLocalBlock.h"
#include "platform/posix/ThreadCalls.h"
#include "zkf/core/Assert.h"
#include "zkf/core/StringUtils.h"
#include "zkf/core/ThreadImpl.h"
#include "zkf/core/ThreadManager.h"

namespace zkf {

namespace detail {

namespace {

// constinit guarantees constant initialisation, so no code has to run to set up a thread's block.
constinit thread_local ThreadLocalBlock tBlock{};

// One bit per id; the shift needs ZKF_MAX_THREADS to stay below 32.
constexpr uint32_t kAllIds = (1u << ZKF_MAX_THREADS) - 1;
// Bit n - 1 set: sequential id n is in use.
std::atomic<uint32_t> sUsedIds{0};
// Set when running out of ids has been reported; cleared when one comes back.
std::atomic<bool> sExhaustionReported{false};

uint32_t ExitHookKey()
{
    // One key serves all threads, and the static creates it once even when first calls race.
    static const uint32_t key = [] {
        uint32_t created = 0;
        const int error = posix::CreateThreadKey(created, &ReleaseExitingThread);
        ZKF_ASSERT_MSG(error == 0, "pthread_key_create failed (%d)", error);
        return created;
    }();
    return key;
}

}  // namespace

ThreadLocalBlock& GetThreadLocalBlock()
{
    return tBlock;
}

void ArmThreadExitHook()
{
    if (tBlock.exitHookArmed) {
        return;
    }
    tBlock.exitHookArmed = true;
    // A pthread key's destructor runs only for threads that stored a non-null value, so storing
    // the block's address arms the hook and also supplies its argument.
    posix::SetThreadKeyValue(ExitHookKey(), &tBlock);
}

void ReleaseSequentialId(ThreadLocalBlock& block)
{
    const uint32_t id = block.sequentialId;
    if (id == 0) {
        return;
    }
    // Other threads may be claiming ids at this moment, so only this id's bit is cleared,
    // atomically: id 3 clears 1 << 2.
    sUsedIds.fetch_and(~(1u << (id - 1)));
    sExhaustionReported.store(false);
    block.sequentialId = 0;
}

}  // namespace detail

Thread::Thread(uint32_t stackSize) : mStackSize(stackSize), mImpl(ThreadImpl::CreateForPlatform(this, false, false)) {}

Thread::Thread(MainThreadTag) : mStatus(STATUS_RUNNING), mImpl(ThreadImpl::CreateForPlatform(this, true, true)) {}

Thread::Thread(MirrorTag)
    : mStatus(STATUS_RUNNING), mMirror(true), mImpl(ThreadImpl::CreateForPlatform(this, false, true))
{
}

Thread::~Thread()
{
    // Entry uses this object and mImpl on the other thread, so the join has to come before the
    // delete.
    Join();
    delete mImpl;
}

bool Thread::Start(int32_t priority)
{
    return Start(this, priority);
}

bool Thread::Start(Runnable* runnable, int32_t priority)
{
    if (mMirror || mImpl->IsMain()) {
        ZKF_ASSERT_MSG(false, "Thread::Start on the object of a thread that already runs");
        return false;
    }
    // Starting while an earlier start is still under way would run two
    // threads on one object.
    if (mStatus.load() != STATUS_STOPPED && mImpl->GetHandle() != nullptr) {
        ZKF_ASSERT_MSG(false, "mHandle == 0 || mThread.mStatus == STATUS_WAITINGTOSTART");
        return false;
    }
    // Without a runnable the object runs itself.
    mRunnable = runnable != nullptr ? runnable : this;
    mImpl->SetPriority(priority);
    // Stored before Create, because the new thread may already have set RUNNING or even STOPPED by
    // the time Create returns, and a later store would overwrite that.
    mStatus.exchange(STATUS_WAITINGTOSTART);
    return mImpl->Create(mStackSize, &Thread::Entry, this);
}

void* Thread::Entry(void* argument)
{
    Thread* self = static_cast<Thread*>(argument);
    self->mImpl->OnStarted();
    self->mStatus.exchange(STATUS_RUNNING);

    detail::ThreadLocalBlock& block = detail::GetThreadLocalBlock();
    block.currentThread = self;
    block.generation = 0;
    // Read once and kept, so the thread is removed from the same manager it was added to.
    ThreadManager* manager = ThreadManager::GetInstance();
    if (manager != nullptr) {
        manager->AddThread(self);
        manager->RunStartHandlers();
    }
    Sleep(10);
    FormatString(self->mLabel, sizeof(self->mLabel), "thread%u", GetSequentialId());
    self->mImpl->SetPriority(self->mImpl->GetPriority());

    self->mRunnable->Run();

    // STOPPED means that Run has returned, not that the thread has ended: exit handlers and
    // removal from the manager still follow.
    self->mStatus.exchange(STATUS_STOPPED);
    if (manager != nullptr) {
        manager->RunExitHandlers();
        manager->RemoveThread(self);
    } else {
        ReleaseSequentialId();
    }
    block.currentThread = nullptr;
    return nullptr;
}

void Thread::Join()
{
    // Start refuses main and mirror objects, so they have no thread of their own to wait for, and
    // their destructor passes straight through here.
    if (mMirror || mImpl->IsMain()) {
        return;
    }
    debugger::ProfilerScope scope("zkf::Thread::Join", nullptr, detail::GetSyncCategories().thread);
    mImpl->Join();
}

void Thread::SetName(const char* name)
{
    mImpl->SetName(name);
}

const char* Thread::GetName() const
{
    return mImpl->GetName();
}

void Thread::Suspend()
{
    mImpl->Suspend();
}

bool Thread::IsSuspended() const
{
    return mImpl->IsSuspended();
}

void Thread::Resume()
{
    mImpl->Resume();
}

void Thread::SetAffinity(uint64_t mask)
{
    mImpl->SetAffinity(mask);
}

uint64_t Thread::GetAffinity() const
{
    return mImpl->GetAffinity();
}

void Thread::SetPriority(int32_t priority)
{
    mImpl->SetPriority(priority);
}

int32_t Thread::GetPriority() const
{
    return mImpl->GetPriority();
}

void* Thread::GetHandle() const
{
    return mImpl->GetHandle();
}

uint32_t Thread::GetSequentialId()
{
    detail::ThreadLocalBlock& block = detail::GetThreadLocalBlock();
    if (block.sequentialId != 0) {
        return block.sequentialId;
    }
    uint32_t used = detail::sUsedIds.load();
    for (;;) {
        if ((used & detail::kAllIds) == detail::kAllIds) {
            // The exchange lets one thread report the shortage; later failures stay quiet until an
            // id is released. The caller gets 0, which is never a valid id.
            const bool report = !detail::sExhaustionReported.exchange(true);
            ZKF_ASSERT_MSG(!report, "usedId != 0xFFFF: all %d sequential thread ids are in use", ZKF_MAX_THREADS);
            return 0;
        }
        // Takes the lowest free id: with used at binary 1011 the bit is 2 and the id 3. The check
        // above leaves at least one free bit, as __builtin_ctz is undefined for zero.
        const uint32_t bit = uint32_t(__builtin_ctz(~used));
        // On failure `used` receives the current value, so the next round tests for exhaustion
        // again before it picks a bit.
        if (detail::sUsedIds.compare_exchange_weak(used, used | (1u << bit))) {
            block.sequentialId = bit + 1;
            break;
        }
    }
    // From here on the thread holds an id, so its exit must be hooked.
    detail::ArmThreadExitHook();
    return block.sequentialId;
}

void Thread::ReleaseSequentialId()
{
    detail::ReleaseSequentialId(detail::GetThreadLocalBlock());
}

void Thread::Sleep(uint32_t ms)
{
    debugger::ProfilerScope scope("[zkf] Sleep", nullptr, detail::GetSyncCategories().thread);
    if (ms == 0) {
        posix::YieldThread();
        return;
    }
    posix::SleepMilliseconds(ms);
}

void Thread::Yield()
{
    posix::YieldThread();
}

bool Thread::IsMainThread()
{
    const ThreadManager* manager = ThreadManager::GetInstance();
    if (manager == nullptr) {
        return false;
    }
    // 0 means that no main thread is recorded, and it matches no caller.
    const uint32_t mainId = manager->mMainThreadId.load();
    return mainId != 0 && mainId == GetCurrentThreadId();
}

uint32_t Thread::GetCurrentThreadId()
{
    detail::ThreadLocalBlock& block = detail::GetThreadLocalBlock();
    // 0 marks an id not fetched yet; the system is asked once and the block answers afterwards.
    if (block.threadId == 0) {
        block.threadId = posix::GetSystemThreadId();
    }
    return block.threadId;
}

}  // namespace zkf
