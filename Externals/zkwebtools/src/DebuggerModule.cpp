#include "zkwebtools/DebuggerModule.h"

#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/DebuggerLock.h"

namespace zkwebtools {

DebuggerModule& DebuggerModule::GetInstance()
{
    static DebuggerModule module;
    return module;
}

DebuggerModule::DebuggerModule()
    : zkf::debugger::Module("ZKWT20", "zkwebtools/tools/bin/debugger_module/zkwebtools_2_0.jar")
{
    // The library may start on any thread; the registry is the tools'
    // shared data.
    zkf::debugger::ScopedLock lock;
    zkf::debugger::Debugger::GetInstance()->RegisterModule(this);
}

DebuggerModule::~DebuggerModule()
{
    zkf::debugger::ScopedLock lock;
    Unregister();
}

}  // namespace zkwebtools
