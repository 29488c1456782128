/*
 * Wraps the pthread, scheduler and clock calls so that callers handle fixed-width integers and
 * void pointers in place of system types. The key CreateThreadKey writes is what the other key
 * calls take, and the id from GetCurrentThreadCpuClock is what ReadCpuClock reads.
 */
#include "platform/posix/ThreadCalls.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

namespace zkf::posix {

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "a key fits the 32-bit slot it is kept in");
static_assert(std::is_same_v<clockid_t, int32_t> || sizeof(clockid_t) == sizeof(int32_t),
              "a clock id fits the 32-bit slot it is kept in");

int CreateThreadKey(uint32_t& key, ThreadKeyDestructor destructor)
{
    pthread_key_t created;
    const int error = pthread_key_create(&created, destructor);
    if (error == 0) {
        // Written on success alone, so after a failure the caller's slot keeps its old value.
        key = uint32_t(created);
    }
    return error;
}

void DeleteThreadKey(uint32_t key)
{
    pthread_key_delete(pthread_key_t(key));
}

void* GetThreadKeyValue(uint32_t key)
{
    return pthread_getspecific(pthread_key_t(key));
}

void SetThreadKeyValue(uint32_t key, const void* value)
{
    pthread_setspecific(pthread_key_t(key), value);
}

void YieldThread()
{
    sched_yield();
}

void SleepMilliseconds(uint32_t ms)
{
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep refuses a nanosecond part of a full second
    // or more.
    timespec remaining{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the unslept time back into the same struct, so the next
    // round sleeps just the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {}
}

uint32_t GetSystemThreadId()
{
    return uint32_t(gettid());
}

void* GetCurrentThreadHandle()
{
    return reinterpret_cast<void*>(pthread_self());
}

void GetCurrentThreadName(char* name, size_t size)
{
    // Without this, the fallback below would write a terminator into a buffer of no bytes.
    if (size == 0) {
        return;
    }
    if (pthread_getname_np(pthread_self(), name, size) != 0) {
        name[0] = '\0';
    }
}

bool GetCurrentThreadCpuClock(int32_t& clock)
{
    clockid_t id;
    if (pthread_getcpuclockid(pthread_self(), &id) != 0) {
        return false;
    }
    clock = static_cast<int32_t>(id);
    return true;
}

bool ReadCpuClock(int32_t clock, uint64_t& nanoseconds)
{
    timespec cpu;
    if (clock_gettime(static_cast<clockid_t>(clock), &cpu) != 0) {
        return false;
    }
    nanoseconds = uint64_t(cpu.tv_sec) * 1000000000u + uint64_t(cpu.tv_nsec);
    return true;
}

}  // namespace zkf::posix
