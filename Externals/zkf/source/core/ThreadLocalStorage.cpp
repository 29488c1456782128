/*
 * Gives each descriptor one heap value per thread, reached through a POSIX thread key. Descriptors
 * link themselves into a global list when constructed, so a caller can walk them from GetFirst to
 * allocate keys and to create or destroy the calling thread's values. AllocIndex has to come
 * first: without a key CreateValue makes nothing and Get returns null. A value is freed by
 * DestroyValue or, if it is still set when its thread ends, by the key's destructor.
 */
#include "zkf/core/ThreadLocalStorage.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/posix/ThreadCalls.h"
#include "zkf/core/Assert.h"
#include "zkf/core/SpinLock.h"

namespace zkf {

namespace {

ThreadLocalStorage* sFirst = nullptr;
// Guards the list's links while descriptors come and go.
constinit SpinLock sListLock;

// Each value is preceded by a header naming its descriptor, so that the key's
// destructor can release the value of a thread that ends without running the
// exit handlers (a foreign thread).
struct ValueHeader {
    ThreadLocalStorage* owner;
};
// A full alignment unit rather than the size of the header, so that the value behind it keeps the
// alignment calloc gives the block.
constexpr size_t kHeaderSize = alignof(std::max_align_t);
static_assert(sizeof(ValueHeader) <= kHeaderSize);

ValueHeader* HeaderOf(void* value)
{
    return reinterpret_cast<ValueHeader*>(static_cast<unsigned char*>(value) - kHeaderSize);
}

}  // namespace

// The key's destructor receives nothing but the value, so the header in front of it has to lead
// back to the descriptor, which must still exist then.
void ThreadLocalStorage::ReleaseOrphan(void* value)
{
    ValueHeader* header = HeaderOf(value);
    header->owner->Release(value);
}

void ThreadLocalStorage::Release(void* value)
{
    if (mDestructor != nullptr) {
        mDestructor(value);
    }
    std::free(HeaderOf(value));
}

ThreadLocalStorage::ThreadLocalStorage(uint32_t size, const void* initial, Constructor constructor,
                                       Destructor destructor)
    : mSize(size), mInitial(initial), mConstructor(constructor), mDestructor(destructor)
{
    SpinLock::ScopedLock guard(sListLock);
    mNext = sFirst;
    sFirst = this;
}

ThreadLocalStorage::~ThreadLocalStorage()
{
    FreeIndex();
    SpinLock::ScopedLock guard(sListLock);
    for (ThreadLocalStorage** link = &sFirst; *link != nullptr; link = &(*link)->mNext) {
        if (*link == this) {
            *link = mNext;
            break;
        }
    }
}

ThreadLocalStorage* ThreadLocalStorage::GetFirst()
{
    SpinLock::ScopedLock guard(sListLock);
    return sFirst;
}

bool ThreadLocalStorage::AllocIndex()
{
    if (mAllocated) {
        return true;
    }
    uint32_t key = 0;
    const int error = posix::CreateThreadKey(key, &ReleaseOrphan);
    ZKF_ASSERT_MSG(error == 0, "pthread_key_create failed (%d)", error);
    if (error != 0) {
        return false;
    }
    mIndex = key;
    mAllocated = true;
    return true;
}

// Deleting a pthread key runs no destructors, so DestroyValue has to come first, while the key
// still leads to the value.
void ThreadLocalStorage::FreeIndex()
{
    if (!mAllocated) {
        return;
    }
    posix::DeleteThreadKey(mIndex);
    mAllocated = false;
}

void* ThreadLocalStorage::Get() const
{
    return mAllocated ? posix::GetThreadKeyValue(mIndex) : nullptr;
}

void ThreadLocalStorage::CreateValue()
{
    if (!mAllocated || Get() != nullptr) {
        return;
    }
    // Zeroed memory is the starting state when there is neither a constructor nor an initial
    // image. With both, the constructor wins.
    void* block = std::calloc(1, kHeaderSize + mSize);
    if (block == nullptr) {
        ZKF_ASSERT_MSG(false, "out of memory for a %u-byte thread-local value", mSize);
        return;
    }
    static_cast<ValueHeader*>(block)->owner = this;
    void* value = static_cast<unsigned char*>(block) + kHeaderSize;
    if (mConstructor != nullptr) {
        mConstructor(value);
    } else if (mInitial != nullptr) {
        std::memcpy(value, mInitial, mSize);
    }
    posix::SetThreadKeyValue(mIndex, value);
}

void ThreadLocalStorage::DestroyValue()
{
    void* value = Get();
    if (value == nullptr) {
        return;
    }
    // Cleared before the release, so that the key's destructor cannot free the same block again
    // when the thread ends.
    posix::SetThreadKeyValue(mIndex, nullptr);
    Release(value);
}

}  // namespace zkf
