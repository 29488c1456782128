#pragma once

#include "tessel/core/tessel_types.h"

namespace zkf::debugger {
class ProfilerCategory;
}

// The engine's profiler categories: id, name, enabled at start. They are
// registered in this order.
#define TESSEL_PROFILER_CATEGORIES(X)                                   \
    X(EPC_MEMORY, "tessel/Memory", true)                                \
    X(EPC_SCENE, "tessel/Scene", true)                                  \
    X(EPC_SCENE_STREAMING, "tessel/Scene/Streaming", true)              \
    X(EPC_SCENE_PARTICLE_SYSTEM, "tessel/Scene/Particle System", false) \
    X(EPC_DRIVER, "tessel/Driver", true)                                \
    X(EPC_DRIVER_RENDER, "tessel/Driver/Render", true)                  \
    X(EPC_DRIVER_RESOURCE, "tessel/Driver/Resource", true)              \
    X(EPC_DRIVER_CULLING, "tessel/Driver/Culling", true)

namespace tessel::debugger {

enum E_PROFILER_CATEGORY : u32 {
#define TESSEL_PROFILER_CATEGORY_ID(id, name, enabled) id,
    TESSEL_PROFILER_CATEGORIES(TESSEL_PROFILER_CATEGORY_ID)
#undef TESSEL_PROFILER_CATEGORY_ID
        EPC_COUNT,
};

// The category, registered with the framework profiler at process start (or
// at the first call, whichever comes first) and kept until exit. The index
// must be below EPC_COUNT.
zkf::debugger::ProfilerCategory& getProfilerCategory(E_PROFILER_CATEGORY category);

}  // namespace tessel::debugger
