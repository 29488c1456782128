#include "threads/AllocationHook.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace zkwebtools::test {

namespace {

// Constant-initialised, so it is safe to read in any allocation, even one
// made while a thread starts or ends.
thread_local AllocationHook* tArmed = nullptr;

}  // namespace

AllocationHook::AllocationHook(std::size_t minimumSize, std::function<void()> action)
    : mMinimumSize(minimumSize), mAction(std::move(action))
{
    tArmed = this;
}

AllocationHook::~AllocationHook()
{
    if (tArmed == this) {
        tArmed = nullptr;
    }
}

void AllocationHook::OnAllocation(std::size_t size)
{
    AllocationHook* hook = tArmed;
    if (hook == nullptr || size < hook->mMinimumSize) {
        return;
    }
    // Disarmed first: the action allocates too.
    tArmed = nullptr;
    hook->mHasRun = true;
    hook->mAction();
}

}  // namespace zkwebtools::test

// The program's allocation functions, as the standard library's but for the
// hook. Every unaligned form is replaced, so that what one of them allocates
// another frees (a sanitizer's own forms would not take the C heap's blocks);
// the aligned forms keep their defaults, which pair among themselves. Kept
// out of line: where a unity build puts them beside a caller, GCC would pair
// the inlined free with operator new and warn of a mismatch.
namespace {

void* Allocate(std::size_t size) noexcept
{
    zkwebtools::test::AllocationHook::OnAllocation(size);
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size)
{
    void* block = Allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}

[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return Allocate(size);
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return Allocate(size);
}

[[gnu::noinline]] void operator delete(void* block) noexcept
{
    std::free(block);
}

[[gnu::noinline]] void operator delete[](void* block) noexcept
{
    std::free(block);
}

[[gnu::noinline]] void operator delete(void* block, std::size_t /*size*/) noexcept
{
    std::free(block);
}

[[gnu::noinline]] void operator delete[](void* block, std::size_t /*size*/) noexcept
{
    std::free(block);
}

[[gnu::noinline]] void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept
{
    std::free(block);
}

[[gnu::noinline]] void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept
{
    std::free(block);
}
