// The player's module "SWFCORE" against the test client over loopback: the
// player list, what the module hands a player's record, the render counters
// of its frame step. The host is the program's one instance, started by the
// environment below on a port the system picks; the host's frame is stepped
// on the test's thread while the client waits on another.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DbgClient.h"
#include "MovieTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/PerfCounters.h"
#include "zktest/RunProgram.h"

namespace {

using swfcore::DebuggerModule;
using swfcore::Player;
using swfcore::PlayerDebugger;
using swftest::ScopedLibrary;
namespace swf = dbgclient::swf;

zkf::debugger::Debugger& Host()
{
    return *zkf::debugger::Debugger::GetInstance();
}

class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Host().SetPort(0);
        ASSERT_TRUE(Host().Start(8));
    }
    void TearDown() override { Host().StopNetwork(); }
};

[[maybe_unused]] ::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

const char* const kMovie = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10,
  "tags": [{"type": "frame"}]})";

// Steps frames until `done` holds; the bound only matters when the host is
// broken, since loopback bytes arrive as fast as the frames run.
template <typename Condition>
bool PumpUntil(Condition done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        Host().Update();
    }
    return true;
}

// The library with one movie file, a client connected and accepted, and
// whatever the module sent before the test ends read away.
class PlayerModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        library.host.files["menu.swf"] = swftest::build_movie_bytes(kMovie);
        std::string error;
        ASSERT_TRUE(client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) << error;
        ASSERT_TRUE(PumpUntil([] { return Host().IsConnected(); }));
    }
    void TearDown() override
    {
        client.Close();
        EXPECT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    }

    // The next message of the module, the host's frames stepped meanwhile.
    std::optional<dbgclient::Message> receive(int timeoutMs = 5000)
    {
        std::optional<dbgclient::Message> reply;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            reply = client.Receive(swf::kModule, timeoutMs);
            done = true;
        });
        while (!done) {
            Host().Update();
            std::this_thread::yield();
        }
        worker.join();
        return reply;
    }

    // The next message, which must be the player list.
    std::vector<uint32_t> receivePlayers()
    {
        std::vector<uint32_t> players;
        std::optional<dbgclient::Message> reply = receive();
        EXPECT_TRUE(reply.has_value());
        if (reply) {
            EXPECT_EQ(reply->type, swf::kPlayers);
            EXPECT_TRUE(swf::DecodePlayers(reply->payload, players));
        }
        return players;
    }

    std::vector<uint32_t> askPlayers(uint32_t anyId = 0)
    {
        EXPECT_TRUE(client.Send(swf::Request(swf::kAskPlayers, anyId)));
        return receivePlayers();
    }

    // Sends a message for the player and steps frames until the host has
    // handed it over (the player list asked after it comes back).
    void sendAndSettle(const dbgclient::Message& message)
    {
        ASSERT_TRUE(client.Send(message));
        askPlayers();
    }

    ScopedLibrary library;
    dbgclient::Connection client;
};

TEST_F(PlayerModule, IsRegisteredWithTheHostWhileTheLibraryLives)
{
    ASSERT_TRUE(DebuggerModule::exists());
    EXPECT_EQ(Host().FindModule("SWFCORE"), DebuggerModule::getInstance());
    EXPECT_EQ(DebuggerModule::getInstance()->GetPluginPath(), "swfcore/tools/swf_debugger/dist/swfDebugger.jar");
}

TEST_F(PlayerModule, ThePlayerListFollowsLoadingAndDestroyingPlayers)
{
    EXPECT_TRUE(askPlayers().empty());
    std::vector<uint32_t> ids;
    {
        Player first;
        // A movie that cannot be opened registers nothing and sends nothing.
        EXPECT_EQ(first.loadFile("absent.swf").get(), nullptr);
        swfcore::StrongRef<swfcore::RootMovie> root = first.loadFile("menu.swf");
        ASSERT_NE(root.get(), nullptr);
        const uint32_t firstId = DebuggerModule::getPlayerId(&first);
        EXPECT_NE(firstId, 0u);
        EXPECT_EQ(receivePlayers(), std::vector<uint32_t>{firstId});
        {
            Player second;
            swfcore::StrongRef<swfcore::RootMovie> other = second.loadFile("menu.swf");
            const uint32_t secondId = DebuggerModule::getPlayerId(&second);
            EXPECT_NE(secondId, firstId);
            EXPECT_EQ(receivePlayers(), (std::vector<uint32_t>{firstId, secondId}));
            // Any id in the request, known or not, gets the same list.
            EXPECT_EQ(askPlayers(secondId), (std::vector<uint32_t>{firstId, secondId}));
            EXPECT_EQ(askPlayers(0xdeadbeef), (std::vector<uint32_t>{firstId, secondId}));
            other = nullptr;
            second.setRoot(nullptr);
        }
        EXPECT_EQ(receivePlayers(), std::vector<uint32_t>{firstId});
        EXPECT_EQ(DebuggerModule::findPlayer(firstId), &first.getDebugger());
        ids.push_back(firstId);
        root = nullptr;
        first.setRoot(nullptr);
    }
    EXPECT_TRUE(receivePlayers().empty());
    // A destroyed player's id names nothing, and is not given again.
    EXPECT_EQ(DebuggerModule::findPlayer(ids[0]), nullptr);
    Player third;
    swfcore::StrongRef<swfcore::RootMovie> root = third.loadFile("menu.swf");
    EXPECT_NE(DebuggerModule::getPlayerId(&third), ids[0]);
    EXPECT_EQ(receivePlayers().size(), 1u);
    root = nullptr;
    third.setRoot(nullptr);
}

// The command-line client's "swf players" prints the list it decodes.
TEST_F(PlayerModule, TheCommandLineClientListsThePlayers)
{
    Player player;
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("menu.swf");
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    // The host takes one tool at a time: the command's connection replaces
    // the test's own.
    client.Close();
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    const std::string command =
        std::string(DBGCLIENT_PROGRAM) + " swf 127.0.0.1 " + std::to_string(Host().GetPort()) + " players --wait 5000";
    zktest::CommandOutcome outcome;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        outcome = zktest::RunCommand(command);
        done = true;
    });
    while (!done) {
        Host().Update();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "players: 1\n" + std::to_string(id) + "\n");
    root = nullptr;
    player.setRoot(nullptr);
}

// Payloads too short for the player id, and messages for players that do not
// exist, are dropped without a reply: the next answer is the list asked after.
TEST_F(PlayerModule, BrokenAndStrayMessagesGetNoReply)
{
    Player player;
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("menu.swf");
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    const std::vector<dbgclient::Message> dropped = {
        {"SWFCORE", swf::kAskPlayers, {}},
        {"SWFCORE", swf::kAskPlayers, {1, 2, 3}},
        swf::Request(PlayerDebugger::kPause, id + 1000),
        swf::Request(PlayerDebugger::kPause, 0),
        {"SWFCORE", PlayerDebugger::kPause, {1}},
    };
    for (const dbgclient::Message& message : dropped) {
        ASSERT_TRUE(client.Send(message));
    }
    EXPECT_EQ(askPlayers(), std::vector<uint32_t>{id});
    EXPECT_EQ(player.getDebugger().getRunState(), PlayerDebugger::RunState::Running);
    root = nullptr;
    player.setRoot(nullptr);
}

std::vector<uint8_t> Offset(int32_t offset)
{
    return dbgclient::PayloadWriter().Int32(7).Int32(offset).Data();
}

std::vector<uint8_t> FileLine(const std::string& file, int32_t line)
{
    return dbgclient::PayloadWriter().String(file).Int32(line).Data();
}

// Breakpoints and the run state as messages leave them, and what a leaving
// tool takes with it.
TEST_F(PlayerModule, MessagesSetBreakpointsAndTheRunState)
{
    Player player;
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("menu.swf");
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    PlayerDebugger& record = player.getDebugger();

    struct Case {
        const char* what;
        int32_t type;
        std::vector<uint8_t> payload;
        std::set<int32_t> as2;
        std::vector<std::pair<std::string, int32_t>> as3;
        PlayerDebugger::RunState state;
    };
    using RS = PlayerDebugger::RunState;
    const std::vector<Case> cases = {
        {"pause", PlayerDebugger::kPause, {}, {}, {}, RS::Paused},
        {"resume", PlayerDebugger::kResume, {}, {}, {}, RS::Running},
        {"AS2 at 40", PlayerDebugger::kAddAs2Breakpoint, Offset(40), {40}, {}, RS::Running},
        {"AS2 at 40 again", PlayerDebugger::kAddAs2Breakpoint, Offset(40), {40}, {}, RS::Running},
        {"AS2 at 92", PlayerDebugger::kAddAs2Breakpoint, Offset(92), {40, 92}, {}, RS::Running},
        {"AS2 without offset", PlayerDebugger::kAddAs2Breakpoint, {1, 0, 0, 0}, {40, 92}, {}, RS::Running},
        {"remove AS2 40", PlayerDebugger::kRemoveAs2Breakpoint, Offset(40), {92}, {}, RS::Running},
        {"remove AS2 absent", PlayerDebugger::kRemoveAs2Breakpoint, Offset(41), {92}, {}, RS::Running},
        {"AS3 Main 12",
         PlayerDebugger::kAddAs3Breakpoint,
         FileLine("C:\\src\\Main.as", 12),
         {92},
         {{"C:\\src\\Main.as", 12}},
         RS::Running},
        {"AS3 Main 12 twice",
         PlayerDebugger::kAddAs3Breakpoint,
         FileLine("C:\\src\\Main.as", 12),
         {92},
         {{"C:\\src\\Main.as", 12}, {"C:\\src\\Main.as", 12}},
         RS::Running},
        {"AS3 without line",
         PlayerDebugger::kAddAs3Breakpoint,
         dbgclient::PayloadWriter().String("C:\\src\\Main.as").Data(),
         {92},
         {{"C:\\src\\Main.as", 12}, {"C:\\src\\Main.as", 12}},
         RS::Running},
        {"remove AS3 other case",
         PlayerDebugger::kRemoveAs3Breakpoint,
         FileLine("c:\\src\\Main.as", 12),
         {92},
         {{"C:\\src\\Main.as", 12}, {"C:\\src\\Main.as", 12}},
         RS::Running},
        {"remove AS3 once",
         PlayerDebugger::kRemoveAs3Breakpoint,
         FileLine("C:\\src\\Main.as", 12),
         {92},
         {{"C:\\src\\Main.as", 12}},
         RS::Running},
        {"AS3 Other 3",
         PlayerDebugger::kAddAs3Breakpoint,
         FileLine("C:\\src\\Other.as", 3),
         {92},
         {{"C:\\src\\Main.as", 12}, {"C:\\src\\Other.as", 3}},
         RS::Running},
        {"clear AS3", PlayerDebugger::kClearAs3Breakpoints, {}, {92}, {}, RS::Running},
        {"clear AS2", PlayerDebugger::kClearAs2Breakpoints, {}, {}, {}, RS::Running},
        {"ignored type", 15, {}, {}, {}, RS::Running},
    };
    for (const Case& c : cases) {
        sendAndSettle(swf::Request(c.type, id, c.payload));
        EXPECT_EQ(record.getAs2Breakpoints(), c.as2) << c.what;
        std::vector<std::pair<std::string, int32_t>> as3;
        for (const PlayerDebugger::As3Breakpoint& b : record.getAs3Breakpoints()) {
            as3.emplace_back(b.file, b.line);
        }
        EXPECT_EQ(as3, c.as3) << c.what;
        EXPECT_EQ(record.getRunState(), c.state) << c.what;
        EXPECT_TRUE(record.areHooksActive()) << c.what;
    }

    // A tool that leaves while the player is paused resumes it and takes
    // every breakpoint with it.
    sendAndSettle(swf::Request(PlayerDebugger::kAddAs2Breakpoint, id, Offset(5)));
    sendAndSettle(swf::Request(PlayerDebugger::kAddAs3Breakpoint, id, FileLine("a.as", 1)));
    sendAndSettle(swf::Request(PlayerDebugger::kPause, id));
    ASSERT_EQ(record.getRunState(), RS::Paused);
    client.Close();
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    EXPECT_EQ(record.getRunState(), RS::Running);
    EXPECT_TRUE(record.getAs2Breakpoints().empty());
    EXPECT_TRUE(record.getAs3Breakpoints().empty());
    root = nullptr;
    player.setRoot(nullptr);
}

TEST_F(PlayerModule, TracedLinesReachTheTool)
{
    Player player;
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("menu.swf");
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    player.getDebugger().sendTrace("hello there");
    std::optional<dbgclient::Message> reply = receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, PlayerDebugger::kTrace);
    dbgclient::PayloadReader reader(reply->payload);
    int32_t from = 0;
    std::string text;
    ASSERT_TRUE(reader.Int32(from));
    ASSERT_TRUE(reader.String(text));
    EXPECT_EQ(uint32_t(from), id);
    EXPECT_EQ(text, "hello there");
    EXPECT_EQ(reader.Left(), 0u);
    root = nullptr;
    player.setRoot(nullptr);
}

TEST(As3FileToPath, JoinsDirectoryPackageAndFile)
{
    const std::string longName = std::string(600, 'd') + ";;Main.as";
    const struct {
        const char* debugFile;
        std::string path;
    } cases[] = {
        {"C:\\src;com\\game;Main.as", "C:\\src\\com\\game\\Main.as"},
        {"C:\\src;;Main.as", "C:\\src\\Main.as"},
        {"a;b;c;d", "a\\b\\c;d"},
        {"a;;b;c", "a\\b;c"},
        {"dir;", "dir\\"},
        {"Main.as", "Main.as"},
        {"", ""},
        {longName.c_str(), std::string(600, 'd') + "\\Main.as"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(swfcore::as3FileToPath(c.debugFile), c.path) << c.debugFile;
    }
}

// What a paused player told the tool (message 4).
struct As3Pause {
    uint32_t player = 0;
    std::vector<std::tuple<std::string, std::string, int32_t>> frames;
};

// Runs one debugline on this thread while a tool on another waits for the
// pause, asks for the player list from inside the pause loop and resumes
// the player; nothing when the player did not stop. Every wait is bounded.
std::optional<As3Pause> RunDebugLine(dbgclient::Connection& client, PlayerDebugger& record)
{
    std::optional<As3Pause> pause;
    bool answeredWhilePaused = false;
    std::atomic<bool> returned{false};
    std::thread tool([&] {
        // A player that pauses tells the tool before it waits; one that
        // returns from the line has sent nothing.
        std::optional<dbgclient::Message> message;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!message && !returned && std::chrono::steady_clock::now() < end) {
            message = client.Receive(swf::kModule, 20);
        }
        if (!message) {
            if (!returned) {
                // Held without telling the tool: leaving resumes the player.
                client.Close();
            }
            return;
        }
        if (message->type != PlayerDebugger::kAs3Paused) {
            return;
        }
        dbgclient::PayloadReader reader(message->payload);
        As3Pause decoded;
        int32_t id = 0;
        int32_t count = 0;
        if (!reader.Int32(id) || !reader.Int32(count)) {
            return;
        }
        decoded.player = uint32_t(id);
        for (int32_t i = 0; i < count; ++i) {
            std::string method;
            std::string file;
            int32_t line = 0;
            if (!reader.String(method) || !reader.String(file) || !reader.Int32(line)) {
                return;
            }
            decoded.frames.emplace_back(method, file, line);
        }
        pause = decoded;
        client.Send(swf::Request(swf::kAskPlayers, 0));
        std::optional<dbgclient::Message> list = client.Receive(swf::kModule, 5000);
        answeredWhilePaused = list && list->type == swf::kPlayers;
        client.Send(swf::Request(PlayerDebugger::kResume, decoded.player));
    });
    record.onDebugLine();
    returned = true;
    tool.join();
    if (pause) {
        EXPECT_TRUE(answeredWhilePaused);
        EXPECT_EQ(record.getRunState(), PlayerDebugger::RunState::Running);
    }
    return pause;
}

// Breakpoints and steps in ActionScript 3: where the player stops, what it
// reports, and that the pause loop answers the tool until it resumes.
TEST_F(PlayerModule, As3BreakpointsAndStepsPauseAtTheirLines)
{
    Player player;
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("menu.swf");
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    PlayerDebugger& record = player.getDebugger();
    using Frames = std::vector<std::tuple<std::string, std::string, int32_t>>;

    sendAndSettle(swf::Request(PlayerDebugger::kAddAs3Breakpoint, id, FileLine("C:\\src\\Main.as", 12)));
    record.pushAs3Frame("main", nullptr, nullptr);
    record.setAs3File("C:\\src;;Main.as");
    record.setAs3Line(11);
    EXPECT_FALSE(RunDebugLine(client, record).has_value()) << "line 11";
    record.setAs3Line(12);
    std::optional<As3Pause> pause = RunDebugLine(client, record);
    ASSERT_TRUE(pause.has_value()) << "line 12";
    EXPECT_EQ(pause->player, id);
    EXPECT_EQ(pause->frames, (Frames{{"main", "C:\\src;;Main.as", 12}}));
    // The comparison is byte-wise: another case is another file.
    record.setAs3File("c:\\src;;Main.as");
    EXPECT_FALSE(RunDebugLine(client, record).has_value()) << "lower case";
    sendAndSettle(swf::Request(PlayerDebugger::kClearAs3Breakpoints, id));

    // Step over at depth 1 does not stop inside a deeper call, only back at
    // depth 1.
    record.setAs3File("C:\\src;;Main.as");
    sendAndSettle(swf::Request(PlayerDebugger::kStepOver, id));
    record.pushAs3Frame("inner", nullptr, nullptr);
    record.setAs3File("C:\\src;;Inner.as");
    record.setAs3Line(3);
    EXPECT_FALSE(RunDebugLine(client, record).has_value()) << "step over, deeper";
    EXPECT_EQ(record.getRunState(), PlayerDebugger::RunState::StepOver);
    record.popAs3Frame();
    record.setAs3Line(13);
    pause = RunDebugLine(client, record);
    ASSERT_TRUE(pause.has_value()) << "step over, same depth";
    EXPECT_EQ(pause->frames, (Frames{{"main", "C:\\src;;Main.as", 13}}));

    // Step into stops in the deeper call, innermost frame first.
    sendAndSettle(swf::Request(PlayerDebugger::kStepInto, id));
    record.pushAs3Frame("inner", nullptr, nullptr);
    record.setAs3File("C:\\src;;Inner.as");
    record.setAs3Line(4);
    pause = RunDebugLine(client, record);
    ASSERT_TRUE(pause.has_value()) << "step into";
    EXPECT_EQ(pause->frames, (Frames{{"inner", "C:\\src;;Inner.as", 4}, {"main", "C:\\src;;Main.as", 13}}));

    // Step out stops at the first debugline after the frame count falls.
    sendAndSettle(swf::Request(PlayerDebugger::kStepOut, id));
    record.setAs3Line(5);
    EXPECT_FALSE(RunDebugLine(client, record).has_value()) << "step out, same depth";
    record.popAs3Frame();
    record.setAs3Line(14);
    pause = RunDebugLine(client, record);
    ASSERT_TRUE(pause.has_value()) << "step out";
    EXPECT_EQ(pause->frames, (Frames{{"main", "C:\\src;;Main.as", 14}}));
    record.popAs3Frame();
    EXPECT_TRUE(record.getAs3Frames().empty());
    root = nullptr;
    player.setRoot(nullptr);
}

// Each frame step publishes what the render handler counted since the last
// one, under the module's names and in its order, and starts again from 0.
TEST_F(PlayerModule, TheFrameStepPublishesAndZeroesTheRenderCounters)
{
    zkf::debugger::PerfCounters& perf = zkf::debugger::PerfCounters::GetInstance();
    perf.Clear();
    swfcore::render_counters() = swfcore::RenderCounters{7, 3, 2, 1};
    DebuggerModule::getInstance()->update();
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"SWF.Triangles", 7}, {"SWF.Lines", 3}, {"SWF.DrawCalls", 2}, {"SWF.Masks", 1}};
    for (const auto& [name, value] : expected) {
        int32_t latest = -1;
        EXPECT_TRUE(perf.Get(name, latest)) << name;
        EXPECT_EQ(latest, value) << name;
    }
    EXPECT_EQ(swfcore::render_counters().triangles, 0);
    EXPECT_EQ(swfcore::render_counters().lines, 0);
    EXPECT_EQ(swfcore::render_counters().drawCalls, 0);
    EXPECT_EQ(swfcore::render_counters().masks, 0);
    // The host's own frame step runs it too.
    swfcore::render_counters().masks = 4;
    Host().Update();
    int32_t masks = -1;
    EXPECT_TRUE(perf.Get("SWF.Masks", masks));
    EXPECT_EQ(masks, 4);
    EXPECT_EQ(swfcore::render_counters().masks, 0);
    int32_t old = 0;
    EXPECT_FALSE(perf.Get("swfcore triangles", old));
    EXPECT_FALSE(perf.Get("swfcore draw calls", old));
}

}  // namespace
