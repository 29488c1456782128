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

// A profiler scope whose detail text is the address of the object it times.
// The text is formatted only while the category is enabled.
class AddressScope {
public:
    AddressScope(const char* label, const void* object, const debugger::ProfilerCategory& category)
        : mScope(label, Format(mText, object, category), category)
    {
    }

    AddressScope(const AddressScope&) = delete;
    AddressScope& operator=(const AddressScope&) = delete;

private:
    static const char* Format(char* text, const void* object, const debugger::ProfilerCategory& category);

    char mText[64];
    debugger::ProfilerScope mScope;
};

}  // namespace zkf::detail
