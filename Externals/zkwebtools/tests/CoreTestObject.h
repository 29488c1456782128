#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ManagedObject.h"

namespace zkwebtools::test {

// A connection- or request-shaped object: a reference count under its own
// lock, and a few counters that show what the core did with it.
class CoreTestObject : public ManagedObject {
public:
    // Destructions of every test object, process-wide.
    static std::atomic<int>& Destroyed()
    {
        static std::atomic<int> count{0};
        return count;
    }

    // Deletable once unreferenced and updated at least `updatesBeforeIdle` times.
    explicit CoreTestObject(int updatesBeforeIdle = 0, std::atomic<int>* updatesSeen = nullptr)
        : mUpdatesBeforeIdle(updatesBeforeIdle), mUpdatesSeen(updatesSeen)
    {
    }
    ~CoreTestObject() override { Destroyed().fetch_add(1); }

    bool CanBeDestroyed() override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCount == 0 && mUpdates >= mUpdatesBeforeIdle;
    }
    int32_t AddRef() override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return ++mCount;
    }
    int32_t Release() override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mCount = mCount > 0 ? mCount - 1 : 0;
        return mCount;
    }
    void Update(uint64_t /*elapsedMs*/) override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        ++mUpdates;
        if (mUpdatesSeen != nullptr) {
            mUpdatesSeen->fetch_add(1);
        }
    }
    bool IsRunning() override { return running.load(); }
    void Cancel() override { cancelled.fetch_add(1); }

    int32_t GetCount()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }

    std::atomic<bool> running{false};
    std::atomic<int> cancelled{0};

private:
    std::mutex mMutex;
    int32_t mCount = 0;
    int mUpdates = 0;
    const int mUpdatesBeforeIdle;
    std::atomic<int>* const mUpdatesSeen;
};

}  // namespace zkwebtools::test
