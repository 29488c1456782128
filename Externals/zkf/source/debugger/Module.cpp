#include "zkf/debugger/Module.h"

#include "zkf/debugger/Debugger.h"

namespace zkf::debugger {

Module::Module(const char* name, const char* pluginPath)
    : mName(name != nullptr ? std::string(name).substr(0, kMaxNameLength) : std::string()),
      mPluginPath(pluginPath != nullptr ? pluginPath : "")
{
}

Module::~Module() = default;

PacketWriter& Module::GetPacket() const
{
    // A module not registered yet still builds into the one shared writer:
    // the host exists for the whole run.
    return (mHost ? mHost : Debugger::GetInstance())->GetPacket();
}

void Module::Send(const PacketWriter& packet) const
{
    (mHost ? mHost : Debugger::GetInstance())->Send(packet, *this);
}

void Module::Unregister()
{
    if (mHost)
        mHost->UnregisterModule(this);
    mHost = nullptr;
}

}  // namespace zkf::debugger
