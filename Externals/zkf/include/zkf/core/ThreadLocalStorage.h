#pragma once

#include <cstdint>

namespace zkf {

// A framework thread-local variable: one value per thread of `size` bytes,
// made by the thread manager's start handlers (filled by the constructor
// function, else with the initial contents) and freed by its exit handlers,
// or when the thread ends without them (a foreign thread).
// Descriptors form a process-wide list; they are meant to be objects with
// static storage duration, constructed before ThreadManager::Init.
class ThreadLocalStorage {
public:
    using Constructor = void (*)(void* value);
    using Destructor = void (*)(void* value);

    ThreadLocalStorage(uint32_t size, const void* initial, Constructor constructor = nullptr,
                       Destructor destructor = nullptr);
    ~ThreadLocalStorage();

    ThreadLocalStorage(const ThreadLocalStorage&) = delete;
    ThreadLocalStorage& operator=(const ThreadLocalStorage&) = delete;

    // The calling thread's value; null before its start handlers ran or
    // while the index is not allocated.
    void* Get() const;

    // Used by the thread manager.
    static ThreadLocalStorage* GetFirst();
    ThreadLocalStorage* GetNext() const { return mNext; }
    bool AllocIndex();
    void FreeIndex();
    void CreateValue();
    void DestroyValue();

private:
    static void ReleaseOrphan(void* value);
    void Release(void* value);

    ThreadLocalStorage* mNext = nullptr;
    uint32_t mIndex = 0;
    bool mAllocated = false;
    uint32_t mSize;
    const void* mInitial;
    Constructor mConstructor;
    Destructor mDestructor;
};

}  // namespace zkf
