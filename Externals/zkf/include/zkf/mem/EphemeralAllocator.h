#pragma once

#include <cstddef>

namespace zkf {

struct EphemeralBlock;

// Memory for short-lived small objects that are often made on one thread and
// destroyed on another (tasks, their runnables, task-queue nodes, task-group
// records). Each thread carves allocations one after another out of a block
// of its own without a lock; every allocation holds a reference to its
// block, and a block goes back to the process-wide pool once its thread has
// moved on and its last allocation is freed.
//
// An instance is one carving state. Every thread has one (used by the static
// Alloc and Free); it gives its block back when the thread ends. Further
// instances are only useful to tests and tools that want a private cursor.
class EphemeralAllocator {
public:
    // Results are aligned to this, and each takes this much header room.
    static constexpr size_t kAlignment = 16;
    // The largest request carved from a block; larger ones go to the heap.
    static constexpr size_t kMaxBlockRequest = 1024 - 16 - kAlignment;

    constexpr EphemeralAllocator() = default;
    ~EphemeralAllocator();

    EphemeralAllocator(const EphemeralAllocator&) = delete;
    EphemeralAllocator& operator=(const EphemeralAllocator&) = delete;

    // At least `size` bytes aligned to kAlignment, from the calling thread's
    // state. Null only when the heap is exhausted or the size is absurd.
    static void* Alloc(size_t size);
    // Releases memory from Alloc or Allocate, on any thread. Null is ignored.
    static void Free(void* pointer);

    // The calling thread's state.
    static EphemeralAllocator& GetThreadState();

    // Alloc on this particular state.
    void* Allocate(size_t size);

    // Bytes of block space a request takes, header included.
    static constexpr size_t GetRoom(size_t size) { return (size + 2 * kAlignment - 1) & ~(kAlignment - 1); }

    // The block this state carves, null before the first allocation.
    EphemeralBlock* GetBlock() const { return mBlock; }

private:
    bool ChangeBlock();
    static void* AllocateFromHeap(size_t size);
    static void ReleaseBlock(EphemeralBlock* block);

    EphemeralBlock* mBlock = nullptr;
    unsigned char* mPosition = nullptr;
    unsigned char* mEnd = nullptr;
};

}  // namespace zkf
