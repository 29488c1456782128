#pragma once

#include <atomic>
#include <cstdint>

namespace zkf::debugger {

// A named, switchable group of profiler events such as "tessel/Scene" or
// "zkf/Thread". Categories are process-wide objects; constructing one
// registers it with the profiler, and categories of the same name share one
// id and one enabled state.
//
// Declared in the core because the core's locks and threads report to
// categories of their own; the profiler (debugger folder) defines the
// constructor and so installs itself into every category, and the core names
// nothing above it.
class ProfilerCategory {
public:
    ProfilerCategory(const char* name, bool enabled);
    ~ProfilerCategory();

    ProfilerCategory(const ProfilerCategory&) = delete;
    ProfilerCategory& operator=(const ProfilerCategory&) = delete;

    const char* GetName() const { return mName; }
    int32_t GetId() const { return mId; }
    bool IsEnabled() const { return mEnabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool enabled) { mEnabled.store(enabled, std::memory_order_relaxed); }
    void SetId(int32_t id) { mId = id; }

private:
    char* mName;
    std::atomic<bool> mEnabled;
    int32_t mId;
};

// "<default>", switched on: for scopes that belong to no subsystem of their
// own. Created with the profiler.
const ProfilerCategory& GetDefaultProfilerCategory();

}  // namespace zkf::debugger
