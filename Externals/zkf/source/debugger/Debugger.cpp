/*
 * Connects the running program to an external debugging tool over a socket and passes messages
 * between the tool and the registered modules. Start opens the network and registers the
 * framework's modules; after that Update has to be called regularly, because accepting the tool,
 * answering discovery requests and reading messages all happen in PumpNetwork. At most one tool is
 * connected at a time, and discovery is closed while it is. Each message has a 16-byte head whose
 * module name selects the receiver. Ending a connection goes through Disconnect, which tells the
 * modules and then the listeners.
 */
#include "zkf/debugger/Debugger.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/core/Console.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/CallStackModule.h"
#include "zkf/debugger/ConsoleModule.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/MemoryMonitor.h"
#include "zkf/debugger/Module.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/Profiler.h"
#include "zkf/debugger/TweakersModule.h"
#include "zkf/debugger/VisualizerModule.h"

#include "platform/posix/NetSocket.h"
#include "platform/posix/ProcessCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zkf::debugger {

namespace {

// Message head: payload size, type, module name.
constexpr int kHeadSize = 16;
// The name field has a fixed width with no room for a terminating zero, which is why module names
// may have at most 8 characters.
constexpr int kNameSize = 8;
// Payloads up to this size are read without a heap block.
constexpr uint32_t kLocalPayloadSize = 256;
// A discovery request: "address:port"; the address part must be shorter.
constexpr size_t kMaxRequestAddress = 256;
constexpr int kMaxDatagram = 1000;
constexpr float kWriteTimeout = 1.0f;

// The string is never deleted, so the path can still be read while static objects are destroyed.
std::string& ToolPath()
{
    static std::string* path = new std::string();
    return *path;
}

uint64_t FrameworkMilliseconds(void*)
{
    return GetMilliseconds();
}

void FrameworkSleep(uint32_t ms, void*)
{
    Thread::Sleep(ms);
}

// Written byte by byte, so the result does not depend on the machine's byte order: 300 becomes 2C
// 01 00 00 in hexadecimal.
void WriteLittleEndian(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

uint32_t ReadLittleEndian(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// "address:port" with a dotted IPv4 address shorter than 256 bytes and a
// decimal port from 1 to 65535; anything else is not a request.
bool ParseRequest(const char* text, int length, char* address, int& port)
{
    const char* colon = static_cast<const char*>(std::memchr(text, ':', size_t(length)));
    if (!colon)
        return false;
    // The address must leave room for its terminating zero: 255 characters still fit in the
    // caller's 256 bytes, 256 do not.
    const size_t addressLength = size_t(colon - text);
    if (addressLength >= kMaxRequestAddress)
        return false;
    std::memcpy(address, text, addressLength);
    address[addressLength] = 0;
    if (!posix::isDottedIPv4(address))
        return false;
    const char* digit = colon + 1;
    const char* end = text + length;
    long value = 0;
    int digits = 0;
    // Six digits are enough to see that a port is too large, and the cap keeps the value from
    // overflowing. "123456" is read whole and fails the range test; a seventh digit stays unread
    // and fails the end test.
    while (digit < end && *digit >= '0' && *digit <= '9' && digits < 6) {
        value = value * 10 + (*digit - '0');
        ++digit;
        ++digits;
    }
    // A trailing line end or zero byte is tolerated, nothing else.
    while (digit < end && (*digit == '\n' || *digit == '\r' || *digit == 0))
        ++digit;
    if (digits == 0 || digit != end || value < 1 || value > 65535)
        return false;
    port = int(value);
    return true;
}

}  // namespace

Debugger* Debugger::GetInstance()
{
    // Lives for the process, on the plain C heap so that the memory monitor
    // never sees it: receivers and modules may still refer to it while
    // static objects are destroyed.
    static Debugger* instance = [] {
        void* block = std::malloc(sizeof(Debugger));
        return new (block) Debugger();
    }();
    return instance;
}

// The network comes up before the modules are registered. Each registration is guarded by
// FindModule, because RegisterModule asserts that the name is still free.
bool Debugger::Start(int32_t renderer)
{
    ZKF_ASSERT_MSG(mNet == nullptr, "mNet == NULL");
    if (!posix::netStartup())
        return false;
    mRenderer = renderer;
    if (const char* listen = std::getenv("ZK_DEBUGGER_LISTEN"))
        mListenAny = std::strcmp(listen, "any") == 0;
    if (const char* port = std::getenv("ZK_DEBUGGER_PORT"); port && *port)
        mPort = std::atoi(port);
    StartNetwork();
    // The framework's modules. A second start finds them registered.
    if (CallStackModule* common = CallStackModule::GetInstance(); common && FindModule("COMMON") != common)
        RegisterModule(common);
    if (Profiler* profiler = Profiler::GetInstance(); FindModule("PROFILER") != profiler)
        RegisterModule(profiler);
    if (PerfCounters* counters = &PerfCounters::GetInstance(); FindModule("PERFCNT") != counters)
        RegisterModule(counters);
    if (TweakersModule* tweakers = TweakersModule::GetInstance(); FindModule("TWEAKERS") != tweakers)
        RegisterModule(tweakers);
    if (ConsoleModule* console = ConsoleModule::GetInstance(); FindModule("CONSOLE") != console)
        RegisterModule(console);
    if (NetworkModule* network = NetworkModule::GetInstance(); FindModule("NETWORK") != network)
        RegisterModule(network);
    if (VisualizerModule* visualizer = VisualizerModule::GetInstance(); FindModule("VISUALZR") != visualizer)
        RegisterModule(visualizer);
    // This instance may be null, like the one for COMMON, and is then left out.
    if (MemoryMonitor* memory = MemoryMonitor::GetInstance(); memory && FindModule("MEMORYMO") != memory)
        RegisterModule(memory);
    // The result of the wait is not used: Start succeeds even if no tool arrives within the ten
    // seconds.
    const char* wait = std::getenv("WAIT_CONNECTION");
    if (wait && std::strcmp(wait, "true") == 0)
        WaitForConnection(10.0f);
    return true;
}

// Creates only the sockets that do not exist yet, so calling it again while the network is up
// changes nothing.
void Debugger::StartNetwork()
{
    // A return to the foreground may come before Start.
    posix::netStartup();
    if (!mDiscovery)
        mDiscovery = new posix::CNetServerSocket();
    if (mNet)
        return;
    mNet = new posix::CNetServerSocket();
    Listen();
}

// Disconnects first, so that modules and listeners learn of the end before the sockets go. mPort
// is kept, so the next StartNetwork asks for the same port.
void Debugger::StopNetwork()
{
    Disconnect();
    delete mNet;
    mNet = nullptr;
    delete mDiscovery;
    mDiscovery = nullptr;
}

bool Debugger::Listen()
{
    // A fixed port gets one try; otherwise kPortCount ports are tried in order, starting at
    // mFirstPort.
    const int tries = mPort == kAnyDebuggerPort ? kPortCount : 1;
    for (int i = 0; i < tries; ++i) {
        const int port = mPort == kAnyDebuggerPort ? mFirstPort + i : mPort;
        if (mNet->listen(port, mListenAny)) {
            // The port found replaces the wildcard, so a later Listen tries this one alone. If the
            // first port is taken and the second is free, the program stays on the second from
            // then on.
            mPort = mNet->getPort();
            char name[256];
            mNet->getHostName(name, sizeof(name));
            Console::Print("debugger listening: %s:%d\n", name, mPort);
            return true;
        }
    }
    return false;
}

void Debugger::Update()
{
    // A module must not unregister itself from within Update: that would erase the entry this loop
    // stands on. The same holds for OnConnect and OnDisconnect.
    for (auto& entry : mModules)
        entry.second->Update();
    SetPerfCounter("AllocSize.Debugger", GetAllocSize());
    SetPerfCounter("AllocCount.Debugger", GetAllocCount());
    // Forgetting an ended process is what lets LaunchTool start a new one.
    if (mToolPid > 0 && posix::HasProcessEnded(mToolPid))
        mToolPid = 0;
    PumpNetwork();
}

// Called from PumpNetwork after its test of mNet, which is used here without another one. At most
// one request is handled per call.
void Debugger::AnswerDiscovery()
{
    if (!mDiscovery)
        return;
    // The group is joined on first use and again after a connection has closed the socket. A
    // failed join is simply tried again at the next pump.
    if (!mDiscovery->isOpen() && !mDiscovery->joinMulticast(kDiscoveryGroup, kDiscoveryPort, mListenAny))
        return;
    char request[kMaxDatagram + 1];
    const int length = mDiscovery->receiveFrom(request, kMaxDatagram);
    if (length <= 0)
        return;
    char address[kMaxRequestAddress];
    int port = 0;
    if (!ParseRequest(request, length, address, port))
        return;
    // Only a tool on this machine is answered: a datagram naming any other
    // address would make the program send wherever a stranger asks.
    char own[64];
    const bool isOwn = mNet->getHostAddress(own, sizeof(own)) && std::strcmp(own, address) == 0;
    if (!isOwn && !posix::isLoopbackAddress(address))
        return;
    char identification[kMaxDatagram];
    GetIdentification(identification, sizeof(identification));
    // The answer goes to the address and port written in the request, not to the datagram's
    // sender, and carries no terminating zero.
    mDiscovery->sendTo(address, port, identification, int(std::strlen(identification)));
}

void Debugger::PumpNetwork()
{
    if (!mNet)
        return;
    if (!mConnection) {
        AnswerDiscovery();
        posix::CNetSocket* accepted = mNet->accept();
        if (!accepted) {
            // The listening socket may have failed to open or been closed since; each pump without
            // a tool tries again.
            if (!mNet->isOpen())
                Listen();
            return;
        }
        accepted->setNonBlocking(false);
        // Blocking, yet bounded: a tool that stops in the middle of a
        // message is dropped instead of holding the frame.
        accepted->setReceiveTimeout(mReadTimeout);
        mConnection = accepted;
        if (mDiscovery)
            mDiscovery->close();
        // The modules hear of the tool when it announces itself (COMMON
        // message 3), not when its socket is accepted.
    }
    if (!mConnection->isValid()) {
        DropConnection("socket error");
        return;
    }
    // The connection is tested on every round because OnMessage runs module code, and a Disconnect
    // made there leaves mConnection null.
    while (mConnection && mConnection->hasData()) {
        uint8_t head[kHeadSize];
        int count = mConnection->read(head, 4, mReadTimeout);
        if (count != 4 || !mConnection->isValid()) {
            // Nothing read at a message boundary is an ordinary close by the tool; one to three
            // bytes mean it stopped in the middle of a head.
            DropConnection(count == 0 ? "closed by the tool" : "message head cut short");
            return;
        }
        count = mConnection->read(head + 4, 4, mReadTimeout);
        if (count != 4 || !mConnection->isValid()) {
            DropConnection("message head cut short");
            return;
        }
        // One byte longer than the field and zeroed, so that a name using all 8 characters is
        // still terminated.
        char name[kNameSize + 1] = {};
        count = mConnection->read(name, kNameSize, mReadTimeout);
        if (count != kNameSize || !mConnection->isValid()) {
            DropConnection("message head cut short");
            return;
        }
        const uint32_t size = ReadLittleEndian(head);
        const int32_t type = int32_t(ReadLittleEndian(head + 4));
        // Tested before any memory is taken for the payload. The stream cannot be picked up again
        // without reading the announced bytes, so the tool is dropped.
        if (size > kMaxPayloadSize) {
            Console::PrintLn("debugger: message of %u bytes for \"%s\" exceeds %u, dropping the tool", size, name,
                             kMaxPayloadSize);
            Disconnect();
            return;
        }
        uint8_t local[kLocalPayloadSize];
        uint8_t* payload = local;
        // A payload of 256 bytes stays in the local buffer, one of 257 takes a block from Alloc.
        // That call can also fail because of the limit set there, not just for lack of memory.
        if (size > kLocalPayloadSize) {
            payload = static_cast<uint8_t*>(Alloc(size));
            if (!payload) {
                Console::PrintLn("debugger: no memory for a message of %u bytes, dropping the tool", size);
                Disconnect();
                return;
            }
        }
        if (size != 0) {
            count = mConnection->read(payload, int(size), mReadTimeout);
            // A negative count turns into a huge unsigned number here and so also differs from the
            // size.
            if (uint32_t(count) != size || !mConnection->isValid()) {
                if (payload != local)
                    Free(payload);
                DropConnection("message payload cut short");
                return;
            }
        }
        // A module unknown here is read whole and dropped, so that the next
        // message starts where it should.
        auto found = mModules.find(name);
        if (found != mModules.end()) {
            // The payload lasts only until the end of this round, so a module has to copy whatever
            // it wants to keep before OnMessage returns.
            PacketReader reader(payload, size);
            found->second->OnMessage(type, reader);
        }
        if (payload != local)
            Free(payload);
    }
}

void Debugger::DropConnection(const char* reason)
{
    Console::PrintLn("debugger: tool disconnected (%s)", reason);
    Disconnect();
}

// Blocks the caller, pumping the network about every 5 ms. With 10.0 seconds the limit is 10000
// ms; with 0 it returns at once without pumping, true only if a tool is already connected.
bool Debugger::WaitForConnection(float seconds)
{
    // The clock is copied, so a SetWaitClock during the wait affects the next wait only. One
    // without a milliseconds function counts as not set.
    const WaitClock clock =
        mWaitClock.milliseconds ? mWaitClock : WaitClock{&FrameworkMilliseconds, &FrameworkSleep, nullptr};
    const uint64_t start = clock.milliseconds(clock.user);
    const auto limit = uint64_t(seconds * 1000.0f);
    while (!IsConnected()) {
        if (clock.milliseconds(clock.user) - start >= limit)
            return false;
        PumpNetwork();
        if (IsConnected())
            break;
        clock.sleep(5, clock.user);
    }
    return true;
}

void Debugger::SetWaitClock(const WaitClock* clock)
{
    mWaitClock = clock ? *clock : WaitClock{nullptr, nullptr, nullptr};
}

void Debugger::Disconnect()
{
    // Cleared before anyone is told, so a module that sends from OnDisconnect reaches a Send that
    // does nothing.
    if (mConnection) {
        delete mConnection;
        mConnection = nullptr;
    }
    // Runs even if there was no connection, as when StopNetwork is called without a tool, so
    // modules and listeners must accept a disconnect that no connect came before.
    for (auto& entry : mModules)
        entry.second->OnDisconnect();
    for (ConnectionListener listener : mListeners)
        listener(false);
}

void Debugger::Send(const PacketWriter& packet, const char* module)
{
    if (!mConnection)
        return;
    const size_t length = std::strlen(module);
    ZKF_ASSERT_MSG(length <= kNameSize, "module->GetName().size() <= 8");
    uint8_t head[kHeadSize] = {};
    WriteLittleEndian(head, packet.GetSize());
    WriteLittleEndian(head + 4, uint32_t(packet.GetType()));
    // Shorter names are padded by the zeroed head: "CONSOLE" leaves one zero byte, "PROFILER"
    // fills all eight. The copy is bounded as well, so it stays inside the head even if the
    // assertion does not stop the program.
    std::memcpy(head + 8, module, length < size_t(kNameSize) ? length : size_t(kNameSize));
    // Errors stay in the connection; the next pump ends it.
    mConnection->write(head, kHeadSize, kWriteTimeout);
    // A message without payload is the head alone; PumpNetwork likewise reads no payload when the
    // size is 0.
    if (packet.GetSize() != 0)
        mConnection->write(packet.GetData(), int(packet.GetSize()), kWriteTimeout);
}

void Debugger::Send(const PacketWriter& packet, const Module& module)
{
    Send(packet, module.GetName().c_str());
}

// Only the pointer is stored, so the module must stay alive until UnregisterModule has removed it.
void Debugger::RegisterModule(Module* module)
{
    ZKF_ASSERT_MSG(module->mName.size() <= kNameSize, "module->mName.size() <= 8");
    ZKF_ASSERT_MSG(mModules.find(module->mName) == mModules.end(), "mModules.find(module->mName) == mModules.end()");
    mModules[module->mName] = module;
    module->mHost = this;
}

void Debugger::UnregisterModule(Module* module)
{
    if (mModules.empty())
        return;
    auto found = mModules.find(module->mName);
    ZKF_ASSERT_MSG(found != mModules.end(), "mModules.find(module->mName) != mModules.end()");
    // A module that lost its name to a later registration leaves that one
    // in place.
    if (found != mModules.end() && found->second == module)
        mModules.erase(found);
    // Cleared only if this debugger is still the host, so a module registered elsewhere keeps its
    // own.
    if (module->mHost == this)
        module->mHost = nullptr;
}

Module* Debugger::FindModule(const char* name) const
{
    auto found = mModules.find(name);
    return found != mModules.end() ? found->second : nullptr;
}

// The listener hears of later changes only; it is not called for a tool that is already connected.
void Debugger::AddConnectionListener(ConnectionListener listener)
{
    mListeners.insert(listener);
}

// Modules are told before the listeners, the same order as in Disconnect.
void Debugger::AnnounceConnection()
{
    for (auto& entry : mModules)
        entry.second->OnConnect();
    for (ConnectionListener listener : mListeners)
        listener(true);
}

const char* Debugger::GetRendererName(int32_t renderer)
{
    // Whole values are matched, not single bits. 3 is 1 + 2 and 28 is 4 + 8 + 16, so both name a
    // family of the entries before them, but a sum without a case of its own, such as 12, gives
    // "Unknown".
    switch (renderer) {
    case 0:
        return "Null";
    case 1:
        return "OpenGL ES 1";
    case 2:
        return "OpenGL ES 2";
    case 3:
        return "OpenGL ES";
    case 4:
        return "OpenGL Fixed";
    case 8:
        return "OpenGL GLSL";
    case 16:
        return "OpenGL Cg";
    case 28:
        return "OpenGL";
    case 32:
        return "Direct3D 11";
    case 64:
        return "sceGXM";
    case 128:
        return "Platform Specific";
    default:
        return "Unknown";
    }
}

void Debugger::GetIdentification(char* buffer, int length) const
{
    if (length <= 0)
        return;
    char name[256] = {};
    // A socket of its own supplies the host name, so this does not depend on mNet.
    posix::CNetServerSocket names;
    names.getHostName(name, sizeof(name));
    const int written = std::snprintf(buffer, size_t(length), "host=%s:%d\nrenderer=%s\nos=%s\nidentifier=%s\n", name,
                                      mPort, GetRendererName(mRenderer), GetOSName(), "Default Identifier");
    ZKF_ASSERT_MSG(written >= 0 && written < length, "strlen(buffer) < length");
}

bool Debugger::GetHostAddress(char* buffer, int size) const
{
    if (!mNet || size <= 0)
        return false;
    // Listening on the loopback interface only, the tool must come through it.
    if (!mListenAny) {
        std::snprintf(buffer, size_t(size), "127.0.0.1");
        return true;
    }
    return mNet->getHostAddress(buffer, size);
}

// Null or an empty string removes the set folder, and FindToolFolder goes back to the environment
// and the settings file.
void Debugger::SetToolPath(const char* folder)
{
    ToolPath() = folder ? folder : "";
}

// The folder given to SetToolPath wins over ZK_DEBUGGER_TOOL, which wins over the settings file.
// An empty result means that no tool is configured.
std::string Debugger::FindToolFolder() const
{
    if (!ToolPath().empty())
        return ToolPath();
    if (const char* tool = std::getenv("ZK_DEBUGGER_TOOL"); tool && *tool)
        return tool;
    // "Path=<folder>" in the home folder's settings file.
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return std::string();
    const std::string file = std::string(home) + "/.zkfdebugger";
    std::FILE* settings = std::fopen(file.c_str(), "r");
    if (!settings)
        return std::string();
    std::string folder;
    char line[1024];
    while (std::fgets(line, sizeof(line), settings)) {
        if (std::strncmp(line, "Path=", 5) != 0)
            continue;
        // Skips the five characters of "Path=": the line "Path=/opt/zkf" gives "/opt/zkf" once its
        // line end is removed. The first such line decides, even if its folder is empty.
        folder = line + 5;
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
            folder.pop_back();
        break;
    }
    std::fclose(settings);
    return folder;
}

void Debugger::LaunchTool()
{
    // Counts every request, while mToolStarts counts only the processes really started.
    ++mLaunchRequests;
    if (mConnection) {
        // The tool is there already: ask it to come to the front.
        if (CallStackModule* common = CallStackModule::GetInstance())
            common->SendActivate();
        return;
    }
    if (!mNet) {
        Console::PrintLn("debugger: the network is not started, no tool to launch");
        return;
    }
    const std::string folder = FindToolFolder();
    if (folder.empty())
        return;
    // A tool started earlier may still be on its way to connecting. Its id stays set until Update
    // sees the process end.
    if (mToolPid > 0)
        return;
    char address[64] = {};
    if (!GetHostAddress(address, sizeof(address)))
        return;
    const std::string program = folder + "/tools/debugger/zkfDebugger";
    char port[16];
    std::snprintf(port, sizeof(port), "%d", mPort);
    char connect[] = "-connect";
    // The list holds pointers into program, address and port, which must outlive the call below,
    // and ends with a null pointer as process arguments do.
    char* arguments[] = {const_cast<char*>(program.c_str()), connect, address, port, nullptr};
    int pid = 0;
    const int error = posix::SpawnProcess(program.c_str(), arguments, pid);
    if (error != 0) {
        Console::PrintLn("debugger: cannot start \"%s\": %s", program.c_str(), std::strerror(error));
        return;
    }
    mToolPid = pid;
    ++mToolStarts;
}

}  // namespace zkf::debugger
