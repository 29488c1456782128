#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zkwebtools {

// A flag one thread raises and another waits for, with a time limit. A raise
// while nobody waits is kept for the next wait, so none is lost. Its lock is
// the last one taken anywhere and is held only around the flag, so raising
// is safe under any other lock of the library.
class Wakeup {
public:
    void Raise()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mRaised = true;
        }
        mCondition.notify_all();
    }

    // True when raised (the flag is then lowered), false after `milliseconds`.
    bool Wait(uint32_t milliseconds)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const bool raised =
            mCondition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mRaised; });
        mRaised = false;
        return raised;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mRaised = false;
};

}  // namespace zkwebtools
