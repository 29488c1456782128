/*
 * Forwards profiling scopes to the Profiler singleton, and gives object scopes the object's
 * address as detail text.
 */
#include "zkf/core/ProfilerScope.h"

#include <cstdint>

#include "zkf/core/StringUtils.h"
#include "zkf/debugger/Profiler.h"

namespace zkf::debugger {

void ProfilerScope::BeginRecorded(const ProfilerEventDesc& desc)
{
    Profiler::GetInstance()->BeginEvent(desc);
}

void ProfilerScope::EndRecorded()
{
    Profiler::GetInstance()->EndEvent();
}

// The address goes into the member mText, for example "0x1000", so the text lasts as long as the
// scope itself.
ProfilerObjectScope::ProfilerObjectScope(const ProfilerCategory& category, const char* label, const void* object)
    : ProfilerScope(category.IsEnabled())
{
    if (IsOpened()) {
        // Formatted only when recorded: the disabled path stays one flag test.
        FormatString(mText, sizeof(mText), "0x%llx", static_cast<unsigned long long>(uintptr_t(object)));
        Begin(ProfilerEventDesc(label, mText, true));
    }
}

}  // namespace zkf::debugger
