#pragma once

#include <atomic>
#include <cstdint>

#include "zkwebtools/NonCopyable.h"

namespace zkwebtools {

namespace platform {
struct ThreadHandle;
}

// A thread object: Init, Start with a priority code, Join, Release. Its state
// is 1 (ready or finished), 2 (running) or 3 (failed); the starting thread
// and the thread itself write it, so it is atomic (written with release,
// read with acquire) and a joiner never misses the end.
class Thread : public NonCopyable {
public:
    using Entry = void (*)(void* argument1, void* argument2);

    enum State : int32_t { kReady = 1, kRunning = 2, kFailed = 3 };

    // Priority codes; any other value gives normal priority.
    enum Priority : uint32_t { kHighest = 0, kAboveNormal = 1, kUnchanged = 2, kBelowNormal = 3, kLowest = 4 };

    Thread() = default;
    // Releases (and so joins) the thread.
    ~Thread() override;

    // Copies the name (kept with the object only, not given to the system) and
    // prepares the handle: state 1, or 3 when the handle cannot be made. An
    // object initialised before is joined first and keeps its handle.
    void Init(Entry entry, void* argument1, void* argument2, const char* name);
    // Runs entry(argument1, argument2) on a new thread (state 2, back to 1 when
    // it returns). A thread the system refuses is logged at level 2 and ends
    // in state 3. Nothing happens without a handle or while running.
    void Start(uint32_t priority);
    int32_t GetState() const { return mState.load(std::memory_order_acquire); }
    // Waits while the thread runs; at once for a finished, failed or never
    // started thread. Called by one owner at a time.
    void Join();
    // Join, then frees the handle and the name.
    void Release();

    const char* GetName() const { return mName; }

    // Tests: while set, every start asks the hook, and a non-zero answer is
    // taken as the system's refusal with that error number.
    using StartHook = int (*)();
    static void SetStartHook(StartHook hook);

private:
    static void ThreadEntry(void* thread);
    void FreeName();

    Entry mEntry = nullptr;
    void* mArgument1 = nullptr;
    void* mArgument2 = nullptr;
    // The copy of the name: in mShortName when it fits, else on the heap.
    char* mName = nullptr;
    char mShortName[32] = {};
    std::atomic<int32_t> mState{kReady};
    platform::ThreadHandle* mHandle = nullptr;
};

}  // namespace zkwebtools
