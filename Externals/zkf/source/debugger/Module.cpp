#include "zkf/debugger/Module.h"

namespace zkf::debugger {

Module::Module(const char* name, const char* pluginPath)
    : mName(name != nullptr ? std::string(name).substr(0, kMaxNameLength) : std::string()),
      mPluginPath(pluginPath != nullptr ? pluginPath : "")
{
}

Module::~Module() = default;

}  // namespace zkf::debugger
