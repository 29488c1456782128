#include "zkwebtools/DebuggerModule.h"

namespace zkwebtools {

DebuggerModule& DebuggerModule::GetInstance()
{
    static DebuggerModule module;
    return module;
}

DebuggerModule::DebuggerModule()
    : zkf::debugger::Module("ZKWT20", "zkwebtools/tools/bin/debugger_module/zkwebtools_2_0.jar")
{
}

DebuggerModule::~DebuggerModule() = default;

}  // namespace zkwebtools
