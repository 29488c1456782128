// The player's module "SWFCORE" against the test client over loopback: the
// player list, what the module hands a player's record, the render counters
// of its frame step. The host is the program's one instance, started by the
// environment below on a port the system picks; the host's frame is stepped
// on the test's thread while the client waits on another.

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "As2Assembler.h"
#include "DbgClient.h"
#include "MovieDescription.h"
#include "MovieTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/MethodClosure.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/script/RenderFX.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/ObjectIds.h"
#include "zkf/debugger/PerfCounters.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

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

// Runs the command-line client against the host while the test's thread
// steps the host's frames and calls `beside` between them (a movie
// advanced, say), until the program ends.
zktest::CommandOutcome RunClient(const std::string& arguments, const std::function<void()>& beside = {})
{
    const std::string program = std::string(DBGCLIENT_PROGRAM) + " swf 127.0.0.1 " + std::to_string(Host().GetPort());
    zktest::CommandOutcome outcome;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        outcome = zktest::RunCommand(program + arguments);
        done = true;
    });
    while (!done) {
        Host().Update();
        if (beside) {
            beside();
        }
        std::this_thread::yield();
    }
    worker.join();
    return outcome;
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

    // The next message but traced lines and collection reports (which come
    // unasked), which must be the player list.
    std::vector<uint32_t> receivePlayers()
    {
        std::vector<uint32_t> players;
        std::optional<dbgclient::Message> reply = receive();
        while (reply && (reply->type == PlayerDebugger::kTrace || reply->type == PlayerDebugger::kGcReport)) {
            reply = receive();
        }
        EXPECT_TRUE(reply.has_value());
        if (reply) {
            EXPECT_EQ(reply->type, swf::kPlayers);
            EXPECT_TRUE(swf::DecodePlayers(reply->payload, players));
        }
        return players;
    }

    // One case of a table in a scope of its own: its players are gone when
    // it returns, whatever failed inside.
    template <typename Body>
    void runCase(const char* what, Body body)
    {
        SCOPED_TRACE(what);
        body();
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

    // Sends the message, then asks for the player list, and answers every
    // message that came between (traced lines and collection reports left
    // out unless `unasked`): a reply, or nothing for a dropped message.
    std::vector<dbgclient::Message> converse(const dbgclient::Message& message, bool unasked = false)
    {
        std::vector<dbgclient::Message> replies;
        EXPECT_TRUE(client.Send(message));
        EXPECT_TRUE(client.Send(swf::Request(swf::kAskPlayers, 0)));
        for (;;) {
            std::optional<dbgclient::Message> reply = receive();
            EXPECT_TRUE(reply.has_value());
            if (!reply || reply->type == swf::kPlayers) {
                return replies;
            }
            if (unasked || (reply->type != PlayerDebugger::kTrace && reply->type != PlayerDebugger::kGcReport)) {
                replies.push_back(*reply);
            }
        }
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
    // Steps count ActionScript 3 frames in an ActionScript 3 player.
    library.host.files["as3.swf"] = swftest::build_movie_bytes(swftest::one_frame_movie_json(""));
    Player player;
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("as3.swf");
    ASSERT_TRUE(player.isAS3());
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

namespace as2 {

// The frame-2 actions of the stepping movie: a function of one parameter,
// then three source lines of the frame, the middle one calling it.
const char* const kScript = R"(definefunction "inner" x -> innerEnd
push "in"
trace
push "in2"
trace
innerEnd:
push "a"
trace
push 5 1 "inner"
callfunction
pop
push "b"
trace)";
// Action numbers (in the order above; the definition is 0) that begin the
// source lines of the debug file: two lines of the function, three of the
// frame.
enum : int { kInnerLine1 = 1, kInnerLine2 = 3, kLineA = 5, kTraceA = 6, kLineCall = 7, kLineB = 10 };

std::vector<uint8_t> Assemble(const std::string& source)
{
    as2asm::As2Assembler assembler;
    std::vector<uint8_t> code;
    EXPECT_TRUE(assembler.assemble(source, code)) << assembler.error();
    return code;
}

// The position of every action record in assembled code.
std::vector<int32_t> ActionStarts(const std::vector<uint8_t>& code)
{
    std::vector<int32_t> starts;
    for (size_t at = 0; at < code.size();) {
        starts.push_back(int32_t(at));
        at += code[at] < 0x80 ? 1 : 3 + size_t(code[at + 1] | (code[at + 2] << 8));
    }
    return starts;
}

std::string MovieJson()
{
    Json::Value movie;
    movie["version"] = 8;
    movie["as3"] = false;
    movie["width"] = 100;
    movie["height"] = 100;
    movie["rate"] = 10;
    Json::Value frame;
    frame["type"] = "frame";
    Json::Value action;
    action["type"] = "action";
    action["script"] = kScript;
    movie["tags"].append(frame);
    movie["tags"].append(action);
    movie["tags"].append(frame);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, movie);
}

// A debug file with gaps between line starts, as a compiler writes one for
// source lines of several actions: one script, the n-th offset on line n.
std::vector<uint8_t> Swd(const std::vector<int32_t>& offsets)
{
    as2asm::SwdWriter swd;
    swd.addScript(1, "Main.as", "source");
    int32_t line = 0;
    for (int32_t offset : offsets) {
        swd.addOffset(1, ++line, offset);
    }
    return swd.bytes();
}

}  // namespace as2

// One run of the stepping movie's frame-2 actions with a tool on another
// thread: every stop it reports (message 3), the locals of the innermost
// frame asked at the first stop, and the reply after each stop (resume
// once the replies run out).
struct As2Run {
    std::vector<swf::As2Pause> stops;
    std::optional<swf::Locals> locals;
};

As2Run RunAs2Actions(dbgclient::Connection& client, swfcore::RootMovie& root, PlayerDebugger& record,
                     const std::vector<int32_t>& replies)
{
    As2Run run;
    std::atomic<bool> returned{false};
    std::thread tool([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!returned) {
            if (std::chrono::steady_clock::now() > end) {
                // Held without a stop the tool could see: leaving resumes.
                client.Close();
                return;
            }
            std::optional<dbgclient::Message> message = client.Receive(swf::kModule, 20);
            if (!message || message->type != PlayerDebugger::kAs2Paused) {
                continue;
            }
            swf::As2Pause pause;
            if (!swf::DecodeAs2Pause(message->payload, pause)) {
                ADD_FAILURE() << "message 3 does not decode";
                client.Close();
                return;
            }
            run.stops.push_back(pause);
            if (run.stops.size() == 1) {
                // Inspection from inside the pause loop: the innermost frame,
                // then one past the stack, which gets no reply.
                const uint32_t depth = uint32_t(pause.frames.size());
                client.Send(swf::Request(PlayerDebugger::kAs2Locals, pause.player,
                                         dbgclient::PayloadWriter().Int32(int32_t(depth)).Data()));
                client.Send(swf::Request(PlayerDebugger::kAs2Locals, pause.player,
                                         dbgclient::PayloadWriter().Int32(int32_t(depth - 1)).Data()));
                for (int i = 0; i < 100 && !run.locals; ++i) {
                    std::optional<dbgclient::Message> reply = client.Receive(swf::kModule, 50);
                    if (reply && reply->type == PlayerDebugger::kAs2LocalValues) {
                        swf::Locals locals;
                        EXPECT_TRUE(swf::DecodeLocals(reply->payload, locals));
                        run.locals = locals;
                    }
                }
            }
            const size_t at = run.stops.size() - 1;
            const int32_t reply = at < replies.size() && run.stops.size() < 10 ? replies[at] : PlayerDebugger::kResume;
            client.Send(swf::Request(reply, pause.player));
        }
    });
    // Frame 2 runs the actions once; the bound only matters when it never
    // comes.
    bool ran = false;
    record.setTraceObserver([](void* user, const char* text) { *static_cast<bool*>(user) |= std::string(text) == "b"; },
                            &ran);
    for (int i = 0; i < 10 && !ran; ++i) {
        root.advance(root.getFramePeriod(), false);
    }
    record.setTraceObserver(nullptr, nullptr);
    returned = true;
    tool.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(record.getAs2Frames().empty());
    return run;
}

// Breakpoints at SWF byte offsets and the three steps in ActionScript 2,
// as conversations: what the tool sets up, how it answers each stop, and
// where the player stopped with which blocks and functions running.
TEST_F(PlayerModule, As2BreakpointsAndStepsPauseAtTheirOffsets)
{
    using namespace as2;
    const std::vector<uint8_t> movie = swftest::build_movie_bytes(MovieJson());
    const std::vector<uint8_t> code = Assemble(kScript);
    const auto found = std::search(movie.begin(), movie.end(), code.begin(), code.end());
    ASSERT_NE(found, movie.end());
    std::vector<int32_t> at = ActionStarts(code);
    for (int32_t& offset : at) {
        offset += int32_t(found - movie.begin());
    }
    library.host.files["steps.swf"] = movie;

    using Names = std::vector<std::string>;
    const Names frame = {"actions"};
    const Names inner = {"inner", "actions"};
    struct Case {
        const char* what;
        bool lineTable;
        std::vector<dbgclient::Message (*)(uint32_t, const std::vector<int32_t>&)> setup;
        std::vector<int32_t> replies;
        std::vector<std::pair<int, Names>> stops;  // action number, frames
        // A step that found no line start stays in force.
        PlayerDebugger::RunState after = PlayerDebugger::RunState::Running;
    };
    using M = dbgclient::Message;
    const std::vector<Case> cases = {
        {"breakpoint in the frame",
         true,
         {[](uint32_t id, const std::vector<int32_t>& a) -> M {
             return swf::Request(PlayerDebugger::kAddAs2Breakpoint, id, Offset(a[kLineCall]));
         }},
         {},
         {{kLineCall, frame}}},
        {"breakpoint in the function",
         true,
         {[](uint32_t id, const std::vector<int32_t>& a) -> M {
             return swf::Request(PlayerDebugger::kAddAs2Breakpoint, id, Offset(a[kInnerLine1]));
         }},
         {},
         {{kInnerLine1, inner}}},
        {"breakpoint off a line start, then step into",
         true,
         {[](uint32_t id, const std::vector<int32_t>& a) -> M {
             return swf::Request(PlayerDebugger::kAddAs2Breakpoint, id, Offset(a[kTraceA]));
         }},
         {PlayerDebugger::kStepInto, PlayerDebugger::kStepInto},
         {{kTraceA, frame}, {kLineCall, frame}, {kInnerLine1, inner}}},
        {"step over passes the call",
         true,
         {[](uint32_t id, const std::vector<int32_t>& a) -> M {
             return swf::Request(PlayerDebugger::kAddAs2Breakpoint, id, Offset(a[kLineA]));
         }},
         {PlayerDebugger::kStepOver, PlayerDebugger::kStepOver},
         {{kLineA, frame}, {kLineCall, frame}, {kLineB, frame}}},
        {"step out of the function",
         true,
         {[](uint32_t id, const std::vector<int32_t>& a) -> M {
             return swf::Request(PlayerDebugger::kAddAs2Breakpoint, id, Offset(a[kInnerLine1]));
         }},
         {PlayerDebugger::kStepOver, PlayerDebugger::kStepOut},
         {{kInnerLine1, inner}, {kInnerLine2, inner}, {kLineB, frame}}},
        {"pause stops at the next action",
         true,
         {[](uint32_t id, const std::vector<int32_t>&) -> M { return swf::Request(PlayerDebugger::kPause, id); }},
         {},
         {{0, frame}}},
        {"removed breakpoint",
         true,
         {[](uint32_t id, const std::vector<int32_t>& a) -> M {
              return swf::Request(PlayerDebugger::kAddAs2Breakpoint, id, Offset(a[kLineA]));
          },
          [](uint32_t id, const std::vector<int32_t>& a) -> M {
              return swf::Request(PlayerDebugger::kRemoveAs2Breakpoint, id, Offset(a[kLineA]));
          }},
         {},
         {}},
        {"without a line table steps never stop",
         false,
         {[](uint32_t id, const std::vector<int32_t>& a) -> M {
             return swf::Request(PlayerDebugger::kAddAs2Breakpoint, id, Offset(a[kLineA]));
         }},
         {PlayerDebugger::kStepInto},
         {{kLineA, frame}},
         PlayerDebugger::RunState::StepInto},
    };
    for (const Case& c : cases) {
        runCase(c.what, [&] {
            Player player;
            player.initGlobals();
            swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("steps.swf");
            ASSERT_NE(root.get(), nullptr);
            const uint32_t id = DebuggerModule::getPlayerId(&player);
            receivePlayers();
            PlayerDebugger& record = player.getDebugger();
            if (c.lineTable) {
                const std::vector<uint8_t> swd =
                    Swd({at[kInnerLine1], at[kInnerLine2], at[kLineA], at[kLineCall], at[kLineB]});
                EXPECT_TRUE(record.loadSwd(swd.data(), swd.size())) << c.what;
            }
            for (const auto& make : c.setup) {
                sendAndSettle(make(id, at));
            }
            const As2Run run = RunAs2Actions(client, *root, record, c.replies);
            std::vector<std::pair<int, Names>> stops;
            for (const swf::As2Pause& pause : run.stops) {
                EXPECT_EQ(pause.player, id) << c.what;
                EXPECT_EQ(pause.serial, uint32_t(root->getDefinition()->getSerial())) << c.what;
                const auto action = std::find(at.begin(), at.end(), int32_t(pause.offset));
                stops.emplace_back(action != at.end() ? int(action - at.begin()) : -1, pause.frames);
            }
            EXPECT_EQ(stops, c.stops) << c.what;
            EXPECT_EQ(record.getRunState(), c.after) << c.what;
            // The innermost frame's locals, asked at the first stop.
            if (!c.stops.empty() && c.stops[0].second == inner) {
                ASSERT_TRUE(run.locals.has_value()) << c.what;
                EXPECT_EQ(run.locals->index, 1u);
                ASSERT_GE(run.locals->values.size(), 2u) << c.what;
                EXPECT_EQ(run.locals->values[0].first, "x");
                EXPECT_EQ(run.locals->values[0].second.kind, 2);
                EXPECT_EQ(run.locals->values[0].second.text, "5");
                EXPECT_EQ(run.locals->values[1].first, "this");
                EXPECT_EQ(run.locals->values[1].second.kind, 3);
            } else if (!c.stops.empty()) {
                EXPECT_TRUE(run.locals.has_value()) << c.what;
            }
            sendAndSettle(swf::Request(PlayerDebugger::kResume, id));
            root = nullptr;
            player.setRoot(nullptr);
        });
        // The player's end re-sends the list.
        EXPECT_TRUE(receivePlayers().empty()) << c.what;
    }
}

// The next message that is not a traced line or a collection report.
std::optional<dbgclient::Message> SkipTraces(const std::function<std::optional<dbgclient::Message>()>& receive)
{
    std::optional<dbgclient::Message> message = receive();
    while (message && (message->type == PlayerDebugger::kTrace || message->type == PlayerDebugger::kGcReport)) {
        message = receive();
    }
    return message;
}

// Message 9 names the movie, and message 19 fetches its debug file from
// beside it, for the root definition's serial and a movie with a debug id
// only; what was read also becomes the line table.
TEST_F(PlayerModule, MovieInfoAndTheDebugFile)
{
    const std::vector<int> debugId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::string withId = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10,
      "tags": [{"type": "action", "script": "push \"a\"\ntrace\n\npush 2\npop"}, {"type": "debugId", "bytes": [)";
    for (size_t i = 0; i < debugId.size(); ++i) {
        withId += (i > 0 ? "," : "") + std::to_string(debugId[i]);
    }
    withId += R"(]}, {"type": "frame"}]})";
    // swf-build's movie and its debug file, as the program writes them.
    Json::Value description;
    ASSERT_TRUE(Json::Reader().parse(withId, description));
    swfwrite::SwfWriter writer;
    swfwrite::MovieDebugInfo debug;
    std::string error;
    ASSERT_TRUE(swfwrite::build_movie(description, writer, error, debug)) << error;
    const std::vector<uint8_t> movie = writer.finish(false);
    const std::vector<uint8_t> swd = swfwrite::debug_file(debug);
    // Its line table names the four actions where they stand in the file
    // (source lines 1, 2, 4 and 5).
    const std::vector<uint8_t> code = as2::Assemble("push \"a\"\ntrace\n\npush 2\npop");
    const auto found = std::search(movie.begin(), movie.end(), code.begin(), code.end());
    ASSERT_NE(found, movie.end());
    std::map<int32_t, int32_t> lines;  // offset, line
    const int32_t sourceLines[] = {1, 2, 4, 5};
    const std::vector<int32_t> starts = as2::ActionStarts(code);
    for (size_t i = 0; i < 4; ++i) {
        lines[int32_t(found - movie.begin()) + starts[i]] = sourceLines[i];
    }
    library.host.files["dbg.swf"] = movie;
    library.host.files["plain.swf"] = swftest::build_movie_bytes(kMovie);
    library.host.files["none.swf"] = movie;
    library.host.files["bad.swf"] = movie;
    library.host.files["dbg.swd"] = swd;
    library.host.files["plain.swd"] = swd;
    library.host.files["bad.swd"] = {'C', 'W', 'S', 1, 0, 0, 0, 0};

    struct Case {
        const char* movie;
        int32_t serialShift;
        bool sent;
        size_t lines;
    };
    const Case cases[] = {
        {"dbg.swf", 0, true, 2},     // two offset records share 52
        {"dbg.swf", 1, false, 0},    // another serial
        {"plain.swf", 0, false, 0},  // no debug id
        {"none.swf", 0, false, 0},   // no debug file beside it
        {"bad.swf", 0, true, 0},     // sent, but no line table
    };
    for (const Case& c : cases) {
        runCase(c.movie, [&] {
            swfcore::RenderFX host;
            ASSERT_TRUE(host.load(c.movie));
            Player& player = *host.getPlayer();
            const uint32_t id = DebuggerModule::getPlayerId(&player);
            receivePlayers();
            const int32_t serial = host.getRoot()->getDefinition()->getSerial();

            ASSERT_TRUE(client.Send(swf::Request(PlayerDebugger::kMovieInfo, id)));
            std::optional<dbgclient::Message> reply = SkipTraces([this] { return receive(); });
            ASSERT_TRUE(reply.has_value());
            ASSERT_EQ(reply->type, PlayerDebugger::kMovieInformation);
            swf::MovieInfo info;
            ASSERT_TRUE(swf::DecodeMovieInfo(reply->payload, info));
            EXPECT_EQ(info.player, id);
            EXPECT_EQ(info.name, c.movie);
            EXPECT_FALSE(info.as3);
            EXPECT_EQ(info.serial, uint32_t(serial));
            const bool hasId = std::string(c.movie) != "plain.swf";
            EXPECT_EQ(info.debugId,
                      hasId ? std::vector<uint8_t>(debugId.begin(), debugId.end()) : std::vector<uint8_t>(16, 0));

            ASSERT_TRUE(client.Send(swf::Request(PlayerDebugger::kSwdRequest, id,
                                                 dbgclient::PayloadWriter().Int32(serial + c.serialShift).Data())));
            if (c.sent) {
                reply = SkipTraces([this] { return receive(); });
                ASSERT_TRUE(reply.has_value());
                ASSERT_EQ(reply->type, PlayerDebugger::kSwd);
                ASSERT_GE(reply->payload.size(), 4u);
                const std::vector<uint8_t> file =
                    library.host.files[std::string(c.movie, 0, std::strlen(c.movie) - 1) + "d"];
                EXPECT_EQ(std::vector<uint8_t>(reply->payload.begin() + 4, reply->payload.end()), file);
            }
            // Nothing else came: the next answer is the list asked now.
            EXPECT_EQ(askPlayers(), std::vector<uint32_t>{id});
            std::map<int32_t, int32_t> table;
            for (const auto& [offset, entry] : player.getDebugger().getLineTable()) {
                EXPECT_EQ(entry.module, 1);
                table[offset] = entry.line;
            }
            EXPECT_EQ(table, (c.lines > 0 ? lines : std::map<int32_t, int32_t>()));
        });
        EXPECT_TRUE(receivePlayers().empty());
    }
}

// Debug files as the loader meets them: the header decides, offset records
// fill the table (a later one for an offset replaces the earlier), and a
// record cut short ends the reading with what came before.
TEST(LoadSwd, ReadsTheOffsetRecords)
{
    const std::vector<uint8_t> full = as2::Swd({10, 20, 10});
    std::vector<uint8_t> cut = full;
    cut.resize(cut.size() - 2);
    std::vector<uint8_t> debugIdTag = full;
    for (int i = 0; i < 4 + 16; ++i) {
        debugIdTag.push_back(i == 0 ? 3 : 0);
    }
    const std::vector<uint8_t> shortId = {'F', 'W', 'D', 4, 3, 0, 0, 0, 1, 2};
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        std::map<int32_t, int32_t> lines;  // offset, line
    } cases[] = {
        {"three records", full, true, {{10, 3}, {20, 2}}},
        {"cut short", cut, false, {{10, 1}, {20, 2}}},
        {"with a debug id", debugIdTag, true, {{10, 3}, {20, 2}}},
        {"debug id cut short", shortId, false, {}},
        {"header only", {'F', 'W', 'D', 4}, true, {}},
        {"no header", {'F', 'W', 'S', 4, 1, 0, 0, 0}, false, {}},
        {"empty", {}, false, {}},
    };
    for (const auto& c : cases) {
        PlayerDebugger record;
        const std::vector<uint8_t> old = as2::Swd({99});
        record.loadSwd(old.data(), old.size());
        EXPECT_EQ(record.loadSwd(c.bytes.data(), c.bytes.size()), c.ok) << c.what;
        std::map<int32_t, int32_t> lines;
        for (const auto& [offset, entry] : record.getLineTable()) {
            EXPECT_EQ(entry.offset, offset) << c.what;
            lines[offset] = entry.line;
        }
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

// A focus change reaches the tool as message 12 with the object's id, 0 when
// the focus goes.
TEST_F(PlayerModule, AFocusChangeIsSent)
{
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("menu.swf"));
    const uint32_t id = DebuggerModule::getPlayerId(host.getPlayer());
    receivePlayers();
    const std::vector<std::pair<swfcore::Character*, uint32_t>> cases = {
        {host.getRoot()->getRootSpriteInstance(),
         zkf::debugger::ObjectIds::GetId(static_cast<swfcore::ASObject*>(host.getRoot()->getRootSpriteInstance()))},
        {nullptr, 0}};
    for (const auto& [object, expected] : cases) {
        host.getPlayer()->getDebugger().sendFocus(object);
        std::optional<dbgclient::Message> reply = SkipTraces([this] { return receive(); });
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->type, PlayerDebugger::kFocus);
        dbgclient::PayloadReader reader(reply->payload);
        int32_t from = 0;
        int32_t focused = -1;
        ASSERT_TRUE(reader.Int32(from) && reader.Int32(focused));
        EXPECT_EQ(uint32_t(from), id);
        EXPECT_EQ(uint32_t(focused), expected);
        EXPECT_EQ(reader.Left(), 0u);
    }
}

// Message 14 answers with a frame's registers: "this" first, then only the
// named ones below 32; a frame index past the stack gets no reply.
TEST_F(PlayerModule, As3LocalsAreTheNamedRegisters)
{
    library.host.files["as3.swf"] = swftest::build_movie_bytes(swftest::one_frame_movie_json(""));
    Player player;
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("as3.swf");
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    PlayerDebugger& record = player.getDebugger();
    swfcore::Array<swfcore::ASValue> outer;
    outer.push_back(swfcore::ASValue(3.5));
    swfcore::Array<swfcore::ASValue> registers;
    swfcore::ASObject* self = root->getRootSpriteInstance();
    ASSERT_NE(self, nullptr);
    registers.push_back(swfcore::ASValue(self));
    registers.push_back(swfcore::ASValue(int32_t(7)));
    registers.push_back(swfcore::ASValue(true));
    registers.push_back(swfcore::ASValue("text"));
    record.pushAs3Frame("outer", nullptr, &outer);
    record.pushAs3Frame("inner", nullptr, &registers);
    record.setAs3RegisterName(1, "count");
    record.setAs3RegisterName(3, "label");
    record.setAs3RegisterName(40, "beyond");

    using Values = std::vector<std::tuple<std::string, int16_t, std::string>>;
    const struct {
        int32_t index;
        bool answered;
        Values values;
    } cases[] = {
        {1, true, {{"this", 3, ""}, {"count", 2, "7"}, {"label", 2, "text"}}},
        {0, true, {{"this", 2, "3.5"}}},
        {2, false, {}},
        {-1, false, {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(client.Send(
            swf::Request(PlayerDebugger::kAs3Locals, id, dbgclient::PayloadWriter().Int32(c.index).Data())));
        if (!c.answered) {
            EXPECT_EQ(askPlayers(), std::vector<uint32_t>{id}) << c.index;
            continue;
        }
        std::optional<dbgclient::Message> reply = SkipTraces([this] { return receive(); });
        ASSERT_TRUE(reply.has_value());
        ASSERT_EQ(reply->type, PlayerDebugger::kAs3LocalValues);
        swf::Locals locals;
        ASSERT_TRUE(swf::DecodeLocals(reply->payload, locals));
        EXPECT_EQ(locals.player, id);
        EXPECT_EQ(locals.index, uint32_t(c.index));
        Values values;
        for (const auto& [name, value] : locals.values) {
            // An object's text is its own; its id is the object table's.
            values.emplace_back(name, value.kind, value.kind == 3 ? "" : value.text);
            if (value.kind == 3) {
                EXPECT_EQ(value.id, zkf::debugger::ObjectIds::GetId(self));
                EXPECT_NE(value.id, 0u);
            }
        }
        EXPECT_EQ(values, c.values) << c.index;
    }
    record.popAs3Frame();
    record.popAs3Frame();
    root = nullptr;
    player.setRoot(nullptr);
}

// The command-line client's "swf info" prints the decoded movie information.
TEST_F(PlayerModule, TheCommandLineClientPrintsTheMovieInformation)
{
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("menu.swf"));
    const uint32_t id = DebuggerModule::getPlayerId(host.getPlayer());
    const int32_t serial = host.getRoot()->getDefinition()->getSerial();
    client.Close();
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    const std::string program = std::string(DBGCLIENT_PROGRAM) + " swf 127.0.0.1 " + std::to_string(Host().GetPort());
    const struct {
        std::string arguments;
        int exitCode;
        std::string output;
    } cases[] = {
        {" info " + std::to_string(id) + " --wait 5000", 0,
         "name: menu.swf\nas3: 0\nserial: " + std::to_string(serial) + "\ndebug id: " + std::string(32, '0') + "\n"},
        // An unknown player gets no reply.
        {" info " + std::to_string(id + 1000) + " --wait 300", 1, ""},
        {" info nobody", 2, ""},
    };
    for (const auto& c : cases) {
        zktest::CommandOutcome outcome;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            outcome = zktest::RunCommand(program + c.arguments + " 2>/dev/null");
            done = true;
        });
        while (!done) {
            Host().Update();
            std::this_thread::yield();
        }
        worker.join();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments << outcome.output;
        if (c.exitCode == 0) {
            EXPECT_EQ(outcome.output, c.output);
        }
        ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    }
    // The fixture's teardown closes a connection of its own.
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) << error;
    ASSERT_TRUE(PumpUntil([] { return Host().IsConnected(); }));
}

namespace inspect {

// The inspected movie: a sprite "box" scaled 2 and placed at (40, 60) with a
// square inside, an unnamed square beside it, and frame actions that leave
// members on the root: numbers, a boolean, a string, an object held by two
// members and by itself, and an array.
const char* const kScript = R"(push "n" 5
setvariable
push "flag" true
setvariable
push "s" "text"
setvariable
push "a" 0 "Object"
newobject
setvariable
push "a"
getvariable
push "self" "a"
getvariable
setmember
push "b" "a"
getvariable
setvariable
push "arr" 30 20 10 3
initarray
setvariable)";

std::string MovieJson()
{
    Json::Value movie;
    Json::Reader().parse(R"({"version": 8, "as3": false, "width": 200, "height": 200, "rate": 10, "tags": [
      {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
       "paths": [{"fill0": 1, "move": [0, 0], "edges": [[20, 0], [20, 20], [0, 20], [0, 0]]}]},
      {"type": "sprite", "id": 2, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"}]},
      {"type": "place", "depth": 1, "id": 2, "name": "box", "matrix": [2, 0, 0, 2, 800, 1200]},
      {"type": "place", "depth": 2, "id": 1}]})",
                         movie);
    Json::Value action;
    action["type"] = "action";
    action["script"] = kScript;
    movie["tags"].append(action);
    Json::Value frame;
    frame["type"] = "frame";
    movie["tags"].append(frame);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, movie);
}

// The members of one message 1 or 0 conversation, by name; the start
// record must come first, and every member names the inspected object.
std::map<std::string, swf::Value> Members(const std::vector<dbgclient::Message>& replies, uint32_t object,
                                          std::vector<std::string>* order = nullptr)
{
    std::map<std::string, swf::Value> members;
    bool started = false;
    for (const dbgclient::Message& reply : replies) {
        if (reply.type != PlayerDebugger::kMember) {
            continue;
        }
        swf::Member member;
        EXPECT_TRUE(swf::DecodeMember(reply.payload, member));
        if (!started) {
            EXPECT_EQ(member.object, 0u);
            EXPECT_EQ(member.name, "");
            started = true;
            continue;
        }
        EXPECT_EQ(member.object, object) << member.name;
        if (order != nullptr) {
            order->push_back(member.name);
        }
        members[member.name] = member.value;
    }
    EXPECT_TRUE(started);
    return members;
}

uint32_t IdOf(swfcore::ASObject* object)
{
    return object->getDebugId();
}

}  // namespace inspect

// Message 1: the start record, the standard members of an ActionScript 2
// object, its composite placement, its dynamic members and an array's
// elements; the 3D members of a flat object read 0 without giving it a 3D
// record. Ids that name nothing get no reply.
TEST_F(PlayerModule, TheMembersOfAnObject)
{
    library.host.files["inspect.swf"] = swftest::build_movie_bytes(inspect::MovieJson());
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("inspect.swf"));
    Player& player = *host.getPlayer();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    // The first advance runs the frame's actions.
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
    swfcore::Character* box = root->getDisplayList().at(0);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(std::string(box->getName().c_str()), "box");

    const uint32_t boxId = inspect::IdOf(box);
    std::vector<std::string> order;
    std::map<std::string, swf::Value> members =
        inspect::Members(converse(swf::Request(PlayerDebugger::kAskMembers, id,
                                               dbgclient::PayloadWriter().Int32(int32_t(boxId)).Data())),
                         boxId, &order);
    EXPECT_EQ(members["_name"].text, "box");
    EXPECT_EQ(members["_x"].text, "40");
    EXPECT_EQ(members["_xscale"].text, "200");
    // Only ActionScript 2 names, and not the ones that name other objects.
    EXPECT_EQ(members.count("x"), 0u);
    EXPECT_EQ(members.count("_parent"), 1u);
    EXPECT_EQ(members.count("_level0"), 0u);
    EXPECT_EQ(members.count("_global"), 0u);
    EXPECT_EQ(members["_z"].text, "0");
    EXPECT_EQ(members["_xrotation"].text, "0");
    EXPECT_EQ(box->findTransformExtra(), nullptr);
    EXPECT_EQ(members["<stage position>"].text, "40.00, 60.00");
    EXPECT_EQ(members["<composite scale>"].text, "2.00, 2.00");
    EXPECT_EQ(members["<composite rotation>"].text, "0.00");
    EXPECT_EQ(members["<composite alpha>"].text, "1.00");
    EXPECT_EQ(members["<composite visible>"].kind, 2);
    EXPECT_EQ(members["<composite visible>"].text, "true");
    // The composite members follow the standard ones.
    const auto position = std::find(order.begin(), order.end(), "<stage position>");
    EXPECT_TRUE(position != order.end() && std::find(position, order.end(), "_x") == order.end());

    // The root's dynamic members.
    const uint32_t rootId = inspect::IdOf(root);
    members = inspect::Members(converse(swf::Request(PlayerDebugger::kAskMembers, id,
                                                     dbgclient::PayloadWriter().Int32(int32_t(rootId)).Data())),
                               rootId);
    EXPECT_EQ(members["n"].text, "5");
    EXPECT_EQ(members["flag"].text, "true");
    EXPECT_EQ(members["s"].text, "text");
    ASSERT_EQ(members["a"].kind, 3);
    EXPECT_EQ(members["a"].id, members["b"].id);
    ASSERT_EQ(members["arr"].kind, 3);

    // An array's elements by index.
    const uint32_t arrayId = members["arr"].id;
    members = inspect::Members(converse(swf::Request(PlayerDebugger::kAskMembers, id,
                                                     dbgclient::PayloadWriter().Int32(int32_t(arrayId)).Data())),
                               arrayId);
    EXPECT_EQ(members["0"].text, "10");
    EXPECT_EQ(members["1"].text, "20");
    EXPECT_EQ(members["2"].text, "30");

    // Nothing for id 0, an id no object has, another kind's id (a player's),
    // or a payload without an id.
    for (const dbgclient::Message& message :
         {swf::Request(PlayerDebugger::kAskMembers, id, dbgclient::PayloadWriter().Int32(0).Data()),
          swf::Request(PlayerDebugger::kAskMembers, id, dbgclient::PayloadWriter().Int32(0x7ffffff0).Data()),
          swf::Request(PlayerDebugger::kAskMembers, id, dbgclient::PayloadWriter().Int32(int32_t(id)).Data()),
          swf::Request(PlayerDebugger::kAskMembers, id, {1, 2})}) {
        EXPECT_TRUE(converse(message).empty());
    }
}

// Message 0 as a table: numbers, booleans ("True" is not true) and strings
// take the new text, an object member stays; each prints the change and
// sends the members again.
TEST_F(PlayerModule, SettingAMember)
{
    library.host.files["inspect.swf"] = swftest::build_movie_bytes(inspect::MovieJson());
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("inspect.swf"));
    Player& player = *host.getPlayer();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    // The first advance runs the frame's actions.
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
    const uint32_t rootId = inspect::IdOf(root);
    const struct {
        const char* name;
        const char* text;
        const char* printed;
        int16_t kind;
        const char* after;  // null: an object, unchanged
    } cases[] = {
        {"n", "7.5", "setMember n, old=5 new=7.5\n", 2, "7.5"},
        {"flag", "True", "setMember flag, old=true new=True\n", 2, "false"},
        {"flag", "true", "setMember flag, old=false new=true\n", 2, "true"},
        {"s", "other", "setMember s, old=text new=other\n", 2, "other"},
        {"a", "5", "setMember a, old=[object Object] new=5\n", 3, nullptr},
        {"_x", "12", "setMember _x, old=0 new=12\n", 2, "12"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const std::vector<dbgclient::Message> replies = converse(
            swf::Request(PlayerDebugger::kSetMember, id,
                         dbgclient::PayloadWriter().Int32(int32_t(rootId)).String(c.name).String(c.text).Data()));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.name << ": " << printed;
        std::map<std::string, swf::Value> members = inspect::Members(replies, rootId);
        ASSERT_EQ(members.count(c.name), 1u) << c.name;
        EXPECT_EQ(members[c.name].kind, c.kind) << c.name;
        if (c.after != nullptr) {
            EXPECT_EQ(members[c.name].text, c.after) << c.name;
        }
    }
    // A missing member or object, and a cut payload, change and send nothing.
    for (const dbgclient::Message& message :
         {swf::Request(PlayerDebugger::kSetMember, id,
                       dbgclient::PayloadWriter().Int32(int32_t(rootId)).String("absent").String("1").Data()),
          swf::Request(PlayerDebugger::kSetMember, id,
                       dbgclient::PayloadWriter().Int32(12345678).String("n").String("1").Data()),
          swf::Request(PlayerDebugger::kSetMember, id,
                       dbgclient::PayloadWriter().Int32(int32_t(rootId)).String("n").Data()),
          swf::Request(PlayerDebugger::kSetMember, id, [&] {
              std::vector<uint8_t> cut = dbgclient::PayloadWriter().Int32(int32_t(rootId)).String("n").Data();
              cut.push_back('9');
              return cut;
          }())}) {
        EXPECT_TRUE(converse(message).empty());
    }
    swfcore::ASValue n;
    ASSERT_TRUE(root->getMemberByName(swfcore::String("n"), n));
    EXPECT_EQ(n.toNumber(), 7.5);
}

// Message 31 (display tree): the root under its level name at depth 0, the
// children from the top of each display list down, unnamed ones under their
// id, and the closing record. Message 37 (display log) lists what came and
// went since the tool last asked, and empties it.
TEST_F(PlayerModule, TheDisplayTreeAndItsLog)
{
    library.host.files["inspect.swf"] = swftest::build_movie_bytes(inspect::MovieJson());
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("inspect.swf"));
    Player& player = *host.getPlayer();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    // The first advance runs the frame's actions.
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
    swfcore::Character* box = root->getDisplayList().at(0);
    swfcore::Character* square = root->getDisplayList().at(1);
    swfcore::Character* inner = static_cast<swfcore::SpriteInstance*>(box)->getDisplayList().at(0);
    ASSERT_TRUE(box != nullptr && square != nullptr && inner != nullptr);

    std::vector<dbgclient::Message> replies = converse(swf::Request(PlayerDebugger::kAskDisplayTree, id));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, PlayerDebugger::kDisplayTree);
    uint32_t from = 0;
    std::vector<swf::TreeNode> nodes;
    ASSERT_TRUE(swf::DecodeDisplayTree(replies[0].payload, from, nodes));
    EXPECT_EQ(from, id);
    const auto unnamed = [](swfcore::Character* c) {
        char text[32];
        std::snprintf(text, sizeof text, "<0x%x>", c->getDebugId());
        return std::string(text);
    };
    using Node = std::tuple<uint32_t, uint32_t, std::string, std::string>;
    std::vector<Node> tree;
    for (const swf::TreeNode& node : nodes) {
        tree.emplace_back(node.id, node.parent, node.name, node.kind);
    }
    const uint32_t rootId = inspect::IdOf(root);
    EXPECT_EQ(tree, (std::vector<Node>{{rootId, 0, "_level0", "M"},
                                       {inspect::IdOf(square), rootId, unnamed(square), "G"},
                                       {inspect::IdOf(box), rootId, "box", "M"},
                                       {inspect::IdOf(inner), inspect::IdOf(box), unnamed(inner), "G"}}));

    // Sending empties the log.
    replies = converse(swf::Request(PlayerDebugger::kAskDisplayLog, id));
    ASSERT_EQ(replies.size(), 1u);
    std::vector<swf::LogEntry> log;
    ASSERT_TRUE(swf::DecodeDisplayLog(replies[0].payload, from, log));
    replies = converse(swf::Request(PlayerDebugger::kAskDisplayLog, id));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(swf::DecodeDisplayLog(replies[0].payload, from, log));
    EXPECT_TRUE(log.empty());

    // A removal names the object and the parent it left.
    const uint32_t boxId = inspect::IdOf(box);
    root->removeDisplayObject(1, -1);
    replies = converse(swf::Request(PlayerDebugger::kAskDisplayLog, id));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(swf::DecodeDisplayLog(replies[0].payload, from, log));
    // The box's own child goes first.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].added);
    EXPECT_EQ(log[0].id, inspect::IdOf(inner));
    EXPECT_EQ(log[0].parent, boxId);
    EXPECT_EQ(log[0].kind, "G");
    EXPECT_FALSE(log[1].added);
    EXPECT_EQ(log[1].id, boxId);
    EXPECT_EQ(log[1].parent, rootId);
    EXPECT_EQ(log[1].name, "box");
    EXPECT_EQ(log[1].className, "flash.display.DisplayObject");
    EXPECT_EQ(log[1].kind, "M");
}

namespace inspect {

std::vector<uint8_t> Id(uint32_t id)
{
    return dbgclient::PayloadWriter().Int32(int32_t(id)).Data();
}

std::map<std::string, uint32_t> Counts(const std::vector<dbgclient::Message>& replies, int32_t type)
{
    std::map<std::string, uint32_t> counts;
    EXPECT_EQ(replies.size(), 1u);
    if (replies.size() != 1 || replies[0].type != type) {
        ADD_FAILURE() << "no report " << type;
        return counts;
    }
    uint32_t player = 0;
    std::vector<std::pair<std::string, uint32_t>> list;
    EXPECT_TRUE(swf::DecodeClassCounts(replies[0].payload, player, list));
    for (const auto& [name, count] : list) {
        counts[name] = count;
    }
    return counts;
}

}  // namespace inspect

// The class reports: counts by class with and without a time mark, the
// instances of one class, and the collection report of what died, emptied
// on sending and also when no tool is connected.
TEST_F(PlayerModule, ClassReportsFollowBirthsDeathsAndTheTimeMark)
{
    library.host.files["inspect.swf"] = swftest::build_movie_bytes(inspect::MovieJson());
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("inspect.swf"));
    Player& player = *host.getPlayer();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);

    std::map<std::string, uint32_t> all =
        inspect::Counts(converse(swf::Request(PlayerDebugger::kAskClassCounts, id)), PlayerDebugger::kClassCounts);
    EXPECT_GE(all["Object"], 1u);
    EXPECT_GE(all["flash.display.DisplayObject"], 4u);

    // Objects born before the mark are left out; the mark message has no
    // reply.
    EXPECT_TRUE(converse(swf::Request(PlayerDebugger::kSetTimeMark, id, {1})).empty());
    EXPECT_NE(player.getDebugger().getTimeMark(), 0u);
    std::vector<swfcore::ASObject*> made;
    for (int i = 0; i < 2; ++i) {
        made.push_back(new (swfcore::swf_new(sizeof(swfcore::ASObject))) swfcore::ASObject(&player));
    }
    EXPECT_EQ(
        inspect::Counts(converse(swf::Request(PlayerDebugger::kAskClassCounts, id)), PlayerDebugger::kClassCounts),
        (std::map<std::string, uint32_t>{{"Object", 2}}));
    std::vector<dbgclient::Message> replies =
        converse(swf::Request(PlayerDebugger::kAskInstances, id, dbgclient::PayloadWriter().String("Object").Data()));
    ASSERT_EQ(replies.size(), 1u);
    uint32_t from = 0;
    std::vector<swf::Instance> instances;
    ASSERT_TRUE(swf::DecodeInstances(replies[0].payload, from, instances));
    ASSERT_EQ(instances.size(), 2u);
    std::set<uint32_t> ids;
    for (const swf::Instance& instance : instances) {
        ids.insert(instance.id);
        EXPECT_EQ(instance.text, "[object Object]");
        EXPECT_EQ(instance.references, 1u);  // the heap list's
    }
    EXPECT_EQ(ids, (std::set<uint32_t>{inspect::IdOf(made[0]), inspect::IdOf(made[1])}));
    // Another class, and a name cut short, give nothing of them.
    replies =
        converse(swf::Request(PlayerDebugger::kAskInstances, id, dbgclient::PayloadWriter().String("Nothing").Data()));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(swf::DecodeInstances(replies[0].payload, from, instances));
    EXPECT_TRUE(instances.empty());
    EXPECT_TRUE(converse(swf::Request(PlayerDebugger::kAskInstances, id, {'O', 'b'})).empty());
    // Clearing the mark counts every object again.
    EXPECT_TRUE(converse(swf::Request(PlayerDebugger::kSetTimeMark, id, {0})).empty());
    EXPECT_EQ(player.getDebugger().getTimeMark(), 0u);
    EXPECT_EQ(inspect::Counts(converse(swf::Request(PlayerDebugger::kAskClassCounts, id)),
                              PlayerDebugger::kClassCounts)["Object"],
              all["Object"] + 2);

    // What died since the last report, by class; sending empties it.
    const uint32_t deadId = inspect::IdOf(made[0]);
    for (swfcore::ASObject* object : made) {
        player.removeHeapObject(object);
    }
    // A dead object's id names nothing any more.
    EXPECT_EQ(player.getDebugger().resolveObject(deadId), nullptr);
    EXPECT_EQ(player.getDebugger().getDestroyedCounts(), (std::map<std::string, int32_t>{{"Object", 2}}));
    player.getDebugger().sendGcReport();
    std::optional<dbgclient::Message> report = receive();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->type, PlayerDebugger::kGcReport);
    std::vector<std::pair<std::string, uint32_t>> destroyed;
    ASSERT_TRUE(swf::DecodeClassCounts(report->payload, from, destroyed));
    EXPECT_EQ(destroyed, (std::vector<std::pair<std::string, uint32_t>>{{"Object", 2}}));
    EXPECT_TRUE(player.getDebugger().getDestroyedCounts().empty());

    // Without a tool the counts still empty at the end of a cycle.
    swfcore::ASObject* late = new (swfcore::swf_new(sizeof(swfcore::ASObject))) swfcore::ASObject(&player);
    player.removeHeapObject(late);
    EXPECT_EQ(player.getDebugger().getDestroyedCounts().size(), 1u);
    client.Close();
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    player.getDebugger().sendGcReport();
    EXPECT_TRUE(player.getDebugger().getDestroyedCounts().empty());
    // Nor are births noted.
    swfcore::ASObject* unseen = new (swfcore::swf_new(sizeof(swfcore::ASObject))) swfcore::ASObject(&player);
    EXPECT_FALSE(player.getDebugger().hasBirthTime(unseen));
    player.removeHeapObject(unseen);
    EXPECT_TRUE(player.getDebugger().getDestroyedCounts().empty());
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) << error;
    ASSERT_TRUE(PumpUntil([] { return Host().IsConnected(); }));
}

// Paths to an object, scopes, timings, frames and the collection mark, each
// one conversation over the inspected movie.
TEST_F(PlayerModule, PathsScopesTimingsAndFrames)
{
    library.host.files["inspect.swf"] = swftest::build_movie_bytes(inspect::MovieJson());
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("inspect.swf"));
    Player& player = *host.getPlayer();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
    swfcore::Character* box = root->getDisplayList().at(0);
    uint32_t from = 0;

    // The object held by members a and b of the root, and by its own member
    // self: once per route, and once more around the cycle.
    swfcore::ASValue a;
    ASSERT_TRUE(root->getMemberByName(swfcore::String("a"), a));
    std::vector<dbgclient::Message> replies =
        converse(swf::Request(PlayerDebugger::kAskPaths, id, inspect::Id(inspect::IdOf(a.toObject()))));
    ASSERT_EQ(replies.size(), 1u);
    std::vector<std::string> paths;
    ASSERT_TRUE(swf::DecodePaths(replies[0].payload, from, paths));
    std::sort(paths.begin(), paths.end());
    ASSERT_EQ(paths.size(), 3u);
    // Which member comes first decides the cycle's route.
    const std::vector<std::string> viaA = {"stage[\"a\"]", "stage[\"a\"][\"self\"]", "stage[\"b\"]"};
    const std::vector<std::string> viaB = {"stage[\"a\"]", "stage[\"b\"]", "stage[\"b\"][\"self\"]"};
    EXPECT_TRUE(paths == viaA || paths == viaB) << paths[0] << " " << paths[1] << " " << paths[2];
    // A display object by its instance names; an array's element by index.
    replies = converse(swf::Request(PlayerDebugger::kAskPaths, id, inspect::Id(inspect::IdOf(box))));
    ASSERT_TRUE(swf::DecodePaths(replies.at(0).payload, from, paths));
    EXPECT_EQ(paths, std::vector<std::string>{"stage.box"});
    EXPECT_TRUE(player.getDebugger().areHooksActive());

    // A listener bound to an object: the owner and the function, by the
    // event type.
    swfcore::StrongRef<swfcore::ASObject> owner(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                    swfcore::ASObject(&player));
    swfcore::StrongRef<swfcore::ASCppFunction> native(new (swfcore::swf_new(sizeof(swfcore::ASCppFunction)))
                                                          swfcore::ASCppFunction(&player, nullptr, 0));
    swfcore::StrongRef<swfcore::MethodClosure> bound(new (swfcore::swf_new(sizeof(swfcore::MethodClosure)))
                                                         swfcore::MethodClosure(&player, native.get(), owner.get()));
    ASSERT_TRUE(box->addEventListener(swfcore::String("click"), bound.get(), false, 0, false));
    replies = converse(swf::Request(PlayerDebugger::kAskPaths, id, inspect::Id(inspect::IdOf(owner.get()))));
    ASSERT_TRUE(swf::DecodePaths(replies.at(0).payload, from, paths));
    EXPECT_EQ(paths, std::vector<std::string>{"stage.box[\"click\" event owner]"});
    replies = converse(swf::Request(PlayerDebugger::kAskPaths, id, inspect::Id(inspect::IdOf(native.get()))));
    ASSERT_TRUE(swf::DecodePaths(replies.at(0).payload, from, paths));
    EXPECT_EQ(paths, std::vector<std::string>{"stage.box[\"click\" event func]"});

    // Scopes of an ActionScript 2 player: the global object.
    replies = converse(swf::Request(PlayerDebugger::kAskScopes, id));
    std::vector<std::pair<uint32_t, std::string>> scopes;
    ASSERT_TRUE(swf::DecodeScopes(replies.at(0).payload, from, scopes));
    EXPECT_EQ(scopes, (std::vector<std::pair<uint32_t, std::string>>{{inspect::IdOf(player.getGlobal()), "globals"}}));

    // Timings are sent once, then read -1.
    replies = converse(swf::Request(PlayerDebugger::kAskTimings, id, inspect::Id(inspect::IdOf(box))));
    swf::Timings timings;
    ASSERT_TRUE(swf::DecodeTimings(replies.at(0).payload, timings));
    EXPECT_EQ(timings.id, inspect::IdOf(box));
    EXPECT_GE(timings.advance, 0);
    replies = converse(swf::Request(PlayerDebugger::kAskTimings, id, inspect::Id(inspect::IdOf(box))));
    ASSERT_TRUE(swf::DecodeTimings(replies.at(0).payload, timings));
    EXPECT_EQ(timings.advance, -1);
    EXPECT_EQ(timings.display, -1);

    // A sprite's timeline: its labels, its children with their depths, and
    // per frame the tags that run; the empty form for what is no sprite.
    replies = converse(swf::Request(PlayerDebugger::kAskTimeline, id, inspect::Id(inspect::IdOf(root))));
    ASSERT_EQ(replies.size(), 1u);
    {
        dbgclient::PayloadReader reader(replies[0].payload);
        int32_t value = 0;
        std::string text;
        ASSERT_TRUE(reader.Int32(value) && reader.Int32(value));
        EXPECT_EQ(value, 0);  // no labels
        ASSERT_TRUE(reader.Int32(value));
        EXPECT_EQ(value, 2);  // children
        ASSERT_TRUE(reader.String(text) && reader.Int32(value));
        EXPECT_EQ(text, "box");
        EXPECT_EQ(value, 1);
        ASSERT_TRUE(reader.String(text) && reader.Int32(value));
        EXPECT_EQ(text, "");
        EXPECT_EQ(value, 2);
        ASSERT_TRUE(reader.Int32(value));
        EXPECT_EQ(value, 1);  // frames
        int32_t tags = 0;
        ASSERT_TRUE(reader.Int32(tags));
        std::vector<std::tuple<int32_t, int, int>> seen;  // depth, action, place
        for (int32_t i = 0; i < tags; ++i) {
            int32_t depth = 0;
            int8_t action = 0, place = 0, keyed = 0, events = 0;
            ASSERT_TRUE(reader.Int32(depth) && reader.Int8(action) && reader.Int8(place) && reader.Int8(keyed) &&
                        reader.Int8(events));
            seen.emplace_back(depth, action, place);
        }
        EXPECT_EQ(reader.Left(), 0u);
        EXPECT_EQ(seen, (std::vector<std::tuple<int32_t, int, int>>{{1, 0, 1}, {2, 0, 1}, {-1, 1, 0}}));
    }
    replies = converse(swf::Request(PlayerDebugger::kAskTimeline, id, inspect::Id(inspect::IdOf(a.toObject()))));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].payload, dbgclient::PayloadWriter().Int32(int32_t(id)).Int32(0).Int32(0).Int32(0).Data());

    // A sprite's frame; nothing for an object that is not one.
    replies = converse(swf::Request(PlayerDebugger::kAskCurrentFrame, id, inspect::Id(inspect::IdOf(root))));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, PlayerDebugger::kCurrentFrame);
    EXPECT_EQ(replies[0].payload.size(), 8u);
    EXPECT_TRUE(
        converse(swf::Request(PlayerDebugger::kAskCurrentFrame, id, inspect::Id(inspect::IdOf(a.toObject())))).empty());

    // Message 38 has an empty answer; 43 makes the next advance mark.
    replies = converse(swf::Request(PlayerDebugger::kAskNothing, id));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, PlayerDebugger::kNothing);
    EXPECT_EQ(replies[0].payload.size(), 4u);
    player.resetNewObjectCount();
    EXPECT_TRUE(converse(swf::Request(PlayerDebugger::kMarkCollection, id)).empty());
    EXPECT_EQ(player.getNewObjectCount(), swfcore::RootMovie::kNewObjectThreshold);
    const int32_t markBefore = player.getCollectionMark();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    EXPECT_NE(player.getCollectionMark(), markBefore);
}

// Message 26 lists the movie's bitmaps (numbered from 1); message 25 picks
// the one the root's display shows, 0 or an unknown number none. Message 24
// isolates a display object only.
TEST_F(PlayerModule, BitmapsAndTheIsolatedCharacter)
{
    library.host.files["bitmaps.swf"] = swftest::build_movie_bytes(R"({"version": 8, "as3": false, "width": 100,
      "height": 100, "rate": 10, "tags": [
      {"type": "lossless", "id": 6, "alpha": true, "format": 5, "width": 2, "height": 3, "data": [
       255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3]},
      {"type": "frame"}]})");
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("bitmaps.swf"));
    Player& player = *host.getPlayer();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    PlayerDebugger& record = player.getDebugger();
    std::vector<dbgclient::Message> replies = converse(swf::Request(PlayerDebugger::kAskBitmaps, id));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, PlayerDebugger::kBitmaps);
    dbgclient::PayloadReader reader(replies[0].payload);
    int32_t from = 0, count = 0, number = 0, bytes = 0, width = 0, height = 0;
    std::string name;
    int8_t texture = 0;
    ASSERT_TRUE(reader.Int32(from) && reader.Int32(count));
    ASSERT_EQ(count, 1);
    ASSERT_TRUE(reader.Int32(number) && reader.String(name) && reader.Int32(bytes) && reader.Int32(width) &&
                reader.Int32(height) && reader.Int8(texture));
    EXPECT_EQ(number, 1);
    EXPECT_EQ(bytes, 4);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(reader.Left(), 0u);

    const struct {
        int32_t shown;
        bool found;
    } cases[] = {{1, true}, {2, false}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        EXPECT_TRUE(
            converse(swf::Request(PlayerDebugger::kShowBitmap, id, dbgclient::PayloadWriter().Int32(c.shown).Data()))
                .empty());
        EXPECT_EQ(record.getShownBitmap() != nullptr, c.found) << c.shown;
    }

    swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
    EXPECT_TRUE(converse(swf::Request(PlayerDebugger::kIsolate, id, inspect::Id(inspect::IdOf(root)))).empty());
    EXPECT_EQ(record.getIsolatedCharacter(), static_cast<swfcore::Character*>(root));
    // Not a display object: nothing is isolated.
    EXPECT_TRUE(
        converse(swf::Request(PlayerDebugger::kIsolate, id, inspect::Id(inspect::IdOf(player.getGlobal())))).empty());
    EXPECT_EQ(record.getIsolatedCharacter(), nullptr);
}

// The command-line client's inspector commands print what they decode.
TEST_F(PlayerModule, TheCommandLineClientInspects)
{
    library.host.files["inspect.swf"] = swftest::build_movie_bytes(inspect::MovieJson());
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("inspect.swf"));
    Player& player = *host.getPlayer();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    const std::string id = std::to_string(DebuggerModule::getPlayerId(&player));
    swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
    swfcore::ASValue a;
    ASSERT_TRUE(root->getMemberByName(swfcore::String("a"), a));
    const std::string rootId = std::to_string(inspect::IdOf(root));
    const std::string objectId = std::to_string(inspect::IdOf(a.toObject()));
    client.Close();
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    const std::string program = std::string(DBGCLIENT_PROGRAM) + " swf 127.0.0.1 " + std::to_string(Host().GetPort());
    const struct {
        std::string arguments;
        int exitCode;
        std::string contains;
    } cases[] = {
        {" tree " + id, 0, rootId + " 0 _level0 flash.display.DisplayObject M\n"},
        {" members " + id + " " + rootId, 0, "n = 5\n"},
        {" set " + id + " " + rootId + " n 9", 0, "n = 9\n"},
        {" paths " + id + " " + objectId, 0, "stage[\"a\"]\n"},
        {" scopes " + id, 0, " globals\n"},
        {" classes " + id, 0, "Object "},
        {" timemark " + id + " on", 0, "done\n"},
        {" timemark " + id + " maybe", 2, ""},
        {" members " + id, 2, ""},
    };
    for (const auto& c : cases) {
        zktest::CommandOutcome outcome;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            outcome = zktest::RunCommand(program + c.arguments + " --wait 5000 2>/dev/null");
            done = true;
        });
        while (!done) {
            Host().Update();
            std::this_thread::yield();
        }
        worker.join();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments << outcome.output;
        EXPECT_NE(outcome.output.find(c.contains), std::string::npos) << c.arguments << ": " << outcome.output;
        ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    }
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) << error;
    ASSERT_TRUE(PumpUntil([] { return Host().IsConnected(); }));
}

// In an ActionScript 3 player: the tree's root is "stage", members use the
// ActionScript 3 names after the object's class, the flat object's z reads
// 0 without a 3D record, and the scopes are the packages ("<default>" for
// the top level).
TEST_F(PlayerModule, As3ReportsUseTheClassRegistry)
{
    library.host.files["as3.swf"] = swftest::build_movie_bytes(swftest::one_frame_movie_json(""));
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("as3.swf"));
    Player& player = *host.getPlayer();
    ASSERT_TRUE(player.isAS3());
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    swfcore::Character* top = host.getRoot()->getRootSprite();
    ASSERT_NE(top, nullptr);
    uint32_t from = 0;

    std::vector<dbgclient::Message> replies = converse(swf::Request(PlayerDebugger::kAskDisplayTree, id));
    std::vector<swf::TreeNode> nodes;
    ASSERT_TRUE(swf::DecodeDisplayTree(replies.at(0).payload, from, nodes));
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].id, inspect::IdOf(top));
    EXPECT_EQ(nodes[0].name, "stage");
    EXPECT_EQ(nodes[0].className, player.getDebugger().getClassName(top));

    std::vector<std::string> order;
    std::map<std::string, swf::Value> members =
        inspect::Members(converse(swf::Request(PlayerDebugger::kAskMembers, id, inspect::Id(inspect::IdOf(top)))),
                         inspect::IdOf(top), &order);
    ASSERT_FALSE(order.empty());
    if (top->getClass() != nullptr) {
        EXPECT_EQ(order[0], "<class>");
        EXPECT_EQ(members["<class>"].kind, 3);
    }
    EXPECT_EQ(members.count("_x"), 0u);
    EXPECT_EQ(members.count("x"), 1u);
    EXPECT_EQ(members.count("stage"), 0u);
    EXPECT_EQ(members["z"].text, "0");
    EXPECT_EQ(members["rotationX"].text, "0");
    EXPECT_EQ(top->findTransformExtra(), nullptr);
    EXPECT_EQ(members["<composite visible>"].text, "true");

    replies = converse(swf::Request(PlayerDebugger::kAskScopes, id));
    std::vector<std::pair<uint32_t, std::string>> scopes;
    ASSERT_TRUE(swf::DecodeScopes(replies.at(0).payload, from, scopes));
    std::set<std::string> names;
    for (const auto& [scope, name] : scopes) {
        EXPECT_NE(scope, 0u) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.count("<default>"), 1u);
    EXPECT_EQ(names.count("flash.display"), 1u);
    EXPECT_EQ(names.size(), size_t(player.getClassRegistry().getPackageCount()));

    // A package's members are its classes and functions.
    uint32_t display = 0;
    for (const auto& [scope, name] : scopes) {
        display = name == "flash.display" ? scope : display;
    }
    members = inspect::Members(converse(swf::Request(PlayerDebugger::kAskMembers, id, inspect::Id(display))), display);
    EXPECT_EQ(members.count("Sprite"), 1u);
    EXPECT_EQ(members["Sprite"].kind, 3);
    // A class object: its base, and what it is called.
    const uint32_t sprite = members["Sprite"].id;
    members = inspect::Members(converse(swf::Request(PlayerDebugger::kAskMembers, id, inspect::Id(sprite))), sprite);
    EXPECT_EQ(members.count("<inherited>"), 1u);
    EXPECT_EQ(player.getDebugger().getClassName(player.getDebugger().resolveObject(sprite)), "Class");
}

// A log entry of an object that died before the log was sent keeps its ids
// but names nothing ("", "", "C"); a tool that leaves takes the log, the
// time mark and the line table with it only when it comes back.
TEST_F(PlayerModule, DeadObjectsInTheLogAndWhatADisconnectKeeps)
{
    library.host.files["inspect.swf"] = swftest::build_movie_bytes(inspect::MovieJson());
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("inspect.swf"));
    Player& player = *host.getPlayer();
    PlayerDebugger& record = player.getDebugger();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
    converse(swf::Request(PlayerDebugger::kAskDisplayLog, id));

    swfcore::WeakRef<swfcore::ASObject> square(root->getDisplayList().at(1));
    ASSERT_NE(square.get(), nullptr);
    const uint32_t squareId = square.get()->getDebugId();
    root->removeDisplayObject(2, -1);
    player.collectAll();
    ASSERT_EQ(square.get(), nullptr) << "the removed square outlived a full collection";
    std::vector<dbgclient::Message> replies = converse(swf::Request(PlayerDebugger::kAskDisplayLog, id));
    ASSERT_EQ(replies.size(), 1u);
    uint32_t from = 0;
    std::vector<swf::LogEntry> log;
    ASSERT_TRUE(swf::DecodeDisplayLog(replies[0].payload, from, log));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(log[0].added);
    EXPECT_EQ(log[0].id, squareId);
    EXPECT_EQ(log[0].parent, inspect::IdOf(root));
    EXPECT_EQ(log[0].name, "");
    EXPECT_EQ(log[0].className, "");
    EXPECT_EQ(log[0].kind, "C");

    // Before leaving: a time mark, a line table, one more change logged.
    EXPECT_TRUE(
        converse(swf::Request(PlayerDebugger::kSetTimeMark, id, dbgclient::PayloadWriter().Int8(1).Data())).empty());
    const uint64_t mark = record.getTimeMark();
    EXPECT_NE(mark, 0u);
    const std::vector<uint8_t> swd = as2::Swd({100, 120});
    ASSERT_TRUE(record.loadSwd(swd.data(), swd.size()));
    auto* box = static_cast<swfcore::SpriteInstance*>(root->getDisplayList().at(0));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->getDisplayList().size(), 1);
    const uint32_t innerId = inspect::IdOf(box->getDisplayList().at(0));
    box->removeDisplayObject(1, -1);
    ASSERT_EQ(record.getDisplayLog().size(), 1u);
    client.Close();
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    EXPECT_EQ(record.getTimeMark(), mark);
    EXPECT_EQ(record.getLineTable().size(), 2u);
    EXPECT_EQ(record.getDisplayLog().size(), 1u);
    // Nothing is logged without a tool.
    root->removeDisplayObject(1, -1);
    EXPECT_EQ(record.getDisplayLog().size(), 1u);

    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) << error;
    ASSERT_TRUE(PumpUntil([] { return Host().IsConnected(); }));
    replies = converse(swf::Request(PlayerDebugger::kAskDisplayLog, id));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(swf::DecodeDisplayLog(replies[0].payload, from, log));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].id, innerId);
}

// An ActionScript 3 document that is no display object: the display tree
// is only its closing record, and no path starts from the stage.
TEST_F(PlayerModule, ANonDisplayRootLeavesTheTreeAndPathsEmpty)
{
    library.host.files["as3.swf"] = swftest::build_movie_bytes(swftest::one_frame_movie_json(""));
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("as3.swf"));
    Player& player = *host.getPlayer();
    ASSERT_TRUE(player.isAS3());
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    const swfcore::StrongRef<swfcore::ASObject> document(player.getRoot());
    ASSERT_NE(document.get(), nullptr);
    swfcore::StrongRef<swfcore::ASObject> plain(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                    swfcore::ASObject(&player));
    player.setRoot(plain.get());
    ASSERT_EQ(host.getRoot()->getRootSprite(), nullptr);

    std::vector<dbgclient::Message> replies = converse(swf::Request(PlayerDebugger::kAskDisplayTree, id));
    const std::vector<dbgclient::Message> paths =
        converse(swf::Request(PlayerDebugger::kAskPaths, id, inspect::Id(inspect::IdOf(plain.get()))));
    player.setRoot(document.get());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].payload, dbgclient::PayloadWriter()
                                      .Int32(int32_t(id))
                                      .Int32(0)
                                      .String("<Target>")
                                      .String("<Class>")
                                      .String("<Type>")
                                      .Data());
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].payload, dbgclient::PayloadWriter().Int32(int32_t(id)).Int32(0).Data());
}

// Paths through ActionScript 3 slots: a class's const and slot traits and
// an instance's slot trait hold objects outside any member table, and the
// search reaches them from the class, named by the trait.
TEST_F(PlayerModule, PathsGoThroughAs3Slots)
{
    const std::string abc =
        "method $main\nend\nmethod $sinit\nend\nmethod $scinit\nend\n"
        "body $main\n maxstack 1\n locals 1\n returnvoid\nend\n"
        "body $sinit\n maxstack 2\n locals 1\n getlocal0\n newobject 0\n initproperty \"data\"\n"
        " returnvoid\nend\n"
        "body $scinit\n maxstack 3\n locals 1\n getlocal0\n newobject 0\n initproperty \"K\"\n"
        " getlocal0\n getlocal0\n construct 0\n setproperty \"inst\"\n returnvoid\nend\n"
        "class $S\n name \"S\"\n super \"Object\"\n iinit $sinit\n cinit $scinit\n"
        " itrait slot \"data\"\n ctrait const \"K\"\n ctrait slot \"inst\"\nend\n"
        "script\n init $main\nend\n";
    library.host.files["slots.swf"] = swftest::build_movie_bytes(swftest::one_frame_movie_json(abc));
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("slots.swf"));
    Player& player = *host.getPlayer();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    swfcore::ASClass* classS = player.getClassRegistry().lookupClass(swfcore::String(""), swfcore::String("S"), true);
    ASSERT_NE(classS, nullptr);
    const auto trait = [](swfcore::ASObject* object, const char* name) {
        swfcore::ASValue value;
        const swfcore::String text(name);
        EXPECT_TRUE(object->getMemberAt(object->getNameId(text), text, value)) << name;
        return value;
    };
    const swfcore::ASValue constant = trait(classS, "K");
    const swfcore::ASValue instance = trait(classS, "inst");
    ASSERT_NE(constant.toObject(), nullptr);
    ASSERT_NE(instance.toObject(), nullptr);
    const swfcore::ASValue data = trait(instance.toObject(), "data");
    ASSERT_NE(data.toObject(), nullptr);
    // Held by slots, not by member-table entries.
    EXPECT_EQ(classS->members().count(), 0);

    const struct {
        const char* what;
        swfcore::ASObject* target;
        const char* path;  // after the class's own path
    } cases[] = {
        {"a class const", constant.toObject(), ".K"},
        {"a class slot", instance.toObject(), ".inst"},
        {"an instance slot", data.toObject(), ".inst.data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<dbgclient::Message> replies =
            converse(swf::Request(PlayerDebugger::kAskPaths, id, inspect::Id(inspect::IdOf(c.target))));
        ASSERT_EQ(replies.size(), 1u);
        uint32_t from = 0;
        std::vector<std::string> paths;
        ASSERT_TRUE(swf::DecodePaths(replies[0].payload, from, paths));
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0], ".S" + std::string(c.path));
    }
}

// Message 42: where a function's source begins, from its first debugfile
// and debugline; nothing for a function without them or another object.
TEST_F(PlayerModule, TheSourceOfAFunction)
{
    const std::string abc =
        "method $f\nend\nbody $f\n maxstack 1\n locals 1\n debugfile \"src;game;Main.as\"\n"
        " debugline 12\n returnvoid\nend\n"
        "method $g\nend\nbody $g\n maxstack 1\n locals 1\n returnvoid\nend\n"
        "method $main\nend\nbody $main\n maxstack 4\n locals 2\n maxscope 2\n getlocal0\n"
        " pushscope\n getlocal0\n newfunction $f\n setproperty \"f\"\n getlocal0\n newfunction $g\n"
        " setproperty \"g\"\n returnvoid\nend\nscript\n init $main\nend\n";
    library.host.files["source.swf"] = swftest::build_movie_bytes(swftest::one_frame_movie_json(abc));
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("source.swf"));
    Player& player = *host.getPlayer();
    const uint32_t id = DebuggerModule::getPlayerId(&player);
    receivePlayers();
    host.getRoot()->advance(host.getRoot()->getFramePeriod(), false);
    swfcore::Character* top = host.getRoot()->getRootSprite();
    ASSERT_NE(top, nullptr);
    swfcore::ASValue f;
    swfcore::ASValue g;
    ASSERT_TRUE(top->getMemberByName(swfcore::String("f"), f));
    ASSERT_TRUE(top->getMemberByName(swfcore::String("g"), g));
    ASSERT_NE(f.toObject(), nullptr);
    std::vector<dbgclient::Message> replies =
        converse(swf::Request(PlayerDebugger::kAskFunctionSource, id, inspect::Id(inspect::IdOf(f.toObject()))));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, PlayerDebugger::kFunctionSource);
    EXPECT_EQ(replies[0].payload,
              dbgclient::PayloadWriter().Int32(int32_t(id)).String("src\\game\\Main.as").Int32(12).Data());
    EXPECT_TRUE(converse(swf::Request(PlayerDebugger::kAskFunctionSource, id, inspect::Id(inspect::IdOf(g.toObject()))))
                    .empty());
    EXPECT_TRUE(
        converse(swf::Request(PlayerDebugger::kAskFunctionSource, id, inspect::Id(inspect::IdOf(top)))).empty());

    // The command-line client prints it as file:line.
    client.Close();
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    const zktest::CommandOutcome outcome =
        RunClient(" source " + std::to_string(id) + " " + std::to_string(inspect::IdOf(f.toObject())) + " --wait 5000");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "src\\game\\Main.as:12\n");
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) << error;
    ASSERT_TRUE(PumpUntil([] { return Host().IsConnected(); }));
}

// Message 22: the glyph caches' textures, each with its pixel format and
// size and all its pixels, the same bytes the caches hold.
TEST_F(PlayerModule, TheCacheTexturesAreSentWhole)
{
    // A library context whose glyph provider has a small cache with one
    // glyph-sized mark written into it.
    swfcore::GlyphProvider provider(64, 32, 1.0f);
    swfcore::LibraryContext* context = swfcore::get_library_context();
    ASSERT_NE(context, nullptr);
    swfcore::GlyphProvider* oldProvider = context->getGlyphProvider();
    swfcore::BitmapTextureCache* oldFonts = context->getBitmapFontCache();
    context->setCaches(&provider, nullptr);
    swfcore::GlyphCache* cache = provider.getGlyphCache();
    ASSERT_NE(cache, nullptr);

    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("menu.swf"));
    const uint32_t id = DebuggerModule::getPlayerId(host.getPlayer());
    receivePlayers();
    std::vector<dbgclient::Message> replies = converse(swf::Request(PlayerDebugger::kAskCacheTextures, id));
    context->setCaches(oldProvider, oldFonts);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, PlayerDebugger::kCacheTextures);
    dbgclient::PayloadReader reader(replies[0].payload);
    int32_t from = 0, count = 0, bytesPerPixel = 0, width = 0, height = 0;
    ASSERT_TRUE(reader.Int32(from) && reader.Int32(count));
    ASSERT_EQ(count, 1);
    ASSERT_TRUE(reader.Int32(bytesPerPixel) && reader.Int32(width) && reader.Int32(height));
    EXPECT_EQ(bytesPerPixel, cache->getBytesPerPixel());
    EXPECT_EQ(width, cache->getWidth());
    EXPECT_EQ(height, cache->getHeight());
    const size_t size = size_t(width) * size_t(height) * size_t(bytesPerPixel);
    ASSERT_EQ(reader.Left(), size);
    // The texture's own pixels; blank when the cache has no readable one.
    std::vector<uint8_t> expected(size, 0);
    if (swfcore::BitmapInfo* texture = cache->getTexture()) {
        if (const uint8_t* pixels = texture->lockPixelsForWrite()) {
            expected.assign(pixels, pixels + size);
            texture->unlock();
        }
    }
    EXPECT_EQ(std::vector<uint8_t>(replies[0].payload.end() - std::ptrdiff_t(size), replies[0].payload.end()),
              expected);
}

// Message 29 (font report): the provider's faces, the movie's fonts with
// their glyph counts, then each text field with its lines' styles; nothing
// without a glyph provider.
TEST_F(PlayerModule, TheFontReport)
{
    library.host.files["fonts.swf"] = swftest::build_movie_bytes(R"({"version": 8, "as3": false, "width": 100,
      "height": 100, "rate": 10, "tags": [
        {"type": "font", "id": 1, "name": "Sans"},
        {"type": "editText", "id": 5, "bounds": [0, 2000, 0, 400], "font": 1, "text": "hello"},
        {"type": "place", "depth": 1, "id": 5, "name": "label"},
        {"type": "editText", "id": 6, "bounds": [0, 2000, 0, 400], "font": 9, "text": "lost"},
        {"type": "place", "depth": 2, "id": 6, "name": "lost"},
        {"type": "frame"}]})");
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("fonts.swf"));
    const uint32_t id = DebuggerModule::getPlayerId(host.getPlayer());
    receivePlayers();
    swfcore::LibraryContext* context = swfcore::get_library_context();
    swfcore::GlyphProvider* oldProvider = context->getGlyphProvider();
    swfcore::BitmapTextureCache* oldFonts = context->getBitmapFontCache();
    context->setCaches(nullptr, nullptr);
    EXPECT_TRUE(converse(swf::Request(PlayerDebugger::kAskFonts, id)).empty());

    swfcore::GlyphProvider provider(64, 32, 1.0f);
    // A face asked for that no font file gives: its key, no path, zeros.
    EXPECT_EQ(provider.getFace("NoSuchFontAnywhere", true, false), nullptr);
    context->setCaches(&provider, nullptr);
    std::vector<dbgclient::Message> replies = converse(swf::Request(PlayerDebugger::kAskFonts, id));
    context->setCaches(oldProvider, oldFonts);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, PlayerDebugger::kFonts);
    dbgclient::PayloadReader reader(replies[0].payload);
    int32_t from = 0, faces = 0;
    ASSERT_TRUE(reader.Int32(from) && reader.Int32(faces));
    EXPECT_EQ(faces, provider.getFaces().count());
    for (int32_t i = 0; i < faces; ++i) {
        std::string key, path;
        int32_t bytes = -1, glyphs = -1;
        ASSERT_TRUE(reader.String(key) && reader.String(path) && reader.Int32(bytes) && reader.Int32(glyphs));
        EXPECT_NE(key.find("NoSuchFontAnywhere"), std::string::npos);
        EXPECT_EQ(path, "");
        EXPECT_EQ(bytes, 0);
        EXPECT_EQ(glyphs, 0);
    }
    int32_t fonts = 0, glyphCount = -1;
    std::string name;
    ASSERT_TRUE(reader.Int32(fonts));
    ASSERT_EQ(fonts, 1);
    ASSERT_TRUE(reader.String(name) && reader.Int32(glyphCount));
    EXPECT_EQ(name, "Sans");
    // The fields in display order: one line in the movie's font; a field
    // whose font id names no font is still reported, with no lines laid out.
    const struct {
        const char* path;
        const char* text;
        int32_t lines;
    } fields[] = {{"/label", "hello", 1}, {"/lost", "lost", 0}};
    for (const auto& field : fields) {
        std::string path, text;
        int32_t lines = 0;
        ASSERT_TRUE(reader.String(path) && reader.String(text) && reader.Int32(lines));
        EXPECT_EQ(path, field.path);
        EXPECT_EQ(text, field.text);
        ASSERT_EQ(lines, field.lines) << field.path;
        for (int32_t i = 0; i < lines; ++i) {
            std::string font;
            int8_t bold = -1, italic = -1;
            int32_t size = 0;
            ASSERT_TRUE(reader.String(font) && reader.Int8(bold) && reader.Int8(italic) && reader.Int32(size));
            EXPECT_EQ(font, "Sans");
            EXPECT_EQ(bold, 0);
            EXPECT_EQ(italic, 0);
        }
    }
    EXPECT_EQ(reader.Left(), 0u);
}

// A glyph provider of the library context for one test, the old one back
// afterwards whatever failed.
class ScopedGlyphProvider {
public:
    ScopedGlyphProvider() : mContext(swfcore::get_library_context())
    {
        mOldProvider = mContext->getGlyphProvider();
        mOldFonts = mContext->getBitmapFontCache();
        mContext->setCaches(&provider, nullptr);
    }
    ~ScopedGlyphProvider() { mContext->setCaches(mOldProvider, mOldFonts); }
    ScopedGlyphProvider(const ScopedGlyphProvider&) = delete;
    ScopedGlyphProvider& operator=(const ScopedGlyphProvider&) = delete;

    swfcore::GlyphProvider provider{64, 32, 1.0f};

private:
    swfcore::LibraryContext* mContext;
    swfcore::GlyphProvider* mOldProvider = nullptr;
    swfcore::BitmapTextureCache* mOldFonts = nullptr;
};

// The client's report, display and execution-control commands against one
// movie: a text field, a bitmap, a two-frame sprite "box", a debug id with
// its debug file beside the movie, and the stepping actions in frame 2.
// Each command sends its message and prints the decoded answer; the
// execution commands run while the test advances the movie.
TEST_F(PlayerModule, TheCommandLineClientReportsAndControls)
{
    Json::Value movie;
    ASSERT_TRUE(Json::Reader().parse(R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10,
      "tags": [
        {"type": "font", "id": 1, "name": "Sans"},
        {"type": "editText", "id": 5, "bounds": [0, 2000, 0, 400], "font": 1, "text": "hello"},
        {"type": "place", "depth": 1, "id": 5, "name": "label"},
        {"type": "lossless", "id": 6, "alpha": true, "format": 5, "width": 1, "height": 1, "data": [255, 1, 2, 3]},
        {"type": "shape", "id": 7, "fills": [{"color": [255, 0, 0, 255]}],
         "paths": [{"fill0": 1, "move": [0, 0], "edges": [[20, 0], [20, 20], [0, 20], [0, 0]]}]},
        {"type": "sprite", "id": 2, "tags": [{"type": "place", "depth": 1, "id": 7}, {"type": "frame"},
                                             {"type": "frame"}]},
        {"type": "place", "depth": 2, "id": 2, "name": "box"},
        {"type": "debugId", "bytes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]},
        {"type": "frame"}]})",
                                     movie));
    Json::Value action;
    action["type"] = "action";
    action["script"] = as2::kScript;
    movie["tags"].append(action);
    Json::Value frame;
    frame["type"] = "frame";
    movie["tags"].append(frame);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::vector<uint8_t> bytes = swftest::build_movie_bytes(Json::writeString(writer, movie));
    const std::vector<uint8_t> code = as2::Assemble(as2::kScript);
    const auto found = std::search(bytes.begin(), bytes.end(), code.begin(), code.end());
    ASSERT_NE(found, bytes.end());
    std::vector<int32_t> at = as2::ActionStarts(code);
    for (int32_t& offset : at) {
        offset += int32_t(found - bytes.begin());
    }
    using namespace as2;
    const std::vector<uint8_t> swd = Swd({at[kInnerLine1], at[kInnerLine2], at[kLineA], at[kLineCall], at[kLineB]});
    library.host.files["cli.swf"] = bytes;
    library.host.files["cli.swd"] = swd;
    ScopedGlyphProvider glyphs;
    zktest::TempFolder folder("player-module-cli");

    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("cli.swf"));
    Player& player = *host.getPlayer();
    PlayerDebugger& record = player.getDebugger();
    ASSERT_TRUE(record.loadSwd(swd.data(), swd.size()));
    swfcore::RootMovie& root = *host.getRoot();
    swfcore::SpriteInstance* top = root.getRootSpriteInstance();
    swfcore::Character* box = nullptr;
    for (int32_t i = 0; i < top->getDisplayList().size(); ++i) {
        swfcore::Character* child = top->getDisplayList().at(i);
        if (child != nullptr && std::string(child->getName().c_str()) == "box") {
            box = child;
        }
    }
    ASSERT_NE(box, nullptr);
    const std::string id = " " + std::to_string(DebuggerModule::getPlayerId(&player)) + " ";
    const std::string topId = std::to_string(inspect::IdOf(top));
    const std::string boxId = std::to_string(inspect::IdOf(box));
    const std::string globalId = std::to_string(inspect::IdOf(player.getGlobal()));
    swfcore::GlyphCache* cache = glyphs.provider.getGlyphCache();
    ASSERT_NE(cache, nullptr);
    const std::string cacheLine = "cache 0: " + std::to_string(cache->getWidth()) + "x" +
                                  std::to_string(cache->getHeight()) + ", " +
                                  std::to_string(cache->getBytesPerPixel()) + " bytes per pixel, checksum ";
    const auto paused = [&](int action, const char* frames) {
        return "paused at offset " + std::to_string(at[size_t(action)]) + ": " + frames + "\n";
    };
    client.Close();
    ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));

    struct Case {
        std::string arguments;
        int exitCode;
        std::vector<std::string> lines;  // found in this order
        bool advance;                    // the movie runs while the player is held or has breakpoints
        std::function<void()> after;
    };
    const std::vector<Case> cases = {
        {"timeline" + id + topId, 0, {"children: 2\n", "2 box\n", "frames: 2\n", "frame 1: -1:action\n"}, false, {}},
        {"timeline" + id + globalId, 0, {"labels: 0\nchildren: 0\nframes: 0\n"}, false, {}},
        {"goto" + id + boxId + " 1", 0, {"frame: 1\n"}, false, {}},
        {"frame" + id + boxId, 0, {"frame: 1\n"}, false, {}},
        // Not a sprite: no answer.
        {"frame" + id + globalId, 1, {}, false, {}},
        {"fonts" + id, 0, {"font Sans ", "text /label \"hello\"\n"}, false, {}},
        {"caches" + id, 0, {cacheLine}, false, {}},
        {"swd" + id + folder / "out.swd",
         0,
         {"swd: " + std::to_string(swd.size()) + " bytes\n"},
         false,
         [&] { EXPECT_EQ(folder.Read("out.swd"), std::string(swd.begin(), swd.end())); }},
        // Only functions with a debug line have a source.
        {"source" + id + globalId, 1, {}, false, {}},
        {"isolate" + id + boxId, 0, {"done\n"}, false, [&] { EXPECT_EQ(record.getIsolatedCharacter(), box); }},
        {"isolate" + id + "0", 0, {"done\n"}, false, [&] { EXPECT_EQ(record.getIsolatedCharacter(), nullptr); }},
        {"show" + id + "1", 0, {"done\n"}, false, [&] { EXPECT_NE(record.getShownBitmap(), nullptr); }},
        {"show" + id + "0", 0, {"done\n"}, false, [&] { EXPECT_EQ(record.getShownBitmap(), nullptr); }},
        {"drawmode" + id + "1", 0, {"done\n"}, false, {}},
        {"drawmode" + id + "0", 0, {"done\n"}, false, {}},
        {"drawmode" + id + "3", 2, {}, false, {}},
        {"break" + id + std::to_string(at[kLineCall]), 0, {paused(kLineCall, "actions")}, true, {}},
        {"break" + id + std::to_string(at[kLineA]) + " step over step into",
         0,
         {paused(kLineA, "actions"), paused(kLineCall, "actions"), paused(kInnerLine1, "inner < actions"), "  x = 5\n"},
         true,
         {}},
        {"break" + id + std::to_string(at[kInnerLine1]) + " step out",
         0,
         {paused(kInnerLine1, "inner < actions"), paused(kLineB, "actions")},
         true,
         {}},
        {"pause" + id, 0, {paused(0, "actions")}, true, {}},
        {"break" + id + std::to_string(at[kLineA]) + " continue", 0, {paused(kLineA, "actions")}, true, {}},
        {"break" + id + "C:\\\\src\\\\Main.as 12 clear C:\\\\src\\\\Main.as 12", 0, {"done\n"}, false, {}},
        {"clear" + id + "all", 0, {"done\n"}, false, {}},
        {"continue" + id, 0, {"done\n"}, false, {}},
        {"step" + id + "sideways", 2, {}, false, {}},
        {"clear" + id, 2, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const zktest::CommandOutcome outcome = RunClient(" " + c.arguments + " --wait 5000", [&] {
            if (c.advance &&
                (record.getRunState() != PlayerDebugger::RunState::Running || !record.getAs2Breakpoints().empty())) {
                root.advance(root.getFramePeriod(), false);
            }
        });
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
        size_t from = 0;
        for (const std::string& line : c.lines) {
            const size_t where = outcome.output.find(line, from);
            EXPECT_NE(where, std::string::npos) << line << " in:\n" << outcome.output;
            from = where == std::string::npos ? from : where + line.size();
        }
        if (c.after) {
            c.after();
        }
        ASSERT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
        // Leaving resumed the player and dropped its breakpoints.
        EXPECT_EQ(record.getRunState(), PlayerDebugger::RunState::Running);
        EXPECT_TRUE(record.getAs2Breakpoints().empty());
        EXPECT_TRUE(record.getAs3Breakpoints().empty());
    }
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) << error;
    ASSERT_TRUE(PumpUntil([] { return Host().IsConnected(); }));
}

}  // namespace
