#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/Packet.h"

namespace zkf::posix {
class CNetServerSocket;
class CNetSocket;
}  // namespace zkf::posix

namespace zkf::debugger {

class Module;

// The in-process end of the desktop debugger tool. It announces the program
// on the discovery group, accepts one tool over TCP, keeps the registry of
// named modules, updates them once per frame and hands each message the tool
// sends to the module it names. No thread of its own: everything runs inside
// the main thread's frame. The framework globals forward the system events
// (foreground starts the network, background stops it).
class Debugger {
public:
    // The first of the ports Listen walks when the port is kAnyDebuggerPort,
    // and how many it tries.
    static constexpr int kFirstPort = 7940;
    static constexpr int kPortCount = 10;
    static constexpr int kAnyDebuggerPort = -1;
    // The discovery group every tool asks on.
    static constexpr const char* kDiscoveryGroup = "234.5.6.7";
    static constexpr int kDiscoveryPort = 4567;
    // A message of the tool larger than this ends the connection instead of
    // being allocated.
    static constexpr uint32_t kMaxPayloadSize = 64u << 20;

    // Created on first use, lives for the process.
    static Debugger* GetInstance();

    // Once, after window creation, with the creation settings' renderer.
    // False only when the sockets cannot be used.
    bool Start(int32_t renderer);
    void StartNetwork();
    void StopNetwork();
    bool IsNetworkStarted() const { return mNet != nullptr; }
    int32_t GetRenderer() const { return mRenderer; }

    // One step per frame on the main thread: the modules, the counters of the
    // debugger heap, the network.
    void Update();
    void PumpNetwork();
    // Pumps until a tool connects or `seconds` of the wait clock have passed.
    bool WaitForConnection(float seconds);
    bool IsConnected() const { return mConnection != nullptr; }
    void Disconnect();

    // The shared writer every module fills, then sends at once.
    PacketWriter& GetPacket() { return mPacket; }
    // One message to the tool; nothing without a connection.
    void Send(const PacketWriter& packet, const char* module);
    void Send(const PacketWriter& packet, const Module& module);

    void RegisterModule(Module* module);
    void UnregisterModule(Module* module);
    Module* FindModule(const char* name) const;
    // The registry in name order (the order of Update and of the module list
    // COMMON sends).
    const std::map<std::string, Module*>& GetModules() const { return mModules; }

    // Called with true when a tool announces itself, false when it goes.
    using ConnectionListener = void (*)(bool connected);
    void AddConnectionListener(ConnectionListener listener);
    // The tool announced itself (COMMON message 3): every module's OnConnect
    // in name order, then every listener with true.
    void AnnounceConnection();

    // The text discovery answers and COMMON reports.
    void GetIdentification(char* buffer, int length) const;
    static const char* GetRendererName(int32_t renderer);
    static const char* GetOSName() { return "Linux"; }
    // The address a tool on this machine reaches the listen socket at.
    bool GetHostAddress(char* buffer, int size) const;
    int GetPort() const { return mPort; }
    // kAnyDebuggerPort walks the range; 0 lets the system pick (tests).
    // Takes effect at the next listen.
    void SetPort(int port) { mPort = port; }
    // Where the walk of kAnyDebuggerPort starts (kFirstPort unless a test
    // gives a range of its own, away from the programs on this machine).
    void SetFirstPort(int port) { mFirstPort = port; }
    // Every interface instead of the loopback one; at the next network start.
    void SetListenOnAnyInterface(bool any) { mListenAny = any; }

    // Starts the desktop tool, or asks a connected one to come forward.
    void LaunchTool();
    static void SetToolPath(const char* folder);
    // How often LaunchTool was asked, and the tool processes it started.
    int32_t GetLaunchRequestCount() const { return mLaunchRequests; }
    int32_t GetToolStartCount() const { return mToolStarts; }
    // Whether a started tool has not been reaped yet.
    bool IsToolRunning() const { return mToolPid > 0; }

    // The clock WaitForConnection reads and sleeps on; null restores the
    // framework's.
    struct WaitClock {
        uint64_t (*milliseconds)(void* user);
        void (*sleep)(uint32_t ms, void* user);
        void* user;
    };
    void SetWaitClock(const WaitClock* clock);
    // How long a message's read may wait for its next bytes before the tool
    // is dropped (5 seconds; tests shorten it). At the next accept.
    void SetReadTimeout(float seconds) { mReadTimeout = seconds; }

private:
    Debugger() = default;

    bool Listen();
    void AnswerDiscovery();
    // Why the connection ended, printed once.
    void DropConnection(const char* reason);
    // The tool folder: the set text, ZK_DEBUGGER_TOOL, the home settings file.
    std::string FindToolFolder() const;

    posix::CNetServerSocket* mDiscovery = nullptr;
    posix::CNetServerSocket* mNet = nullptr;
    posix::CNetSocket* mConnection = nullptr;
    PacketWriter mPacket;
    int32_t mRenderer = 0;
    std::map<std::string, Module*> mModules;
    int mPort = kAnyDebuggerPort;
    int mFirstPort = kFirstPort;
    bool mListenAny = false;
    std::set<ConnectionListener> mListeners;
    int32_t mLaunchRequests = 0;
    int32_t mToolStarts = 0;
    // A started tool not yet reaped.
    int mToolPid = 0;
    WaitClock mWaitClock = {nullptr, nullptr, nullptr};
    float mReadTimeout = 5.0f;
};

}  // namespace zkf::debugger
