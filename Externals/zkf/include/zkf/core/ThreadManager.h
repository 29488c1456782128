#pragma once

#include <atomic>
#include <cstdint>

#include "zkf/core/RecursiveMutex.h"
#include "zkf/core/SpinLock.h"
#include "zkf/core/Thread.h"

namespace zkf {

// Knows every thread that runs framework code: the main thread, the threads
// the framework started and a mirror of each foreign thread that asked for
// its current thread. Runs registered start and exit handlers on each of
// them. One instance per process (the framework globals own it).
class ThreadManager {
public:
    using StartFunction = void (*)(void* user);
    using ExitFunction = void (*)(void* user);
    // Releases the calling thread's extra GL context; set by the application
    // once it exists, null before.
    using ReleaseExtraContextHook = void (*)();

    ThreadManager();
    ~ThreadManager();

    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // The process's manager; null when none exists.
    static ThreadManager* GetInstance();

    // On the main thread: registers it, allocates the thread-local storage
    // and runs the start handlers.
    void Init();
    void Shutdown();

    // Returns the slot index, -1 when all slots are taken.
    int32_t AddStartExitHandlers(StartFunction start, ExitFunction exit, void* user);
    // Clears the slot; returns its user data.
    void* RemoveStartExitHandlers(int32_t id);

    void AddThread(Thread* thread);
    void RemoveThread(Thread* thread);

    // The calling thread's object; a foreign thread gets a mirror on its first
    // call, released when that thread ends.
    Thread* GetCurrentThread();
    Thread* GetMainThread() { return &mMainThread; }

    // all = 0 on this platform; framework = threads in the table.
    void GetThreadCounts(int32_t& all, int32_t& framework);
    int32_t GetMirrorThreadCount();

    void RunStartHandlers();
    void RunExitHandlers();

    static void SetReleaseExtraContextHook(ReleaseExtraContextHook hook);

private:
    struct StartExitHandlers {
        StartFunction start;
        ExitFunction exit;
        void* user;
    };

    friend class Thread;
    friend void ReleaseExitingThread(void* block);
    // Called on a foreign thread that ends while it has a mirror.
    void ReleaseMirror(Thread* mirror);
    // The exit functions of the used handler slots, last slot first.
    void RunExitHandlerSlots();
    uint32_t GetGeneration() const { return mGeneration; }

    RecursiveMutex mLock;
    // Read by Thread::IsMainThread on any thread.
    std::atomic<uint32_t> mMainThreadId{0};
    Thread mMainThread;
    Thread* mThreads[ZKF_MAX_THREADS] = {};
    int32_t mNumThreads = 0;
    Thread* mMirrorThreads[ZKF_MAX_THREADS] = {};
    int32_t mNumMirrorThreads = 0;
    // Mirrors ever made; names each new mirror.
    int32_t mMirrorsCreated = 0;
    SpinLock mHandlerLock;
    StartExitHandlers mStartExitHandlers[16] = {};
    // Distinguishes this manager's per-thread state from an earlier one's.
    uint32_t mGeneration;
};

}  // namespace zkf
