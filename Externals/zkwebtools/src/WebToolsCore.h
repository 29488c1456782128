#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ManagedObject.h"
#include "RefCounted.h"
#include "TaskGroup.h"
#include "Wakeup.h"
#include "zkwebtools/CreationSettings.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/Thread.h"

namespace zkwebtools {

class Handle;

// The library core behind a manager: owns the connections and requests made
// through it, the task groups that run their transfers and the core thread
// that drives its update. Counted into the process's libcurl and OpenSSL
// start-up for its lifetime.
class WebToolsCore : public RefCounted {
public:
    static constexpr const char* kDefaultTaskGroupName = "ZkWebTools Default TaskGroup";
    static constexpr const char* kThreadName = "ZkWebToolsThread";

    enum ObjectKind { kConnection, kRequest };

    WebToolsCore();
    // The thread updates every threadSleepMs and, besides, as soon as a
    // transfer is queued or a worker comes free, so a hand-off never waits
    // for the period.
    // A core still initialised cancels, waits up to 500 ms and shuts down.
    ~WebToolsCore() override;
    WebToolsCore(const WebToolsCore&) = delete;
    WebToolsCore& operator=(const WebToolsCore&) = delete;

    bool CanBeDestroyed() override;
    int32_t AddRef() override;
    int32_t Release() override;

    int32_t Init(const CreationSettings& settings);
    // Never waits for the core mutex: a busy core skips the update (0).
    int32_t Update();
    // Waits until the core can be destroyed or `milliseconds` passed, updating
    // the core itself when it has no thread.
    int32_t WaitIdle(uint32_t milliseconds);
    // Refuses every later creation and cancels running transfers.
    int32_t CancelAll();
    // Stops the groups and the thread and lets go of every object; objects
    // still referenced by handles become unreachable and are kept until exit.
    void Shutdown();
    // Stops the thread and the groups of a core whose initialisation failed.
    void Abandon();
    int32_t CreateTaskGroup(const std::string& name, const TaskGroupSettings& settings);
    // Null when no group has the name.
    TaskGroup* FindTaskGroup(const std::string& name);
    TaskGroup& GetStreamingGroup() { return mStreamingGroup; }

    // Gives `object` a handle identifier, stores it and sets `handle` to its
    // first reference; `handle` stays invalid when the core is not initialised,
    // is closing, or the table is full.
    bool CreateObject(ObjectKind kind, std::unique_ptr<ManagedObject> object, Handle* handle);
    size_t GetObjectCount(ObjectKind kind);

    bool IsInitialized() const { return mInitialized.load(std::memory_order_acquire); }
    const std::string& GetUserAgent() const { return mUserAgent; }
    const CreationSettings& GetSettings() const { return mSettings; }
    int32_t GetRefCount();
    Mutex& GetMutex() { return mMutex; }
    bool HasThread() const { return mThread != nullptr; }

    // The millisecond clock of the elapsed-time rules (the library's by default).
    using Clock = uint64_t (*)();
    void SetClock(Clock clock) { mClock.store(clock); }
    // Elapsed time counted by the last update.
    uint64_t GetLastElapsedMs() const { return mLastElapsedMs.load(); }

private:
    using ObjectMap = std::map<ManagedObject*, std::unique_ptr<ManagedObject>>;

    static void ThreadLoop(void* core, void* unused);
    void StopThread();
    void StopGroups();
    void ReleaseObjects(ObjectMap& objects);
    static void CollectDestroyable(ObjectMap& objects);
    ObjectMap& MapOf(ObjectKind kind) { return kind == kConnection ? mConnections : mRequests; }

    int32_t mRefCount = 0;
    // Wakes the core's thread between its periods: a transfer was queued or
    // a worker came free. Declared before the groups, which raise it.
    Wakeup mWakeup;
    std::map<std::string, std::unique_ptr<TaskGroup>> mTaskGroups;
    TaskGroup mStreamingGroup;
    ObjectMap mConnections;
    ObjectMap mRequests;
    CreationSettings mSettings;
    std::string mUserAgent;
    Mutex mMutex;
    std::unique_ptr<Thread> mThread;
    std::atomic<bool> mThreadRunning{false};
    // The last update found the core mutex busy and did nothing.
    std::atomic<bool> mUpdateSkipped{false};
    bool mClosing = false;
    std::atomic<bool> mInitialized{false};
    std::atomic<uint64_t> mLastUpdateMs{0};
    std::atomic<uint64_t> mLastElapsedMs{0};
    std::atomic<Clock> mClock;
    bool mCurlCounted;
    bool mOpenSslCounted;
};

}  // namespace zkwebtools
