/*
 * Builds the shared categories once, on first call, even with racing callers.
 */
#include "core/SyncCategories.h"

namespace zkf::detail {

const SyncCategories& GetSyncCategories()
{
    static const SyncCategories categories;
    return categories;
}

}  // namespace zkf::detail
