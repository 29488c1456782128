#pragma once

#include <cstdint>
#include <string>

namespace zkf::debugger {

// A library's presence in the desktop debugger: a short name the tool knows
// it by and the path of the tool plug-in that shows it. The debugger host
// calls the virtual operations; the defaults do nothing.
class Module {
public:
    // Names longer than kMaxNameLength characters are cut to that length.
    static constexpr size_t kMaxNameLength = 8;

    Module(const char* name, const char* pluginPath);
    virtual ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    virtual void Update() {}
    virtual void OnMessage(const void* /*data*/, uint32_t /*size*/) {}
    virtual void OnConnect() {}
    virtual void OnDisconnect() {}
    virtual void OnNotify(uint32_t /*what*/) {}

    const std::string& GetName() const { return mName; }
    const std::string& GetPluginPath() const { return mPluginPath; }

private:
    std::string mName;
    std::string mPluginPath;
};

}  // namespace zkf::debugger
