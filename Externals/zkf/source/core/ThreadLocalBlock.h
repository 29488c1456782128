#pragma once

#include <cstdint>

namespace zkf {

class Thread;

namespace detail {

// The framework's per-thread variables. Plain data (zero at thread start), so
// it stays readable from the thread-exit hook, which runs after the C++
// thread_local destructors.
struct ThreadLocalBlock {
    uint32_t sequentialId;
    uint32_t threadId;  // cached kernel id, 0 until first asked
    Thread* currentThread;
    // Generation of the manager that owns currentThread; 0 when the thread
    // object owns itself (a started framework thread).
    uint32_t generation;
    bool exitHookArmed;
};

ThreadLocalBlock& GetThreadLocalBlock();

// Makes sure ReleaseExitingThread runs for the calling thread when it ends.
void ArmThreadExitHook();

// Gives the block's sequential id back, if it has one.
void ReleaseSequentialId(ThreadLocalBlock& block);

}  // namespace detail

// Runs when a thread that armed the exit hook ends: releases its mirror (when
// the manager that made it still exists) and its sequential id. `block` is
// the ending thread's ThreadLocalBlock.
void ReleaseExitingThread(void* block);
}  // namespace zkf
