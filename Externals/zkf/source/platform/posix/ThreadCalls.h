#pragma once

#include <cstddef>
#include <cstdint>

// The operating system's thread calls that the core's thread, thread-local
// storage and profiler code need, as plain functions so that none of those
// files includes a system header.
namespace zkf::posix {

// Runs at a thread's exit for each key whose value on that thread is not null.
using ThreadKeyDestructor = void (*)(void* value);

// Creates a thread-specific key; 0 on success, else the system's error number.
int CreateThreadKey(uint32_t& key, ThreadKeyDestructor destructor);
void DeleteThreadKey(uint32_t key);
void* GetThreadKeyValue(uint32_t key);
void SetThreadKeyValue(uint32_t key, const void* value);

// Gives the processor to another ready thread.
void YieldThread();
// Sleeps the calling thread for the whole time, resuming after signals.
void SleepMilliseconds(uint32_t ms);
// The kernel's id of the calling thread.
uint32_t GetSystemThreadId();
// The calling thread's own handle (its pthread_t), as zkf::Thread::GetHandle gives it.
void* GetCurrentThreadHandle();

// The system's name of the calling thread into `name` (terminated); empty
// when it has none.
void GetCurrentThreadName(char* name, size_t size);

// The calling thread's CPU-time clock; false when the system has none.
bool GetCurrentThreadCpuClock(int32_t& clock);
// The time a CPU-time clock shows, in nanoseconds; false once its thread is gone.
bool ReadCpuClock(int32_t clock, uint64_t& nanoseconds);

}  // namespace zkf::posix
