#pragma once

#include <cstddef>
#include <functional>

namespace zkwebtools::test {

// While it lives, runs `action` once, inside the first allocation of at least
// `minimumSize` bytes that its thread makes, before that allocation is made.
// A test uses it to stop a library call at the moment it allocates, and so to
// land another call exactly between two of its steps, every run, where a
// second thread would land there only sometimes. One per thread at a time.
class AllocationHook {
public:
    AllocationHook(std::size_t minimumSize, std::function<void()> action);
    ~AllocationHook();

    AllocationHook(const AllocationHook&) = delete;
    AllocationHook& operator=(const AllocationHook&) = delete;

    bool HasRun() const { return mHasRun; }

    // Called by the program's allocation function: runs the armed hook of
    // this thread when `size` reaches its minimum.
    static void OnAllocation(std::size_t size);

private:
    std::size_t mMinimumSize;
    std::function<void()> mAction;
    bool mHasRun = false;
};

}  // namespace zkwebtools::test
