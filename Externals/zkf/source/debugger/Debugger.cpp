#include "zkf/debugger/Debugger.h"

#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/PerfCounters.h"

#include "platform/posix/ProcessCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zkf::debugger {

Debugger* Debugger::GetInstance()
{
    // Lives for the process: receivers and modules may still refer to it
    // while static objects are destroyed.
    static Debugger* instance = new Debugger();
    return instance;
}

void Debugger::OnForeground()
{
    if (mStarted)
        mNetworking = true;
}

void Debugger::OnBackground()
{
    Stop();
}

void Debugger::Start(int32_t renderer)
{
    mRenderer = renderer;
    mStarted = true;
    mNetworking = true;
}

void Debugger::Stop()
{
    mNetworking = false;
    mConnected = false;
}

void Debugger::Update()
{
    ++mUpdateCount;
    if (mToolPid > 0) {
        if (posix::HasProcessEnded(mToolPid))
            mToolPid = 0;
    }
    SetPerfCounter("AllocSize.Debugger", GetAllocSize());
    SetPerfCounter("AllocCount.Debugger", GetAllocCount());
}

bool Debugger::LaunchTool()
{
    const char* tool = std::getenv("ZK_DEBUGGER_TOOL");
    if (!tool || !*tool) {
        std::fprintf(stderr, "Debugger: ZK_DEBUGGER_TOOL names no debugger tool\n");
        return false;
    }
    if (mToolPid > 0) {
        std::fprintf(stderr, "Debugger: the debugger tool is already running\n");
        return false;
    }
    char* arguments[] = {const_cast<char*>(tool), nullptr};
    int pid = 0;
    const int error = posix::SpawnProcess(tool, arguments, pid);
    if (error != 0) {
        std::fprintf(stderr, "Debugger: cannot start \"%s\": %s\n", tool, std::strerror(error));
        return false;
    }
    mToolPid = pid;
    ++mToolLaunches;
    return true;
}

}  // namespace zkf::debugger
