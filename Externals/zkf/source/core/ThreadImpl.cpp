/*
 * Holds a thread's name and main-thread flag and turns a scheduling mode number into text, while
 * suspending and resuming only print a notice.
 */
#include "zkf/core/ThreadImpl.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Console.h"

namespace zkf {

namespace {

constexpr const char* kSchedulingPolicies[] = {"fifo", "roundrobin", "batch", "idle", "other", "unknown"};

}  // namespace

ThreadImpl::ThreadImpl(Thread* owner, bool isMain) : mOwner(owner), mName(isMain ? "main" : "thread"), mMain(isMain) {}

void ThreadImpl::SetName(const char* name)
{
    mName = name != nullptr ? name : "";
}

void ThreadImpl::Suspend()
{
    Console::Print("[zkf] Thread::Suspend not supported\n");
}

void ThreadImpl::Resume()
{
    Console::Print("[zkf] Thread::Resume not supported\n");
}

const char* ThreadImpl::GetSchedulingPolicyName(int32_t mode)
{
    // Valid modes are 0 to 5. A mode of 6 or -1 fails the assert and, if execution continues,
    // still gives "unknown" without touching the table.
    const bool valid = mode >= 0 && mode < int32_t(ZKF_ASIZEOF(kSchedulingPolicies));
    ZKF_ASSERT_MSG(valid, "mode >= 0 && mode < ZKF_ASIZEOF(schedulingPolicies)");
    return valid ? kSchedulingPolicies[mode] : "unknown";
}

}  // namespace zkf
