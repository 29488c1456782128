#pragma once

namespace zkf::debugger {
class ProfilerCategory;
}

// The player's profiler categories: id, name, enabled at start. They are
// registered in this order.
#define SWFCORE_PROFILER_CATEGORIES(X)                     \
    X(SPC_UPDATE, "swfcore/Update", true)                  \
    X(SPC_RENDER, "swfcore/Render", true)                  \
    X(SPC_LOADING, "swfcore/Loading", true)                \
    X(SPC_EVENT_DISPATCH, "swfcore/Event Dispatch", false) \
    X(SPC_ACTION_SCRIPT, "swfcore/Action Script", false)   \
    X(SPC_GLYPH_CACHE, "swfcore/Glyph Cache", false)

namespace swfcore {

enum ProfilerCategoryId {
#define SWFCORE_PROFILER_CATEGORY_ID(id, name, enabled) id,
    SWFCORE_PROFILER_CATEGORIES(SWFCORE_PROFILER_CATEGORY_ID)
#undef SWFCORE_PROFILER_CATEGORY_ID
        SPC_COUNT,
};

// The category, registered with the framework profiler with the process's
// constants and kept until exit. The id must be below SPC_COUNT.
zkf::debugger::ProfilerCategory& get_profiler_category(ProfilerCategoryId id);

}  // namespace swfcore
