#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace zkf {

class Thread;

// The platform part of a Thread. The base class stores names and priorities
// and reports what it cannot do; a platform subclass attaches an
// operating-system thread.
class ThreadImpl {
public:
    ThreadImpl(Thread* owner, bool isMain);
    virtual ~ThreadImpl() = default;

    ThreadImpl(const ThreadImpl&) = delete;
    ThreadImpl& operator=(const ThreadImpl&) = delete;

    virtual void SetName(const char* name);
    virtual void Step() {}
    virtual void* GetHandle() const { return nullptr; }
    virtual void Suspend();
    virtual bool IsSuspended() const { return false; }
    virtual void Resume();
    // Stored and reported only; the operating-system priority never changes.
    virtual void SetPriority(int32_t priority) { mPriority = priority; }
    virtual int32_t GetPriority() const { return mPriority; }
    virtual void SetAffinity(uint64_t) {}
    virtual uint64_t GetAffinity() const { return 0; }
    virtual int32_t GetSchedulingPolicy() const { return 5; }
    virtual void StepWith(int32_t) {}

    // Starts an operating-system thread running entry(arg); false when none
    // could be made. The base class cannot make threads.
    virtual bool Create(uint32_t /*stackSize*/, void* (* /*entry*/)(void*), void* /*arg*/) { return false; }
    // Waits until the created thread has ended, then holds neither handle
    // nor id. Nothing to do for an implementation without a created thread.
    virtual void Join() {}
    // Called on a created thread before it runs anything else.
    virtual void OnStarted() {}

    // The implementation of this platform. `isMain` and `attachCaller`
    // describe the main-thread object and mirrors, which attach to the
    // calling thread instead of creating one.
    static ThreadImpl* CreateForPlatform(Thread* owner, bool isMain, bool attachCaller);

    const char* GetName() const { return mName.c_str(); }
    Thread* GetOwner() const { return mOwner; }
    uint32_t GetThreadId() const { return mThreadId.load(); }
    bool IsMain() const { return mMain; }

    // "fifo", "roundrobin", "batch", "idle", "other", "unknown".
    static const char* GetSchedulingPolicyName(int32_t mode);

protected:
    Thread* mOwner;
    std::string mName;
    int32_t mPriority = 0;
    // Kernel id of the attached thread, 0 when none; read by other threads.
    std::atomic<uint32_t> mThreadId{0};
    bool mMain;
};

}  // namespace zkf
