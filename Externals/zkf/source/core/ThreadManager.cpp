/*
 * Keeps the table of threads, makes a mirror object for a thread it does not know when that thread
 * first calls GetCurrentThread, and runs the registered start and exit handlers. Init enters the
 * main thread, allocates the thread-local keys and runs the start handlers; Shutdown undoes this
 * in reverse. Each thread caches its Thread pointer with the generation of the manager that owns
 * it, so that a pointer left by an earlier manager is not used. When a foreign thread ends, its
 * exit hook leads to ReleaseMirror.
 */
#include "zkf/core/ThreadManager.h"

#include "core/ThreadLocalBlock.h"
#include "zkf/core/Assert.h"
#include "zkf/core/StringUtils.h"
#include "zkf/core/ThreadLocalStorage.h"

namespace zkf {

namespace {

std::atomic<ThreadManager*> sThreadManager{nullptr};
// Held while the manager is created or destroyed and while an ending thread
// releases its mirror, so that the two never overlap. Taken before mLock.
constinit SpinLock sInstanceLock;
// Incremented before use, so the first manager gets 1 and 0 stays free for threads that own
// themselves.
std::atomic<uint32_t> sGenerations{0};
std::atomic<ThreadManager::ReleaseExtraContextHook> sReleaseExtraContext{nullptr};

}  // namespace

void ReleaseExitingThread(void* value)
{
    detail::ThreadLocalBlock& block = *static_cast<detail::ThreadLocalBlock*>(value);
    block.exitHookArmed = false;
    Thread* current = block.currentThread;
    if (current != nullptr && current->IsMirror()) {
        // Taken for mirrors only. The destructor holds this lock while it joins the started
        // threads, so a started thread waiting for it here would never finish.
        SpinLock::ScopedLock guard(sInstanceLock);
        ThreadManager* manager = sThreadManager.load();
        // A mirror of an earlier manager is gone already.
        if (manager != nullptr && manager->GetGeneration() == block.generation) {
            manager->ReleaseMirror(current);
        }
    }
    block.currentThread = nullptr;
    detail::ReleaseSequentialId(block);
}

ThreadManager::ThreadManager() : mMainThread(Thread::MainThreadTag{}), mGeneration(++sGenerations)
{
    SpinLock::ScopedLock guard(sInstanceLock);
    ZKF_ASSERT_MSG(sThreadManager.load() == nullptr, "sThis == 0");
    sThreadManager.store(this);
}

ThreadManager::~ThreadManager()
{
    SpinLock::ScopedLock guard(sInstanceLock);
    // Withdrawn before anything is torn down: a foreign thread waiting for the instance lock then
    // finds no manager of its generation and leaves its mirror to the destructor.
    if (sThreadManager.load() == this) {
        sThreadManager.store(nullptr);
    }

    // Joined without the lock: each ending thread takes it to leave the table.
    Thread* toJoin[ZKF_MAX_THREADS];
    int32_t count = 0;
    {
        // The pointers are copied because RemoveThread reorders the live table as threads end. The
        // main thread and the mirrors are left out, since the framework did not start them and
        // cannot join them.
        RecursiveMutex::ScopedLock lock(mLock);
        for (int32_t i = 0; i < mNumThreads; ++i) {
            if (mThreads[i] != &mMainThread && !mThreads[i]->IsMirror()) {
                toJoin[count++] = mThreads[i];
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        toJoin[i]->Join();
    }

    RecursiveMutex::ScopedLock lock(mLock);
    for (int32_t i = 0; i < mNumMirrorThreads; ++i) {
        delete mMirrorThreads[i];
        mMirrorThreads[i] = nullptr;
    }
    mNumMirrorThreads = 0;
    for (int32_t i = 0; i < mNumThreads; ++i) {
        mThreads[i] = nullptr;
    }
    mNumThreads = 0;

    detail::ThreadLocalBlock& block = detail::GetThreadLocalBlock();
    // Only the calling thread's block can be reached from here. Other threads keep their old
    // pointer, which the generation check in GetCurrentThread rejects.
    if (block.generation == mGeneration) {
        block.currentThread = nullptr;
        block.generation = 0;
    }
}

ThreadManager* ThreadManager::GetInstance()
{
    return sThreadManager.load();
}

// Has to run on the thread that is to be the main one. AddThread leaves the main thread's block
// alone, so it is filled in here, and the keys must exist before RunStartHandlers creates values
// through them.
void ThreadManager::Init()
{
    AddThread(&mMainThread);
    mMainThreadId.store(Thread::GetCurrentThreadId());
    for (ThreadLocalStorage* tls = ThreadLocalStorage::GetFirst(); tls != nullptr; tls = tls->GetNext()) {
        tls->AllocIndex();
    }
    detail::ThreadLocalBlock& block = detail::GetThreadLocalBlock();
    block.currentThread = &mMainThread;
    block.generation = mGeneration;
    RunStartHandlers();
}

void ThreadManager::Shutdown()
{
    // Comes before the keys are freed, because it destroys this thread's values through them.
    RunExitHandlers();
    for (ThreadLocalStorage* tls = ThreadLocalStorage::GetFirst(); tls != nullptr; tls = tls->GetNext()) {
        tls->FreeIndex();
    }
    mMainThreadId.store(0);
}

// Returns the slot index, which is the id for RemoveStartExitHandlers, or -1 when the table is
// full. A null start marks a free slot, so a pair needs a start function to keep its place.
int32_t ThreadManager::AddStartExitHandlers(StartFunction start, ExitFunction exit, void* user)
{
    SpinLock::ScopedLock guard(mHandlerLock);
    for (int32_t i = 0; i < int32_t(ZKF_ASIZEOF(mStartExitHandlers)); ++i) {
        if (mStartExitHandlers[i].start == nullptr) {
            mStartExitHandlers[i] = {start, exit, user};
            return i;
        }
    }
    return -1;
}

// Returns the user pointer given at registration, or null for a bad id. A run that has already
// copied the table can still call the removed handler, so its user data must outlive that run.
void* ThreadManager::RemoveStartExitHandlers(int32_t id)
{
    const bool valid = id >= 0 && id < int32_t(ZKF_ASIZEOF(mStartExitHandlers));
    ZKF_ASSERT_MSG(valid, "id >= 0 && id < ZKF_ASIZEOF(mStartExitHandlers)");
    if (!valid) {
        return nullptr;
    }
    SpinLock::ScopedLock guard(mHandlerLock);
    void* user = mStartExitHandlers[id].user;
    mStartExitHandlers[id] = {};
    return user;
}

// Must be called on the thread being added, since it fills in the caller's own block. When the
// table is full the thread goes unlisted but still becomes the current one.
void ThreadManager::AddThread(Thread* thread)
{
    {
        RecursiveMutex::ScopedLock lock(mLock);
        const bool room = mNumThreads >= 0 && mNumThreads < int32_t(ZKF_ASIZEOF(mThreads));
        ZKF_ASSERT_MSG(room, "mNumThreads >= 0 && mNumThreads < ZKF_ASIZEOF(mThreads)");
        if (room) {
            mThreads[mNumThreads++] = thread;
        }
    }
    if (thread != &mMainThread) {
        detail::ThreadLocalBlock& block = detail::GetThreadLocalBlock();
        block.currentThread = thread;
        block.generation = thread->IsMirror() ? mGeneration : 0;
    }
}

void ThreadManager::RemoveThread(Thread* thread)
{
    RecursiveMutex::ScopedLock lock(mLock);
    for (int32_t i = 0; i < mNumThreads; ++i) {
        if (mThreads[i] == thread) {
            // The last entry fills the gap, so order is not kept. Removing index 1 of 4 moves
            // entry 3 to index 1, clears slot 3 and leaves a count of 3.
            mThreads[i] = mThreads[--mNumThreads];
            mThreads[mNumThreads] = nullptr;
            return;
        }
    }
}

Thread* ThreadManager::GetCurrentThread()
{
    detail::ThreadLocalBlock& block = detail::GetThreadLocalBlock();
    // Generation 0 means a started thread, and a match means the main thread or a mirror of this
    // manager. Any other value is stale, and the thread gets a new mirror.
    if (block.currentThread != nullptr && (block.generation == 0 || block.generation == mGeneration)) {
        return block.currentThread;
    }

    Thread* mirror = new Thread(Thread::MirrorTag{});
    {
        // Stays held across AddThread, which locks it again, and across the start handlers, so the
        // mutex has to be recursive.
        RecursiveMutex::ScopedLock lock(mLock);
        // Numbered by a count that never goes down, so that the names of
        // living mirrors stay distinct after others have ended.
        char name[64];
        FormatString(name, sizeof(name), "[zkf] mirror thread %d", mMirrorsCreated++);
        mirror->SetName(name);
        // Sets the thread's block before the start handlers run, so that a handler asking for the
        // current thread gets this mirror instead of making another.
        AddThread(mirror);
        const bool room = mNumMirrorThreads >= 0 && mNumMirrorThreads < int32_t(ZKF_ASIZEOF(mMirrorThreads));
        ZKF_ASSERT_MSG(room, "mNumMirrorThreads >= 0 && mNumMirrorThreads < ZKF_ASIZEOF(mMirrorThreads)");
        if (room) {
            mMirrorThreads[mNumMirrorThreads++] = mirror;
        }
        RunStartHandlers();
    }
    block.currentThread = mirror;
    block.generation = mGeneration;
    detail::ArmThreadExitHook();
    return mirror;
}

// Runs on the ending thread, because the exit handlers and DestroyValue act on the caller's own
// state. ReleaseExitingThread holds sInstanceLock around it, so the manager cannot go away
// meanwhile.
void ThreadManager::ReleaseMirror(Thread* mirror)
{
    // The mirror ran the start handlers when it was made, so the exit handlers
    // undo them now; otherwise per-thread state that the handlers own (the
    // engine's scratch heap, say) would outlive every foreign thread.
    RunExitHandlerSlots();
    // The ending thread's values of the thread-local variables go with it.
    for (ThreadLocalStorage* tls = ThreadLocalStorage::GetFirst(); tls != nullptr; tls = tls->GetNext()) {
        tls->DestroyValue();
    }
    RemoveThread(mirror);
    RecursiveMutex::ScopedLock lock(mLock);
    for (int32_t i = 0; i < mNumMirrorThreads; ++i) {
        if (mMirrorThreads[i] == mirror) {
            mMirrorThreads[i] = mMirrorThreads[--mNumMirrorThreads];
            mMirrorThreads[mNumMirrorThreads] = nullptr;
            break;
        }
    }
    delete mirror;
}

void ThreadManager::GetThreadCounts(int32_t& all, int32_t& framework)
{
    RecursiveMutex::ScopedLock lock(mLock);
    all = 0;
    // The size of the whole table, so the main thread and the mirrors are counted too.
    framework = mNumThreads;
}

int32_t ThreadManager::GetMirrorThreadCount()
{
    RecursiveMutex::ScopedLock lock(mLock);
    return mNumMirrorThreads;
}

void ThreadManager::RunStartHandlers()
{
    // Values come first, so that the start handlers can already use them.
    for (ThreadLocalStorage* tls = ThreadLocalStorage::GetFirst(); tls != nullptr; tls = tls->GetNext()) {
        tls->CreateValue();
    }
    // A copy, so that no handler runs under the lock and slots may change meanwhile.
    StartExitHandlers handlers[ZKF_ASIZEOF(mStartExitHandlers)];
    {
        SpinLock::ScopedLock guard(mHandlerLock);
        for (size_t i = 0; i < ZKF_ASIZEOF(handlers); ++i) {
            handlers[i] = mStartExitHandlers[i];
        }
    }
    for (const StartExitHandlers& slot : handlers) {
        if (slot.start != nullptr) {
            slot.start(slot.user);
        }
    }
}

// The values go last, so that the exit handlers and the hook can still read them. ReleaseMirror
// does not use this method; there the sequential id is given back by ReleaseExitingThread.
void ThreadManager::RunExitHandlers()
{
    RunExitHandlerSlots();
    if (ReleaseExtraContextHook hook = sReleaseExtraContext.load()) {
        hook();
    }
    Thread::ReleaseSequentialId();
    for (ThreadLocalStorage* tls = ThreadLocalStorage::GetFirst(); tls != nullptr; tls = tls->GetNext()) {
        tls->DestroyValue();
    }
}

void ThreadManager::RunExitHandlerSlots()
{
    StartExitHandlers handlers[ZKF_ASIZEOF(mStartExitHandlers)];
    {
        SpinLock::ScopedLock guard(mHandlerLock);
        for (size_t i = 0; i < ZKF_ASIZEOF(handlers); ++i) {
            handlers[i] = mStartExitHandlers[i];
        }
    }
    // Backwards, so that slots started as 0, 1, 2 exit as 2, 1, 0 and a handler can still rely on
    // those in lower slots.
    for (int32_t i = int32_t(ZKF_ASIZEOF(handlers)) - 1; i >= 0; --i) {
        if (handlers[i].start != nullptr && handlers[i].exit != nullptr) {
            handlers[i].exit(handlers[i].user);
        }
    }
}

void ThreadManager::SetReleaseExtraContextHook(ReleaseExtraContextHook hook)
{
    sReleaseExtraContext.store(hook);
}

}  // namespace zkf
