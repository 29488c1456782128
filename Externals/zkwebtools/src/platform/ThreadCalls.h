#pragma once

#include <cstdint>

namespace zkwebtools::platform {

// The system's thread behind a thread object: one started thread at a time,
// joined once.
struct ThreadHandle;

// Null when the handle cannot be allocated.
ThreadHandle* NewThreadHandle();
// Joins a thread still pending on the handle first.
void DeleteThreadHandle(ThreadHandle* handle);

// Starts run(argument) on a new thread with the default stack. With
// `applyNice` the new thread first sets its own nice value (a refusal for
// want of privilege is ignored; no real-time policy is ever used). 0, or
// the system's error number.
int StartThread(ThreadHandle* handle, void (*run)(void*), void* argument, bool applyNice, int nice);
// Waits for the thread last started on the handle, once; returns at once
// when there is none.
void JoinThread(ThreadHandle* handle);

// The nice value of the calling thread.
int CurrentThreadNice();
// Sets the calling thread's nice value; false when refused.
bool SetCurrentThreadNice(int nice);

}  // namespace zkwebtools::platform
