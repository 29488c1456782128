// "CONSOLE" and "NETWORK" against the test client over loopback. Frames are
// stepped on the test's thread; a COMMON identification request fences what
// the host sent before it.

#include "zkf/debugger/ConsoleModule.h"
#include "zkf/debugger/Debugger.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/AssertRecorder.h>
#include <zktest/RunProgram.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace consolemoduletest {

using hosttest::Connect;
using hosttest::Host;
using hosttest::PumpUntilDisconnected;
using zkf::debugger::ConsoleModule;
using zkf::debugger::NetworkModule;

using hosttest::Drain;
using hosttest::Fence;

// The fence comes before the drain, so messages the host sent earlier have arrived and a count of
// 0 is a real result. Only the first message is decoded; any count other than the expected one is
// reported.
std::vector<dbgclient::ConsoleLine> ConsoleLines(dbgclient::Connection& client, size_t expectedMessages = 1)
{
    Fence(client);
    std::vector<dbgclient::Message> messages = Drain(client, "CONSOLE");
    EXPECT_EQ(messages.size(), expectedMessages);
    std::vector<dbgclient::ConsoleLine> lines;
    if (!messages.empty()) {
        EXPECT_EQ(messages[0].type, 0);
        EXPECT_TRUE(dbgclient::DecodeConsoleLines(messages[0].payload, lines));
    }
    return lines;
}

std::vector<dbgclient::NetworkEvent> NetworkEvents(dbgclient::Connection& client)
{
    // Unlike ConsoleLines this joins the events of all messages, in order of arrival, so a test
    // does not depend on how they were split.
    Fence(client);
    std::vector<dbgclient::NetworkEvent> all;
    for (const dbgclient::Message& message : Drain(client, "NETWORK")) {
        EXPECT_EQ(message.type, 1);
        std::vector<dbgclient::NetworkEvent> events;
        EXPECT_TRUE(dbgclient::DecodeNetworkEvents(message.payload, events));
        all.insert(all.end(), events.begin(), events.end());
    }
    return all;
}

// Returns after the host has answered a request sent later than the switch, so the new state can
// be checked at once.
void SwitchNetwork(dbgclient::Connection& client, bool on)
{
    ASSERT_TRUE(client.Send({"NETWORK", 0, dbgclient::PayloadWriter().Int32(on ? 1 : 0).Data()}));
    Fence(client);
}

class ConsoleModuleTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the host is free for the next test either way. A test
    // that never connected or has closed its client skips it.
    void TearDown() override
    {
        if (client.IsOpen()) {
            client.Close();
            PumpUntilDisconnected();
        }
    }
    // The modules are the program's shared instances and not the fixture's, so a queued line or an
    // enabled switch would carry over into the next test.
    ConsoleModule& console = *ConsoleModule::GetInstance();
    NetworkModule& network = *NetworkModule::GetInstance();
    dbgclient::Connection client;
};

TEST_F(ConsoleModuleTest, RegisteredWithTheHost)
{
    EXPECT_EQ(Host().FindModule("CONSOLE"), &console);
    EXPECT_EQ(Host().FindModule("NETWORK"), &network);
}

TEST_F(ConsoleModuleTest, LinesWithoutAToolAreDropped)
{
    ASSERT_FALSE(Host().IsConnected());
    console.Print("lost");
    console.Printf("lost %d", 2);
    console.PrintMarker("c");
    EXPECT_EQ(console.GetQueuedCount(), 0u);
    Connect(client);
    // Without the fence an empty drain could just mean that nothing had arrived yet.
    Fence(client);
    EXPECT_TRUE(Drain(client, "CONSOLE").empty());
}

TEST_F(ConsoleModuleTest, OneMessagePerFrame)
{
    Connect(client);
    // No frame is stepped between these four calls, so their lines have to share one message.
    console.Print("first", "cat", 0xFF00FF00u);
    console.Printf("second %d", 2);
    console.PrintfIn("in", "third %s", "line");
    console.PrintMarker("marks");
    const std::vector<dbgclient::ConsoleLine> lines = ConsoleLines(client);
    ASSERT_EQ(lines.size(), 4u);
    struct Case {
        const char* text;
        const char* category;
        uint32_t color;
        bool timed;
    };
    // Text gets a newline added, and a line given no colour gets 0xFF000000. A marker is a lone
    // newline with colour and timestamp 0. The time itself varies, so only zero or nonzero is
    // compared.
    const Case cases[] = {
        {"first\n", "cat", 0xFF00FF00u, true},
        {"second 2\n", "", 0xFF000000u, true},
        {"third line\n", "in", 0xFF000000u, true},
        {"\n", "marks", 0, false},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].text, cases[i].text);
        EXPECT_EQ(lines[i].category, cases[i].category);
        EXPECT_EQ(lines[i].color, cases[i].color);
        EXPECT_EQ(lines[i].timestamp != 0, cases[i].timed) << cases[i].text;
    }
    // Sent and emptied: the next frame sends nothing.
    EXPECT_EQ(console.GetQueuedCount(), 0u);
    ConsoleLines(client, 0);
}

TEST_F(ConsoleModuleTest, LongLinesAreCutAndReported)
{
    Connect(client);
    const std::string longText(2000, 'x');
    zktest::AssertRecorder asserts;
    console.Printf("%s", longText.c_str());
    EXPECT_TRUE(asserts.Saw("strlen(buffer) < sizeof(buffer)"));
    const std::vector<dbgclient::ConsoleLine> lines = ConsoleLines(client);
    ASSERT_EQ(lines.size(), 1u);
    // The buffer keeps one place for the terminator, and the newline is added to the line already
    // cut, so the text sent is kLineBufferSize characters long.
    EXPECT_EQ(lines[0].text, std::string(ConsoleModule::kLineBufferSize - 1, 'x') + "\n");
}

TEST_F(ConsoleModuleTest, NullTextSendsWhatIsQueued)
{
    Connect(client);
    console.Print("queued");
    console.Print(nullptr);
    // Checked before any frame is stepped, so it was the null call that emptied the queue. The
    // single line received shows that null adds none of its own.
    EXPECT_EQ(console.GetQueuedCount(), 0u);
    EXPECT_EQ(ConsoleLines(client).size(), 1u);
}

TEST_F(ConsoleModuleTest, NetworkRecordsWhileSwitchedOn)
{
    Connect(client);
    console.Print("before");
    EXPECT_TRUE(NetworkEvents(client).empty());
    // Discards the line "before", which was sent while the events were fenced.
    Drain(client, "CONSOLE");

    SwitchNetwork(client, true);
    EXPECT_TRUE(network.IsEnabled());
    console.Print("during");
    const uint8_t bytes[] = {1, 2, 3};
    NetworkModule::Request request;
    request.type = 7;
    request.value = -5;
    request.text = "packet";
    request.data = bytes;
    request.size = sizeof(bytes);
    network.AddEvent(request);
    const std::vector<dbgclient::NetworkEvent> events = NetworkEvents(client);
    ASSERT_EQ(events.size(), 2u);
    // A console line is recorded as an event of type 1 with value 0 and no data, and its text
    // lacks the newline that CONSOLE adds.
    EXPECT_EQ(events[0].type, 1u);
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(events[0].text, "during");
    EXPECT_TRUE(events[0].data.empty());
    EXPECT_EQ(events[1].type, 7u);
    EXPECT_EQ(events[1].value, -5);
    EXPECT_EQ(events[1].data, std::vector<uint8_t>(bytes, bytes + 3));

    // Other message types are ignored; 0 with 0 switches off.
    ASSERT_TRUE(client.Send({"NETWORK", 5, dbgclient::PayloadWriter().Int32(0).Data()}));
    Fence(client);
    EXPECT_TRUE(network.IsEnabled());
    SwitchNetwork(client, false);
    console.Print("after");
    EXPECT_TRUE(NetworkEvents(client).empty());

    // A disconnection switches it off too.
    SwitchNetwork(client, true);
    client.Close();
    PumpUntilDisconnected();
    EXPECT_FALSE(network.IsEnabled());
    EXPECT_EQ(network.GetRecordedCount(), 0u);
}

TEST(ConsoleCommandLine, NetworkSwitches)
{
    const std::string program = std::string(DBGCLIENT_PROGRAM) + " ";
    const std::string address = "127.0.0.1 " + std::to_string(Host().GetPort());
    zktest::CommandOutcome off;
    hosttest::PumpWhile([&] { off = zktest::RunCommand(program + "network " + address + " off"); });
    PumpUntilDisconnected();
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_NE(off.output.find("network off"), std::string::npos) << off.output;
    // Run without stepping the host: a bad argument has to end the command by itself, with no
    // answer to wait for.
    EXPECT_EQ(zktest::RunCommand(program + "network " + address + " maybe").exitCode, 2);
}

}  // namespace consolemoduletest
