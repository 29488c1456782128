#pragma once

#include "zkf/core/ProfilerScope.h"

namespace zkf {

// The profiler category of stream operations, created switched off.
inline const debugger::ProfilerCategory& StreamCategory()
{
    static const debugger::ProfilerCategory category("zkf/Stream", false);
    return category;
}

}  // namespace zkf
