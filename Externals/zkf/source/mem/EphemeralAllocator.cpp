#include "zkf/mem/EphemeralAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "zkf/core/Assert.h"
#include "zkf/mem/EphemeralAllocation.h"
#include "zkf/mem/EphemeralBlock.h"
#include "zkf/mem/EphemeralBlockPool.h"

namespace zkf {

namespace {

static_assert(EphemeralBlockPool::kBlockSize - sizeof(EphemeralBlock) - sizeof(EphemeralAllocation) ==
                  EphemeralAllocator::kMaxBlockRequest,
              "the largest carved request fills a fresh block exactly");
static_assert(sizeof(EphemeralAllocation) == EphemeralAllocator::kAlignment, "the header keeps results aligned");

// Every thread's carving state; it gives its block back when the thread ends.
thread_local EphemeralAllocator tState;

}  // namespace

EphemeralAllocator::~EphemeralAllocator()
{
    if (mBlock != nullptr) {
        ReleaseBlock(mBlock);
        mBlock = nullptr;
        mPosition = nullptr;
        mEnd = nullptr;
    }
}

EphemeralAllocator& EphemeralAllocator::GetThreadState()
{
    return tState;
}

void* EphemeralAllocator::Alloc(size_t size)
{
    return tState.Allocate(size);
}

void* EphemeralAllocator::Allocate(size_t size)
{
    if (size > kMaxBlockRequest) {
        return AllocateFromHeap(size);
    }
    const size_t room = GetRoom(size);
    if (mBlock == nullptr || room > static_cast<size_t>(mEnd - mPosition)) {
        if (!ChangeBlock()) {
            return nullptr;
        }
    }
    EphemeralAllocation* header = reinterpret_cast<EphemeralAllocation*>(mPosition);
    header->mKind = EphemeralAllocation::KIND_BLOCK;
    header->mBlock = mBlock;
    // This state already holds a reference, so the count cannot be 0 here.
    mBlock->mReferenceCount.fetch_add(1, std::memory_order_relaxed);
    mPosition += room;
    return header + 1;
}

bool EphemeralAllocator::ChangeBlock()
{
    if (mBlock != nullptr) {
        ReleaseBlock(mBlock);
        mBlock = nullptr;
        mPosition = nullptr;
        mEnd = nullptr;
    }
    EphemeralBlock* block = EphemeralBlockPool::GetInstance().Take();
    if (block == nullptr) {
        ZKF_ASSERT_MSG(false, "EphemeralAllocator: no memory for a new block");
        return false;
    }
    block->mReferenceCount.store(1, std::memory_order_relaxed);
    mBlock = block;
    mPosition = block->GetBegin();
    mEnd = block->GetEnd();
    return true;
}

void* EphemeralAllocator::AllocateFromHeap(size_t size)
{
    // Requests that do not fit a block get a heap allocation of their own,
    // marked so that Free knows where it came from.
    if (size > SIZE_MAX / 2) {
        ZKF_ASSERT_MSG(false, "EphemeralAllocator: request of %zu bytes refused", size);
        return nullptr;
    }
    const size_t total = GetRoom(size);
    void* memory = std::aligned_alloc(kAlignment, total);
    if (memory == nullptr) {
        return nullptr;
    }
    EphemeralAllocation* header = static_cast<EphemeralAllocation*>(memory);
    header->mKind = EphemeralAllocation::KIND_HEAP;
    header->mBlock = nullptr;
    return header + 1;
}

void EphemeralAllocator::Free(void* pointer)
{
    if (pointer == nullptr) {
        return;
    }
    EphemeralAllocation* header = static_cast<EphemeralAllocation*>(pointer) - 1;
    switch (header->mKind) {
    case EphemeralAllocation::KIND_BLOCK: {
        EphemeralBlock* block = header->mBlock;
        header->mKind = EphemeralAllocation::KIND_FREED;
        header->mBlock = nullptr;
        ReleaseBlock(block);
        return;
    }
    case EphemeralAllocation::KIND_HEAP:
        header->mKind = EphemeralAllocation::KIND_FREED;
        std::free(header);
        return;
    default:
        ZKF_ASSERT_MSG(false, "EphemeralAllocator::Free: 0x%llx is not a live ephemeral allocation",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
        return;
    }
}

void EphemeralAllocator::ReleaseBlock(EphemeralBlock* block)
{
    // acq_rel: whoever drops the last reference sees every write made into
    // the block by the other holders before the block is pooled and reused.
    if (block->mReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        EphemeralBlockPool::GetInstance().Return(block);
    }
}

}  // namespace zkf
