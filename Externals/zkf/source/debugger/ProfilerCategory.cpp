#include "zkf/core/ProfilerCategory.h"

#include <cstring>

#include "zkf/core/Assert.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/Profiler.h"

namespace zkf::debugger {

ProfilerCategory::ProfilerCategory(const char* name, bool enabled) : mName(nullptr), mEnabled(enabled), mId(0)
{
    ZKF_ASSERT_MSG(name != nullptr, "profiler category without a name");
    if (name) {
        size_t size = std::strlen(name) + 1;
        mName = static_cast<char*>(Alloc(size));
        ZKF_ASSERT_MSG(mName != nullptr, "no debugger memory for the profiler category \"%s\"", name);
        if (mName) {
            std::memcpy(mName, name, size);
        }
    }
    // A category without its name cannot be matched with its namesakes; the
    // profiler leaves it unregistered.
    Profiler::GetInstance()->RegisterCategory(this);
}

ProfilerCategory::~ProfilerCategory()
{
    Free(mName);
    mName = nullptr;
}

}  // namespace zkf::debugger
