#pragma once

namespace zktest::tessel {

// Makes the engine's shared-string heap for the life of the object when no
// heap exists yet, and destroys it again at the end only when it made it, so
// that a test inside a running device leaves the device's heap alone.
class SharedStringHeapScope {
public:
    SharedStringHeapScope();
    ~SharedStringHeapScope();
    SharedStringHeapScope(const SharedStringHeapScope&) = delete;
    SharedStringHeapScope& operator=(const SharedStringHeapScope&) = delete;

    bool OwnsHeap() const { return mOwnsHeap; }

private:
    bool mOwnsHeap = false;
};

}  // namespace zktest::tessel
