#include "tessel/debugger/EngineProfilerCategories.h"

#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerCategory.h"

namespace tessel::debugger {

namespace {

struct SEngineProfilerCategories {
#define TESSEL_PROFILER_CATEGORY_MEMBER(id, name, enabled) zkf::debugger::ProfilerCategory id{name, enabled};
    TESSEL_PROFILER_CATEGORIES(TESSEL_PROFILER_CATEGORY_MEMBER)
#undef TESSEL_PROFILER_CATEGORY_MEMBER
};

SEngineProfilerCategories& getCategories()
{
    // Built on first use, so a static constructor of another unit that
    // profiles finds them ready.
    static SEngineProfilerCategories categories;
    return categories;
}

// Registers the categories while statics are built, so the tools list them
// before anything is profiled.
[[maybe_unused]] const bool gCategoriesRegistered = (getCategories(), true);

}  // namespace

zkf::debugger::ProfilerCategory& getProfilerCategory(E_PROFILER_CATEGORY category)
{
    SEngineProfilerCategories& categories = getCategories();
    switch (category) {
#define TESSEL_PROFILER_CATEGORY_CASE(id, name, enabled) \
    case id:                                             \
        return categories.id;
        TESSEL_PROFILER_CATEGORIES(TESSEL_PROFILER_CATEGORY_CASE)
#undef TESSEL_PROFILER_CATEGORY_CASE
    case EPC_COUNT:
        break;
    }
    ZKF_ASSERT_MSG(false, "engine profiler category %u does not exist", static_cast<unsigned>(category));
    return categories.EPC_MEMORY;
}

}  // namespace tessel::debugger
