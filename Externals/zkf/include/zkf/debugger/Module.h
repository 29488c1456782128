#pragma once

#include <cstdint>
#include <string>

namespace zkf::debugger {

class Debugger;
class PacketReader;

// A library's presence in the desktop debugger: a short name the tool knows
// it by and the path of the tool plug-in that shows it. The debugger host
// calls the virtual operations on the main thread; the defaults do nothing.
class Module {
public:
    // The width of the name field of a message head. Longer names are cut to
    // that length.
    static constexpr size_t kMaxNameLength = 8;

    Module(const char* name, const char* pluginPath);
    virtual ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    virtual void Update() {}
    // One message of the tool addressed to this module; the reader covers
    // its payload and nothing else.
    virtual void OnMessage(int32_t /*type*/, PacketReader& /*reader*/) {}
    virtual void OnConnect() {}
    virtual void OnDisconnect() {}
    virtual void OnDebuggerShutdown() {}
    virtual void OnNotify(uint32_t /*what*/) {}

    const std::string& GetName() const { return mName; }
    const std::string& GetPluginPath() const { return mPluginPath; }
    // The host that registered the module, null before.
    Debugger* GetHost() const { return mHost; }

private:
    friend class Debugger;

    std::string mName;
    std::string mPluginPath;
    Debugger* mHost = nullptr;
};

}  // namespace zkf::debugger
