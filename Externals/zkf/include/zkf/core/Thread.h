#pragma once

#include <atomic>
#include <cstdint>

// Number of sequential thread ids (1 to ZKF_MAX_THREADS) and of entries in
// the thread manager's tables.
#define ZKF_MAX_THREADS 16

namespace zkf {

class ThreadImpl;

// Anything a Thread can run.
class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void Run() = 0;
};

// A thread known to the framework: one it started, the main thread, or a
// mirror of a foreign thread (see ThreadManager).
class Thread : public Runnable {
public:
    enum Status : int32_t {
        STATUS_WAITINGTOSTART = 0,
        STATUS_RUNNING = 1,
        STATUS_STOPPED = 3,
    };

    struct MainThreadTag {};
    struct MirrorTag {};

    // A new thread, created stopped. Stack size 0 = the system default; any
    // other value is raised to at least 64 KB.
    explicit Thread(uint32_t stackSize = 0);
    // The object of the calling (main) thread; created running.
    explicit Thread(MainThreadTag);
    // The mirror of the calling foreign thread; created running.
    explicit Thread(MirrorTag);
    // Joins the thread.
    ~Thread() override;

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Does nothing: a thread class overrides it.
    void Run() override {}

    // Runs this object's Run on a new thread.
    bool Start(int32_t priority = 0);
    // Runs `runnable` on a new thread. False when no thread could be made.
    bool Start(Runnable* runnable, int32_t priority = 0);
    // Waits until the thread has ended; returns at once for the main-thread
    // object and for mirrors.
    void Join();

    int32_t GetStatus() const { return mStatus.load(); }
    bool IsMirror() const { return mMirror; }
    // "thread" followed by the sequential id, set when the thread starts.
    const char* GetLabel() const { return mLabel; }

    void SetName(const char* name);
    const char* GetName() const;
    void Suspend();
    bool IsSuspended() const;
    void Resume();
    void SetAffinity(uint64_t mask);
    uint64_t GetAffinity() const;
    void SetPriority(int32_t priority);
    int32_t GetPriority() const;
    // The thread's pthread_t cast to a pointer-sized value (pthread_t is an
    // unsigned long on this platform); null when no thread is attached (a new
    // thread before Start or after Join).
    void* GetHandle() const;
    ThreadImpl* GetImpl() const { return mImpl; }

    // The calling thread's sequential id (1 to ZKF_MAX_THREADS), assigned on
    // first request, lowest free first; 0 when all are in use (reported
    // once). Works on any thread, with or without a ThreadManager; a thread's
    // id is given back when it ends.
    static uint32_t GetSequentialId();
    static void ReleaseSequentialId();
    // Gives up the processor for `ms` milliseconds; 0 yields the time slice.
    static void Sleep(uint32_t ms);
    static void Yield();
    // True on the thread that ran ThreadManager::Init (false when none did).
    static bool IsMainThread();
    // The kernel id of the calling thread (never 0).
    static uint32_t GetCurrentThreadId();

private:
    friend class ThreadManager;
    static void* Entry(void* self);

    Runnable* mRunnable = nullptr;
    uint32_t mStackSize = 0;
    std::atomic<int32_t> mStatus{STATUS_STOPPED};
    bool mMirror = false;
    char mLabel[16] = "thread";
    ThreadImpl* mImpl = nullptr;
};

}  // namespace zkf
