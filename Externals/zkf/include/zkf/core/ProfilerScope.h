#pragma once

#include "zkf/core/ProfilerCategory.h"

namespace zkf::debugger {

// Opens a profiler event on the calling thread for the lifetime of the scope
// while its category is enabled; costs one flag test otherwise. Declared in
// the core for the core's locks; the profiler defines Begin and End.
class ProfilerScope {
public:
    ProfilerScope(const char* label, const char* extra, const ProfilerCategory& category)
        : mOpened(category.IsEnabled())
    {
        if (mOpened) {
            Begin(label, extra);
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

private:
    static void Begin(const char* label, const char* extra);
    static void End();

    bool mOpened;
};

}  // namespace zkf::debugger
