#pragma once

#include <cstddef>
#include <cstdint>

#include "zkf/core/SpinLock.h"
#include "zkf/debugger/DebugArray.h"
#include "zkf/debugger/ProfilerCycleSample.h"
#include "zkf/debugger/ProfilerEventList.h"
#include "zkf/debugger/ProfilerLabelArena.h"

namespace zkf::debugger {

// The profiler's record of one thread slot, chosen by the thread's
// sequential id. The slot's thread writes its events and labels; the main
// thread samples it, resets it between captures and reads finished captures.
// Both sides go through the slot's lock, which the owning thread only finds
// taken at those moments.
class ProfilerThread {
public:
    ProfilerThread() = default;

    ProfilerThread(const ProfilerThread&) = delete;
    ProfilerThread& operator=(const ProfilerThread&) = delete;

    // Called on the thread that takes the slot: stores its handle (the
    // pthread_t, as zkf::Thread::GetHandle gives it) and its CPU-time clock.
    // True when the slot now holds the calling thread.
    bool Attach();
    // Gives the slot up; the next thread to record in it attaches.
    void Detach();
    // True when the calling thread holds the slot.
    bool IsHeldByCaller() const;

    // Null while no thread holds the slot.
    void* GetHandle() const { return mHandle; }
    // The holding thread's name as it was when it attached; cut to
    // kNameCapacity - 1 bytes.
    static constexpr size_t kNameCapacity = 64;
    const char* GetName() const { return mName; }
    void SetName(const char* name);

    // Sets the sample to {now, CPU time of the slot's thread, 0}; leaves it
    // unchanged when no thread holds the slot or its clock cannot be read
    // (the thread has ended, for instance).
    void SampleCycles(ProfilerCycleSample& sample) const;
    void SampleThreadCycles(ProfilerCycleSample& sample) const { SampleCycles(sample); }

    SpinLock& GetLock() { return mLock; }
    ProfilerLabelArena& GetLabels() { return mLabels; }
    const ProfilerLabelArena& GetLabels() const { return mLabels; }
    ProfilerEventList& GetEvents() { return mEvents; }
    const ProfilerEventList& GetEvents() const { return mEvents; }
    DebugArray<ProfilerCycleSample>& GetSamples() { return mSamples; }
    const DebugArray<ProfilerCycleSample>& GetSamples() const { return mSamples; }

    // Empties the label store, the events and the samples; the slot keeps
    // its thread.
    void Clear();

private:
    SpinLock mLock;
    void* mHandle = nullptr;
    // A clockid_t; kept as an integer so this header needs no system header.
    int32_t mClock = 0;
    char mName[kNameCapacity] = {};
    ProfilerLabelArena mLabels;
    ProfilerEventList mEvents;
    DebugArray<ProfilerCycleSample> mSamples;
};

}  // namespace zkf::debugger
