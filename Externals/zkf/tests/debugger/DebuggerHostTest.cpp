// The debugger host against the test client over loopback. The host is the
// process's one instance: the environment below starts it once for the
// program on a port the system picks; each test leaves it listening with no
// tool connected and no test module registered. Discovery uses the fixed
// group port, so this program runs under its CTest resource lock.

#include "zkf/core/Console.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"
#include "zkf/event/AppEvents.h"

#include "app/DebuggerEventReceiver.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/ConsoleCapture.h>
#include <zktest/ScopedEnv.h>
#include <zktest/TempFolder.h>
#include <zktest/WaitUntil.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using hosttest::Connect;
using hosttest::Host;
using hosttest::PumpUntil;
using hosttest::PumpUntilDisconnected;
using hosttest::PumpWhile;
using zkf::debugger::Debugger;

// Runs one shared host through discovery, message delivery, bad input, timeouts, restarts and tool
// launching, with a client connection or a worker thread in the part of the tool. The host acts on
// the network when a frame is stepped, so tests step frames on their own thread through the Pump
// helpers while they wait. TestModule records what is delivered, and Registered keeps it known to
// the host for one scope. State set on the host, such as its port, read timeout, wait clock or
// tool path, outlives a test, so the test that changes it also puts it back.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // With this variable set, Start waits for a tool to connect. A value inherited from the
        // shell would hold up the whole program here, so it is unset while SetUp runs.
        zktest::ScopedEnv noWait("WAIT_CONNECTION", nullptr);
        Host().SetPort(0);
        ASSERT_TRUE(Host().Start(8));
        ASSERT_TRUE(Host().IsNetworkStarted());
    }
    void TearDown() override { Host().StopNetwork(); }
};

// The initializer runs before main, which registers the environment without a main of our own.
// Googletest takes ownership and deletes the object, and nothing reads the pointer.
[[maybe_unused]] ::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

// Records what the host hands it.
class TestModule : public zkf::debugger::Module {
public:
    // MessagesReachTheirModuleWhole addresses the module by this default name and receives the
    // echo under it, so the two have to change together.
    explicit TestModule(const char* name = "TESTMOD") : Module(name, "test/plugin") {}
    void OnMessage(int32_t type, zkf::debugger::PacketReader& reader) override
    {
        types.push_back(type);
        // An empty payload still adds an empty vector, which keeps payloads, types and
        // heapBlocksDuringMessage in step: the same index means the same message in all three.
        std::vector<uint8_t> bytes(reader.Available());
        reader.Read(bytes.data(), bytes.size());
        payloads.push_back(bytes);
        // Sampled while the message is still being handled, so a test can compare it with a count
        // taken before sending and see whether the payload needed a heap block.
        heapBlocksDuringMessage.push_back(zkf::debugger::GetAllocCount());
        if (echo) {
            zkf::debugger::PacketWriter& packet = GetPacket();
            // The answer's type is the request's plus 100 and its body is the number of bytes
            // received: type 4 with 300 bytes comes back as type 104 holding 300.
            packet.Begin(type + 100).WriteInt32(int32_t(bytes.size()));
            Send(packet);
        }
    }
    void OnConnect() override { ++connects; }
    void OnDisconnect() override { ++disconnects; }

    std::vector<int32_t> types;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint64_t> heapBlocksDuringMessage;
    int connects = 0;
    int disconnects = 0;
    bool echo = false;
};

// Registers a test module for one test.
class Registered {
public:
    // The host is given the module's address, so the module must outlive this object. Declaring
    // the module first in the test gives that order of destruction.
    explicit Registered(TestModule& module) : mModule(module) { Host().RegisterModule(&module); }
    // Being a destructor, this also runs when a failed ASSERT returns early from the test, so the
    // host is not left with a pointer to a dead module.
    ~Registered() { Host().UnregisterModule(&mModule); }

private:
    TestModule& mModule;
};

// Asks the group who is there and returns the answers for this host's port. The client's wait
// blocks, so it runs on PumpWhile's worker while this thread steps the frames that answer it.
// Silence until the timeout is not an error: the result is then empty.
std::vector<dbgclient::Answer> Discover(int timeoutMs)
{
    dbgclient::DiscoverOptions options;
    options.wantPort = Host().GetPort();
    options.timeoutMs = timeoutMs;
    std::vector<dbgclient::Answer> answers;
    // A datagram sent before the host has joined the group is lost: the
    // frame before the request joins it.
    Host().Update();
    PumpWhile([&] {
        std::string error;
        EXPECT_TRUE(dbgclient::Discover(options, answers, error)) << error;
    });
    return answers;
}

void PumpUntilMessages(const TestModule& module, size_t count)
{
    // Not fatal: a caller that goes on to use the last message has to assert the size itself.
    EXPECT_TRUE(PumpUntil([&] { return module.types.size() >= count; }));
}

std::string HostName()
{
    // The zeroed buffer and the size less one keep the name terminated even when it is cut to fit.
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    return name;
}

TEST(DebuggerHostTest, DiscoveryAnswersUntilAToolConnects)
{
    TestModule module;
    Registered registered(module);
    std::vector<dbgclient::Answer> answers = Discover(5000);
    // Fatal, because the checks below index the first answer.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].fields["host"], HostName() + ":" + std::to_string(Host().GetPort()));
    EXPECT_EQ(answers[0].fields["renderer"], "OpenGL GLSL");
    EXPECT_EQ(answers[0].fields["os"], "Linux");
    EXPECT_EQ(answers[0].fields["identifier"], "Default Identifier");

    {
        // The inner scope is the tool's lifetime: leaving it destroys the client, and that is the
        // close the host has to notice afterwards.
        dbgclient::Connection client;
        Connect(client);
        // Accepted, the tool is not announced yet: the modules hear of it
        // when it says so (COMMON message 3).
        EXPECT_EQ(module.connects, 0);
        ASSERT_TRUE(client.Send({"COMMON", 3, {}}));
        EXPECT_TRUE(PumpUntil([&] { return module.connects == 1; }));
        // Connected: the discovery socket is closed, nobody answers.
        EXPECT_TRUE(Discover(300).empty());
    }
    // The tool closed: the next frame disconnects, every module hears it,
    // and discovery is answered again.
    PumpUntilDisconnected();
    EXPECT_FALSE(Host().IsConnected());
    EXPECT_EQ(module.disconnects, 1);
    EXPECT_EQ(Discover(5000).size(), 1u);
}

TEST(DebuggerHostTest, DiscoveryDropsWhatIsNotARequestFromThisMachine)
{
    // Our own reply socket: a request that names it and is answered shows
    // here; one that is dropped leaves it silent.
    const int reply = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(reply, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The address was bound with port 0, so the system chose one. Reading it back gives the number
    // that the requests below must name.
    socklen_t length = sizeof(address);
    getsockname(reply, reinterpret_cast<sockaddr*>(&address), &length);
    in_addr loopback = {htonl(INADDR_LOOPBACK)};
    // Sends the group's datagrams out through the loopback interface, so they stay on this
    // machine.
    ASSERT_EQ(setsockopt(reply, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof(loopback)), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    struct Case {
        std::string request;
        bool answered;
    };
    // One trailing newline is accepted, any other tail shown here is not. The port plus 65536
    // catches a parser that cuts to 16 bits: with port 40000 the request says 105536, which would
    // wrap back to 40000 and be answered.
    const Case cases[] = {
        {"127.0.0.1:" + port, true},
        {"127.0.0.1:" + port + "\n", true},
        {"127.0.0.1" + port, false},  // no colon
        {std::string(300, '1') + ":" + port, false},
        {"localhost:" + port, false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:" + std::to_string(ntohs(address.sin_port) + 65536), false},
        {"127.0.0.1:" + port + "x", false},
        {"127.0.0.1:", false},
    };
    sockaddr_in group = {};
    group.sin_family = AF_INET;
    group.sin_port = htons(Debugger::kDiscoveryPort);
    inet_pton(AF_INET, Debugger::kDiscoveryGroup, &group.sin_addr);
    Host().Update();
    for (const Case& c : cases) {
        ASSERT_GT(
            sendto(reply, c.request.data(), c.request.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof(group)),
            0);
        // Other programs on this machine may answer too (a game a test
        // runs): only this host's answer, naming its port, counts.
        const std::string ours = "host=" + HostName() + ":" + std::to_string(Host().GetPort()) + "\n";
        bool answered = false;
        PumpWhile([&] {
            // A case that expects silence has to sit out its whole wait, so it gets 200 ms; the
            // seven of them cost about 1.4 seconds. An expected answer ends the loop as soon as it
            // arrives and can afford a long bound.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.answered ? 5000 : 200);
            while (!answered) {
                // The time left is worked out again on each pass, so answers from other programs
                // cannot push the deadline back.
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                pollfd entry = {reply, POLLIN, 0};
                if (left.count() <= 0 || poll(&entry, 1, int(left.count())) <= 0)
                    break;
                char buffer[1100];
                const ssize_t n = recv(reply, buffer, sizeof(buffer), 0);
                // A match at position 0 means the reply begins with our host line. Any other reply
                // leaves the flag false and the loop goes on waiting.
                if (n > 0)
                    answered = std::string(buffer, size_t(n)).rfind(ours, 0) == 0;
            }
        });
        EXPECT_EQ(answered, c.answered) << c.request.substr(0, 40);
    }
    close(reply);
}

TEST(DebuggerHostTest, MessagesReachTheirModuleWhole)
{
    TestModule module;
    module.echo = true;
    Registered registered(module);
    dbgclient::Connection client;
    Connect(client);
    struct Case {
        const char* module;
        int32_t type;
        size_t size;
        bool delivered;
        bool heapBlock;  // whether the payload took a block of the debugger heap
    };
    // The sizes 256 and 300 lie on either side of the limit up to which a payload takes no heap
    // block. The unknown module comes between good messages so that a wrongly skipped payload
    // would spoil the one after it.
    const Case cases[] = {
        {"TESTMOD", 1, 0, true, false},
        {"NOSUCH", 2, 40, false, false},
        {"TESTMOD", 3, 256, true, false},
        {"TESTMOD", 4, 300, true, true},
    };
    for (const Case& c : cases) {
        dbgclient::Message message{c.module, c.type, std::vector<uint8_t>(c.size)};
        // The bytes run 1, 8, 15 and so on, modulo 256. As 7 is odd, the pattern repeats only
        // after 256 bytes, so a shifted or missing byte shows in the comparison.
        for (size_t i = 0; i < c.size; ++i)
            message.payload[i] = uint8_t(i * 7 + 1);
        const size_t before = module.types.size();
        // Read before sending, since the host may take the block in any frame after that.
        const uint64_t blocks = zkf::debugger::GetAllocCount();
        ASSERT_TRUE(client.Send(message));
        if (!c.delivered) {
            // A message for no module is read whole and dropped: the next
            // one is read from where it should start.
            continue;
        }
        PumpUntilMessages(module, before + 1);
        ASSERT_EQ(module.types.size(), before + 1) << c.type;
        EXPECT_EQ(module.types.back(), c.type);
        EXPECT_EQ(module.payloads.back(), message.payload) << c.type;
        EXPECT_EQ(module.heapBlocksDuringMessage.back() > blocks, c.heapBlock) << c.type;
        // No frame is stepped during this wait. It works because the module sent its echo from
        // within the frame that delivered the message.
        std::optional<dbgclient::Message> reply = client.Receive("TESTMOD", 5000);
        ASSERT_TRUE(reply.has_value()) << c.type;
        EXPECT_EQ(reply->type, c.type + 100);
        dbgclient::PayloadReader reader(reply->payload);
        int32_t size = -1;
        EXPECT_TRUE(reader.Int32(size));
        EXPECT_EQ(size, int32_t(c.size));
    }
    // Type 2 is absent: the message for the unknown module was not handed to this one instead.
    EXPECT_EQ(module.types, (std::vector<int32_t>{1, 3, 4}));
    client.Close();
    PumpUntilDisconnected();
}

TEST(DebuggerHostTest, BadInputFromTheToolDisconnectsIt)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* printed;
    };
    // The size comes first, low byte first. In the last case 1, 0, 0, 4 reads as 0x04000001, or
    // 67108865, one more than the bound. The third case announces 10 payload bytes and brings 3.
    const Case cases[] = {
        {"head cut short", {5, 0, 0, 0, 1, 0, 0, 0, 'T', 'E'}, "message head cut short"},
        {"size cut short", {5, 0}, "message head cut short"},
        {"payload shorter than its size",
         {10, 0, 0, 0, 1, 0, 0, 0, 'T', 'E', 'S', 'T', 'M', 'O', 'D', 0, 1, 2, 3},
         "message payload cut short"},
        {"size above the bound", {1, 0, 0, 4, 1, 0, 0, 0, 'T', 'E', 'S', 'T', 'M', 'O', 'D', 0}, "exceeds 67108864"},
    };
    TestModule module;
    Registered registered(module);
    for (const Case& c : cases) {
        // A new capture for each case, so a line printed for an earlier one cannot satisfy this
        // one's check.
        zktest::ConsoleCapture console;
        dbgclient::Connection client;
        Connect(client);
        ASSERT_TRUE(client.SendRaw(c.bytes.data(), c.bytes.size())) << c.what;
        // Ending here leaves the host with fewer bytes than announced.
        if (std::string(c.what) != "size above the bound")
            client.Close();
        PumpUntilDisconnected();
        EXPECT_FALSE(Host().IsConnected()) << c.what;
        EXPECT_TRUE(console.Has(c.printed)) << c.what << ": " << console.text;
        EXPECT_TRUE(module.types.empty()) << c.what;
        // Still open on this side only for the oversized message, where the host must have been
        // the one to close.
        if (client.IsOpen()) {
            EXPECT_TRUE(client.WaitClosed(5000)) << c.what;
        }
    }
    // One disconnect per case, although none of these clients announced itself with COMMON message
    // 3: OnDisconnect can come without an OnConnect before it.
    EXPECT_EQ(module.disconnects, int(std::size(cases)));
}

TEST(DebuggerHostTest, AToolStoppingInAMessageIsDroppedAfterTheReadTimeout)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* printed;
    };
    // The first stops two bytes into the second number. The second announces four payload bytes
    // and sends one.
    const Case cases[] = {
        {"in the head", {5, 0, 0, 0, 1, 0}, "message head cut short"},
        {"in the payload", {4, 0, 0, 0, 1, 0, 0, 0, 'T', 'E', 'S', 'T', 'M', 'O', 'D', 0, 1}, "payload cut short"},
    };
    TestModule module;
    Registered registered(module);
    // The host waits this long for the rest of a message, so 0.05 seconds keeps the two stalls
    // short. The value is put back to 5 below because later tests share the host.
    Host().SetReadTimeout(0.05f);
    for (const Case& c : cases) {
        zktest::ConsoleCapture console;
        dbgclient::Connection client;
        Connect(client);
        // The connection stays open and silent after these bytes.
        ASSERT_TRUE(client.SendRaw(c.bytes.data(), c.bytes.size())) << c.what;
        PumpUntilDisconnected();
        EXPECT_TRUE(console.Has(c.printed)) << c.what << ": " << console.text;
        EXPECT_TRUE(client.WaitClosed(5000)) << c.what;
    }
    Host().SetReadTimeout(5.0f);
    EXPECT_TRUE(module.types.empty());
}

TEST(DebuggerHostTest, SystemEventsCloseAndReopenOnTheSamePort)
{
    TestModule module;
    Registered registered(module);
    dbgclient::Connection client;
    Connect(client);
    // The system picked this port, so reopening on it shows that the host kept the number and did
    // not ask for a new one.
    const int port = Host().GetPort();
    zkf::DebuggerEventReceiver receiver;
    zkf::SystemEvent event;
    event.mState = zkf::SYSTEM_STATE_BACKGROUND;
    // No frame is stepped before the checks that follow, so the disconnect, the modules' notice
    // and the closing of the network all have to happen inside this call.
    EXPECT_FALSE(receiver.OnEvent(event));
    EXPECT_FALSE(Host().IsConnected());
    EXPECT_FALSE(Host().IsNetworkStarted());
    EXPECT_EQ(module.disconnects, 1);
    EXPECT_TRUE(client.WaitClosed(5000));

    event.mState = zkf::SYSTEM_STATE_FOREGROUND;
    EXPECT_FALSE(receiver.OnEvent(event));
    EXPECT_TRUE(Host().IsNetworkStarted());
    EXPECT_EQ(Host().GetPort(), port);
    // A new client proves that the reopened port really accepts, beyond the host saying that its
    // network is started.
    dbgclient::Connection again;
    Connect(again);
    again.Close();
    PumpUntilDisconnected();
}

// A loopback TCP socket listening on `port` (0: one the system picks), or -1.
int ListenOnLoopback(int port)
{
    const int handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The tests run left to right and stop at the first failure, so bind and listen are not tried
    // on a bad handle. On success the caller owns the handle and has to close it.
    if (handle < 0 || bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(handle, 1) != 0) {
        if (handle >= 0)
            close(handle);
        return -1;
    }
    return handle;
}

int PortOf(int handle)
{
    // Tells which port the system chose for a socket bound to port 0.
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

TEST(DebuggerHostTest, WalksTheRangeToTheFirstFreePort)
{
    // A range of three free ports of its own, away from 7940 where other
    // programs on this machine listen: the first two taken, as other
    // programs might, the third checked free and let go.
    std::vector<int> taken;
    // Zero stands for no range found yet, and it ends the search once a real port replaces it.
    int first = 0;
    for (int attempt = 0; attempt < 50 && first == 0; ++attempt) {
        const int start = ListenOnLoopback(0);
        ASSERT_GE(start, 0);
        const int port = PortOf(start);
        // The bound keeps the third port valid: 65533 leads to 65534 and 65535, while 65534 would
        // need 65536. A failure here passes on as -1, so the third is not tried.
        const int second = port < 65534 ? ListenOnLoopback(port + 1) : -1;
        const int third = second >= 0 ? ListenOnLoopback(port + 2) : -1;
        if (third >= 0) {
            // Released so that the host can bind it, while the first two stay held to be in its
            // way.
            close(third);
            taken = {start, second};
            first = port;
        } else {
            // A run that falls short is let go whole before the next attempt starts from another
            // port.
            close(start);
            if (second >= 0)
                close(second);
        }
    }
    ASSERT_NE(first, 0) << "no three free ports in a row";
    const int port = Host().GetPort();
    Host().StopNetwork();
    // This value makes the host search upward from its first port. A definite number would be
    // tried as it stands.
    Host().SetPort(Debugger::kAnyDebuggerPort);
    Host().SetFirstPort(first);
    {
        zktest::ConsoleCapture console;
        Host().StartNetwork();
        // If the range starts at 41000, then 41000 and 41001 are busy and the host settles on
        // 41002. The exact console text below also shows that the busy ports are passed over
        // without a line.
        EXPECT_EQ(Host().GetPort(), first + 2);
        EXPECT_EQ(console.text, "debugger listening: " + HostName() + ":" + std::to_string(first + 2) + "\n");
    }
    for (int handle : taken)
        close(handle);
    // Stopped again before the settings change back, so that the next start uses the port the
    // other tests began with.
    Host().StopNetwork();
    Host().SetFirstPort(Debugger::kFirstPort);
    Host().SetPort(port);
    Host().StartNetwork();
    EXPECT_EQ(Host().GetPort(), port);
}

TEST(DebuggerHostTest, WaitConnectionGivesUpAfterTenSecondsOfItsClock)
{
    // Time moves only when Sleep is called, so the wait takes ten seconds on this clock and hardly
    // any real time. Both functions are static and find the clock through the user pointer.
    struct FakeClock {
        uint64_t now = 0;
        int sleeps = 0;
        static uint64_t Milliseconds(void* user) { return static_cast<FakeClock*>(user)->now; }
        static void Sleep(uint32_t ms, void* user)
        {
            static_cast<FakeClock*>(user)->now += ms;
            ++static_cast<FakeClock*>(user)->sleeps;
        }
    } clock;
    const Debugger::WaitClock wait = {&FakeClock::Milliseconds, &FakeClock::Sleep, &clock};
    Host().SetWaitClock(&wait);
    // The host is already running. It is stopped so that Start goes through its startup, including
    // the wait, once more.
    Host().StopNetwork();
    {
        zktest::ScopedEnv waitConnection("WAIT_CONNECTION", "true");
        EXPECT_TRUE(Host().Start(8));
    }
    // The wait clock lives on this test's stack, so the host must let go of it before the test
    // returns.
    Host().SetWaitClock(nullptr);
    EXPECT_FALSE(Host().IsConnected());
    // 10000 ms in 2000 sleeps means the host looks for a tool every 5 ms. Giving up is no failure:
    // Start returned true and the network stays open.
    EXPECT_EQ(clock.now, 10000u);
    EXPECT_EQ(clock.sleeps, 2000);
    EXPECT_TRUE(Host().IsNetworkStarted());
}

TEST(DebuggerHostTest, LaunchToolStartsTheToolOfTheFolder)
{
    zktest::TempFolder folder("dbghost");
    folder.MakeDir("tools");
    folder.MakeDir("tools/debugger");
    // Records its arguments, then moves the record into place in one step.
    folder.Write("tools/debugger/zkfDebugger",
                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n");
    ASSERT_EQ(chmod((folder / "tools/debugger/zkfDebugger").c_str(), 0755), 0);
    zktest::TempFolder home("dbghome");
    // Together with the empty home below, this hides any tool folder set up on the machine, which
    // would otherwise be found and started. Both variables are restored at the end.
    zktest::ScopedEnv noTool("ZK_DEBUGGER_TOOL", nullptr);
    zktest::ScopedEnv emptyHome("HOME", home.Path().c_str());

    // No folder anywhere: nothing happens.
    const int32_t started = Host().GetToolStartCount();
    Debugger::SetToolPath("");
    Host().LaunchTool();
    EXPECT_EQ(Host().GetToolStartCount(), started);

    struct Case {
        const char* what;
        std::function<void()> name;  // names the folder
    };
    // The order matters: each step removes the source named before it, so that one source at a
    // time can lead to the folder. The settings file has another key first, so the path has to be
    // looked up by its key.
    const Case cases[] = {
        {"set path", [&] { Debugger::SetToolPath(folder.Path().c_str()); }},
        {"environment",
         [&] {
             Debugger::SetToolPath("");
             setenv("ZK_DEBUGGER_TOOL", folder.Path().c_str(), 1);
         }},
        {"home settings",
         [&] {
             unsetenv("ZK_DEBUGGER_TOOL");
             home.Write(".zkfdebugger", "Other=1\nPath=" + folder.Path() + "\n");
         }},
    };
    for (const Case& c : cases) {
        c.name();
        // Removes the record of the case before. Left in place, it would end the wait below before
        // the new process had written anything.
        unlink((folder / "tools/debugger/zkfDebugger.args").c_str());
        const int32_t before = Host().GetToolStartCount();
        Host().LaunchTool();
        EXPECT_EQ(Host().GetToolStartCount(), before + 1) << c.what;
        // The script is a process of its own: its pace is the system's.
        EXPECT_TRUE(zktest::WaitUntil([&] { return folder.Has("tools/debugger/zkfDebugger.args"); }, 10.0)) << c.what;
        // The script prints one argument per line, so this checks their number and order as well
        // as the port.
        EXPECT_EQ(folder.Read("tools/debugger/zkfDebugger.args"),
                  "-connect\n127.0.0.1\n" + std::to_string(Host().GetPort()) + "\n")
            << c.what;
        // Reaped by a frame once it has ended.
        EXPECT_TRUE(zktest::WaitUntil(
            [&] {
                Host().Update();
                return !Host().IsToolRunning();
            },
            10.0))
            << c.what;
    }
    Debugger::SetToolPath("");

    // Without a network: one console line and nothing else.
    Host().StopNetwork();
    {
        zktest::ConsoleCapture console;
        const int32_t before = Host().GetToolStartCount();
        Debugger::SetToolPath(folder.Path().c_str());
        Host().LaunchTool();
        Debugger::SetToolPath("");
        EXPECT_EQ(Host().GetToolStartCount(), before);
        EXPECT_EQ(console.text, "debugger: the network is not started, no tool to launch\n");
    }
    // Later tests expect a listening host, so the network is started again.
    Host().StartNetwork();
}

}  // namespace
