/*
 * Runs one pthread at a time per handle. StartThread stores the callback and its settings in the
 * handle and passes the handle itself to the new thread, so it must stay alive until the join. The
 * pending flag is a plain bool: calls on one handle must not overlap.
 */
#include "platform/ThreadCalls.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace zkwebtools::platform {

struct ThreadHandle {
    pthread_t thread{};
    bool pending = false;
    void (*run)(void*) = nullptr;
    void* argument = nullptr;
    bool applyNice = false;
    int nice = 0;
};

namespace {

pid_t CurrentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void* Trampoline(void* raw)
{
    ThreadHandle* handle = static_cast<ThreadHandle*>(raw);
    if (handle->applyNice) {
        SetCurrentThreadNice(handle->nice);
    }
    handle->run(handle->argument);
    return nullptr;
}

}  // namespace

ThreadHandle* NewThreadHandle()
{
    return new (std::nothrow) ThreadHandle;
}

void DeleteThreadHandle(ThreadHandle* handle)
{
    if (handle != nullptr) {
        JoinThread(handle);
        delete handle;
    }
}

int StartThread(ThreadHandle* handle, void (*run)(void*), void* argument, bool applyNice, int nice)
{
    // The former thread may still be reading these fields, so it is joined before they are
    // overwritten.
    JoinThread(handle);
    handle->run = run;
    handle->argument = argument;
    handle->applyNice = applyNice;
    handle->nice = nice;
    const int error = pthread_create(&handle->thread, nullptr, &Trampoline, handle);
    // Stays false when creation fails, so a later join never uses an unset thread id.
    handle->pending = error == 0;
    return error;
}

void JoinThread(ThreadHandle* handle)
{
    if (handle->pending) {
        handle->pending = false;
        pthread_join(handle->thread, nullptr);
    }
}

int CurrentThreadNice()
{
    // -1 is also a valid nice value; clearing errno lets a caller tell it from an error.
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
}

bool SetCurrentThreadNice(int nice)
{
    // On Linux the nice value of a thread id belongs to that thread alone.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), nice) == 0;
}

}  // namespace zkwebtools::platform
