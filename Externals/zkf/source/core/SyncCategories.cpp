#include "core/SyncCategories.h"

#include <cstdint>

#include "zkf/core/StringUtils.h"

namespace zkf::detail {

const SyncCategories& GetSyncCategories()
{
    static const SyncCategories categories;
    return categories;
}

const char* AddressScope::Format(char* text, const void* object, const debugger::ProfilerCategory& category)
{
    if (!category.IsEnabled()) {
        return nullptr;
    }
    FormatString(text, 64, "0x%llx", (unsigned long long)(uintptr_t)object);
    return text;
}

}  // namespace zkf::detail
