#pragma once

#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"

namespace zkf::detail {

// Profiler categories of the locks and threads, created switched off on first use.
struct SyncCategories {
    debugger::ProfilerCategory mutex{"zkf/Synchronization/Mutex", false};
    debugger::ProfilerCategory condition{"zkf/Synchronization/Condition", false};
    // No primitive of this platform reports to it; it exists so that tools
    // list the same categories everywhere.
    debugger::ProfilerCategory semaphore{"zkf/Synchronization/Semaphore", false};
    debugger::ProfilerCategory thread{"zkf/Thread", false};
};

const SyncCategories& GetSyncCategories();

// The locks' name for the object scope, with their argument order.
class AddressScope : public debugger::ProfilerObjectScope {
public:
    AddressScope(const char* label, const void* object, const debugger::ProfilerCategory& category)
        : ProfilerObjectScope(category, label, object)
    {
    }
};

}  // namespace zkf::detail
