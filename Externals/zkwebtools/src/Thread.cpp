#include "zkwebtools/Thread.h"

#include <cstring>
#include <new>

#include "platform/ThreadCalls.h"
#include "zkwebtools/Log.h"

namespace zkwebtools {

namespace {

std::atomic<Thread::StartHook> gStartHook{nullptr};

// Nice values of the priority codes (code 2 leaves the thread as created).
int NiceOf(uint32_t priority)
{
    switch (priority) {
    case Thread::kHighest:
        return -10;
    case Thread::kAboveNormal:
        return -5;
    case Thread::kBelowNormal:
        return 5;
    case Thread::kLowest:
        return 10;
    default:
        return 0;
    }
}

}  // namespace

Thread::~Thread()
{
    Release();
}

void Thread::SetStartHook(StartHook hook)
{
    gStartHook.store(hook);
}

void Thread::Init(Entry entry, void* argument1, void* argument2, const char* name)
{
    // An object made ready again (a pool's worker between jobs) keeps its
    // handle, joined, and its copy of the name when the name is the same:
    // starting it again allocates nothing.
    Join();
    mEntry = entry;
    mArgument1 = argument1;
    mArgument2 = argument2;
    if (name == nullptr || mName == nullptr || std::strcmp(name, mName) != 0) {
        FreeName();
        if (name != nullptr) {
            // The names of the system's threads fit the object itself.
            const size_t length = std::strlen(name);
            mName = length < sizeof(mShortName) ? mShortName : new (std::nothrow) char[length + 1];
            if (mName != nullptr) {
                std::memcpy(mName, name, length + 1);
            }
        }
    }
    if (mHandle == nullptr) {
        mHandle = platform::NewThreadHandle();
    }
    mState.store(mHandle != nullptr ? kReady : kFailed, std::memory_order_release);
}

void Thread::Start(uint32_t priority)
{
    if (mHandle == nullptr || GetState() == kRunning) {
        return;
    }
    mState.store(kRunning, std::memory_order_release);
    const StartHook hook = gStartHook.load();
    int error = hook != nullptr ? hook() : 0;
    if (error == 0) {
        error = platform::StartThread(mHandle, &Thread::ThreadEntry, this, priority != kUnchanged, NiceOf(priority));
    }
    if (error != 0) {
        Log(kLogMajor, "Error in Creating thread %d\n", error);
        mState.store(kFailed, std::memory_order_release);
    }
}

void Thread::ThreadEntry(void* raw)
{
    Thread* thread = static_cast<Thread*>(raw);
    if (thread->mEntry != nullptr) {
        thread->mEntry(thread->mArgument1, thread->mArgument2);
    }
    thread->mState.store(kReady, std::memory_order_release);
}

void Thread::Join()
{
    // The system thread is joined even after it reported its end, so that it
    // never lingers unjoined; a finished thread returns at once.
    if (mHandle != nullptr) {
        platform::JoinThread(mHandle);
    }
}

void Thread::Release()
{
    Join();
    platform::DeleteThreadHandle(mHandle);
    mHandle = nullptr;
    FreeName();
}

void Thread::FreeName()
{
    if (mName != mShortName) {
        delete[] mName;
    }
    mName = nullptr;
}

}  // namespace zkwebtools
