#include "zkf/core/ProfilerScope.h"

#include "zkf/debugger/Profiler.h"

namespace zkf::debugger {

void ProfilerScope::Begin(const char* label, const char* extra)
{
    Profiler::GetInstance()->BeginEvent(label, extra, 0, false);
}

void ProfilerScope::End()
{
    Profiler::GetInstance()->EndEvent();
}

}  // namespace zkf::debugger
