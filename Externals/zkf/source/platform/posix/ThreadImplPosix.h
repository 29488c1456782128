#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "zkf/core/ThreadImpl.h"

namespace zkf {

// A Thread's pthread. The main-thread object and mirrors attach to the
// calling thread; other objects create theirs in Create.
class ThreadImplPosix : public ThreadImpl {
public:
    ThreadImplPosix(Thread* owner, bool isMain, bool attachCaller);

    void SetName(const char* name) override;
    void* GetHandle() const override;
    void SetAffinity(uint64_t mask) override;
    uint64_t GetAffinity() const override;
    bool Create(uint32_t stackSize, void* (*entry)(void*), void* arg) override;
    void Join() override;

    void OnStarted() override;

private:
    // pthread_t of the attached thread, 0 when none. Written by the creator
    // and, with the same value, by the thread itself when it starts, so that
    // the thread can read it before pthread_create has returned.
    std::atomic<uintptr_t> mHandle{0};
    // A created thread that has not been joined yet.
    bool mJoinable = false;
    // Serialises Create and Join (several joiners wait for one join).
    std::mutex mJoinLock;
};

}  // namespace zkf
