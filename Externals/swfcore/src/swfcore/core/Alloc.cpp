#include "swfcore/core/Alloc.h"

#include <cstring>

#include "swfcore/core/Log.h"
#include "swfcore/core/UnitHeap.h"
#include "zkf/mem/MemoryImpl.h"

namespace swfcore {

namespace {

struct HeapRow {
    int32_t unitSize;
    int32_t unitsPerBlock;
};

// Each block holds 8 KB or more; the 4-byte units are the player's most
// frequent records, hence their larger blocks.
constexpr HeapRow kHeapRows[] = {{4, 2048}, {8, 1024}, {12, 1024}, {16, 1024}, {20, 1024}, {24, 1024}, {32, 1024}};
constexpr int32_t kHeapCount = int32_t(sizeof kHeapRows / sizeof kHeapRows[0]);
constexpr size_t kLargestUnit = 32;

UnitHeap sHeaps[kHeapCount];
bool sInitialised = false;

struct HeapChoice {
    int8_t heap[kLargestUnit + 1];
};

// For each request size 0 to 32, the heap whose unit size is the first one
// not smaller: one load on every allocation and release.
constexpr HeapChoice kHeapChoice = [] {
    HeapChoice choice{};
    for (size_t size = 0; size <= kLargestUnit; ++size) {
        int32_t index = 0;
        while (size_t(kHeapRows[index].unitSize) < size) {
            ++index;
        }
        choice.heap[size] = int8_t(index);
    }
    return choice;
}();

// The heap of a request of `size` bytes, or -1 above 32 bytes.
int32_t heapIndexFor(size_t size)
{
    return size <= kLargestUnit ? kHeapChoice.heap[size] : -1;
}

void* allocFromApplication(size_t size)
{
    return MemoryImpl::AllocWithFlags(size, 0);
}

}  // namespace

void init_unit_heaps()
{
    if (sInitialised) {
        return;
    }
    for (const HeapRow& row : kHeapRows) {
        sHeaps[heapIndexFor(size_t(row.unitSize))].init(row.unitSize, row.unitsPerBlock);
    }
    sInitialised = true;
}

void close_unit_heaps()
{
    if (!sInitialised) {
        return;
    }
    for (UnitHeap& heap : sHeaps) {
        const int32_t used = heap.usedBytes();
        if (used > 0) {
            log_message("warning: heap size=%d still has %d bytes used\n", int(heap.unitSize), int(used));
        }
        heap.destroy();
    }
    sInitialised = false;
}

bool unit_heaps_initialised()
{
    return sInitialised;
}

UnitHeap* get_unit_heap(int32_t index)
{
    if (!sInitialised || index < 0 || index >= kHeapCount) {
        return nullptr;
    }
    return &sHeaps[index];
}

void* swf_malloc(size_t size, int /*unused*/)
{
    const int32_t index = heapIndexFor(size);
    if (!sInitialised || index < 0) {
        return allocFromApplication(size);
    }
    void* unit = sHeaps[index].allocate(int32_t(size));
    return unit != nullptr ? unit : allocFromApplication(size);
}

void* swf_new(size_t size)
{
    return swf_malloc(size, 0);
}

void swf_free(void* p, size_t size)
{
    // Every empty array frees its null block: no heap is asked.
    if (p == nullptr) {
        return;
    }
    if (!sInitialised) {
        MemoryImpl::Free(p);
        return;
    }
    if (size == 0) {
        for (UnitHeap& heap : sHeaps) {
            if (heap.free(p)) {
                return;
            }
        }
        MemoryImpl::Free(p);
        return;
    }
    const int32_t index = heapIndexFor(size);
    if (index < 0 || !sHeaps[index].free(p)) {
        MemoryImpl::Free(p);
    }
}

void* swf_realloc(void* p, size_t newSize, size_t oldSize, int unused)
{
    const int32_t index = heapIndexFor(newSize);
    if (sInitialised && index >= 0 && index == heapIndexFor(oldSize) && sHeaps[index].owns(p)) {
        return p;
    }
    void* block = swf_malloc(newSize, unused);
    if (block == nullptr) {
        // Out of memory: the old block still holds the data.
        return nullptr;
    }
    if (p != nullptr) {
        memcpy(block, p, oldSize < newSize ? oldSize : newSize);
    }
    swf_free(p, oldSize);
    return block;
}

void free_block(void* p)
{
    if (p == nullptr) {
        return;
    }
    swf_free(p, 0);
}

}  // namespace swfcore
