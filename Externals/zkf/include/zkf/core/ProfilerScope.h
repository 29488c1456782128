#pragma once

#include <atomic>
#include <cstdint>

#include "zkf/core/ProfilerCategory.h"

namespace zkf::debugger {

// Nonzero while some profiler needs to see every begin and end: a capture
// runs, event hooks are installed or the heap is checked at every event.
// Otherwise a scope only counts its thread's open events, inline. Defined
// by the profiler.
extern std::atomic<int32_t> gProfilerBusy;
// Events begun and not yet ended on the calling thread, recorded or not.
extern thread_local constinit int32_t tProfilerEventDepth;

// What a scope hands to the profiler when it opens an event.
struct ProfilerEventDesc {
    ProfilerEventDesc(const char* label_, const char* description_, bool copyLabel_)
        : label(label_), description(description_), copyLabel(copyLabel_)
    {
    }

    // Kept by pointer unless copyLabel is set.
    const char* label;
    // Copied into the recording when not null.
    const char* description;
    // For labels that do not live as long as the program's last capture.
    bool copyLabel;
    // A zero-length marker.
    bool instant = false;
};

// Opens a profiler event on the calling thread for the lifetime of the scope
// while its category is enabled; costs one flag test otherwise. The label is
// kept by pointer, so it must outlive the last capture (a string literal).
// Declared in the core for the core's locks; the profiler defines Begin and
// End.
//
// Whether the scope opened an event is decided once, at construction: a
// category switched in between changes nothing about the pairing.
class ProfilerScope {
public:
    ProfilerScope(const char* label, const char* description, const ProfilerCategory& category)
        : mOpened(category.IsEnabled())
    {
        if (mOpened) {
            Begin(ProfilerEventDesc(label, description, false));
        }
    }

    ~ProfilerScope()
    {
        if (mOpened) {
            End();
        }
    }

    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

protected:
    // For the scopes below, which decide what to begin themselves.
    explicit ProfilerScope(bool opened) : mOpened(opened) {}

    // A scope whose category is on but with nothing recording costs a load
    // and a branch; the profiler is called only when it is busy (or, at an
    // end, to report an end without a begin).
    static void Begin(const ProfilerEventDesc& desc)
    {
        if (gProfilerBusy.load(std::memory_order_acquire) != 0) {
            BeginRecorded(desc);
            return;
        }
        ++tProfilerEventDepth;
    }
    static void End()
    {
        if (gProfilerBusy.load(std::memory_order_acquire) != 0 || tProfilerEventDepth <= 0) {
            EndRecorded();
            return;
        }
        --tProfilerEventDepth;
    }
    static void BeginRecorded(const ProfilerEventDesc& desc);
    static void EndRecorded();
    bool IsOpened() const { return mOpened; }

private:
    bool mOpened;
};

// A scope whose description tells which object it times, as "0x..." of the
// object's address (which lock was waited on, for instance). The label is
// copied.
class ProfilerObjectScope : public ProfilerScope {
public:
    ProfilerObjectScope(const ProfilerCategory& category, const char* label, const void* object);

private:
    char mText[64];
};

// A scope with a description that lives only as long as the scope (a file
// path, for instance); label and description are copied.
class ProfilerDescScope : public ProfilerScope {
public:
    ProfilerDescScope(const ProfilerCategory& category, const char* label, const char* description)
        : ProfilerScope(category.IsEnabled())
    {
        if (IsOpened()) {
            Begin(ProfilerEventDesc(label, description, true));
        }
    }
};

}  // namespace zkf::debugger
