#pragma once

#include <cstdint>
#include <string>

namespace zkf::debugger {

class Debugger;
class PacketReader;
class PacketWriter;

// A library's presence in the desktop debugger: a short name the tool knows
// it by and the path of the tool plug-in that shows it. The debugger host
// calls the virtual operations on the main thread; the defaults do nothing.
//
// Sending: GetPacket, Begin with the message type, the payload, then Send.
// A concrete module's destructor unregisters it from the host first, so that
// the host never calls a module that is gone.
class Module {
public:
    // The width of the name field of a message head. Longer names are cut to
    // that length.
    static constexpr size_t kMaxNameLength = 8;

    Module(const char* name, const char* pluginPath);
    virtual ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Once per frame, in name order, before the host reads the network.
    virtual void Update() {}
    // One message of the tool addressed to this module; the reader covers
    // its payload and nothing else.
    virtual void OnMessage(int32_t /*type*/, PacketReader& /*reader*/) {}
    // The tool announced itself (COMMON message 3).
    virtual void OnConnect() {}
    virtual void OnDisconnect() {}
    // The host is going away; the module must not reach it afterwards.
    virtual void OnDebuggerShutdown() {}

    const std::string& GetName() const { return mName; }
    const std::string& GetPluginPath() const { return mPluginPath; }
    // The host that registered the module, null before.
    Debugger* GetDebugger() const { return mHost; }
    // The host's shared writer (the process's host while the module is not
    // registered): one packet at a time, begun and sent without a packet of
    // another module in between.
    PacketWriter& GetPacket() const;
    // Sends the packet under this module's name while a tool is connected;
    // otherwise nothing is sent and nothing is kept for later.
    void Send(const PacketWriter& packet) const;

protected:
    // For the concrete modules' destructors: leaves the host's registry when
    // this module is the one registered under its name.
    void Unregister();

private:
    friend class Debugger;

    std::string mName;
    std::string mPluginPath;
    Debugger* mHost = nullptr;
};

}  // namespace zkf::debugger
