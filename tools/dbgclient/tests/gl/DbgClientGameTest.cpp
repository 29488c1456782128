// The game program as scripts/run.sh starts it without a display of its own
// (1136x640, 600 frames after loading), on this test's private X server:
// dbgclient discovers it, lists its modules, names a function of it from its
// offset, shows its counters and a profile, lists and sets its tweakables,
// connects, and the game still ends after its frames with status 0.

#include "DbgClient.h"

#include <zktest/RunProgram.h>
#include <zktest/TempFolder.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A port free at this moment, for the game's listen socket: the test must
// tell its program's answer from those of other programs on this machine.
int FreePort()
{
    const int handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    return ntohs(address.sin_port);
}

// The value nm gives a function of the program: for a position-independent
// program, its offset from the load address. Empty when it is not there.
std::string SymbolOffset(const std::string& program, const std::string& function)
{
    const zktest::CommandOutcome symbols = zktest::RunCommand("nm --defined-only -C '" + program + "'");
    const std::string wanted = " T " + function + "\n";
    const size_t at = symbols.output.find(wanted);
    if (at == std::string::npos)
        return std::string();
    const size_t start = symbols.output.rfind('\n', at);
    return symbols.output.substr(start == std::string::npos ? 0 : start + 1,
                                 at - (start == std::string::npos ? 0 : start + 1));
}

// Whether the program carries line tables.
TEST(DbgClientGameTest, TheGameAnswersAcceptsTheClientAndEndsItsRun)
{
    zktest::TempFolder folder("dbgclient_game");
    ASSERT_FALSE(folder.Path().empty());
    const zktest::CommandOutcome data =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
    ASSERT_EQ(data.exitCode, 0) << data.output;
    folder.MakeDir("home");

    const int port = FreePort();
    zktest::CommandOutcome game;
    std::atomic<bool> ended{false};
    std::thread running([&] {
        game = zktest::RunCommand("cd '" + (folder / "data") +
                                  "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=1136x640 XDG_DATA_HOME='" +
                                  (folder / "home") + "' ZK_DEBUGGER_PORT=" + std::to_string(port) + " '" +
                                  ZK_GAME_PROGRAM + "' -frames 600 2>&1");
        ended = true;
    });
    // A failed check returns early: the game's run is waited for all the same.
    struct Joiner {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{running};

    // Asks until the game answers or ends; each ask waits at most 500 ms.
    dbgclient::DiscoverOptions options;
    options.wantPort = port;
    options.timeoutMs = 500;
    std::vector<dbgclient::Answer> answers;
    std::string error;
    while (answers.empty() && !ended) {
        ASSERT_TRUE(dbgclient::Discover(options, answers, error)) << error;
    }
    ASSERT_EQ(answers.size(), 1u) << "the game ended without answering:\n" << game.output;
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    EXPECT_EQ(answers[0].fields["host"], std::string(name) + ":" + std::to_string(port));
    EXPECT_EQ(answers[0].fields["renderer"], "OpenGL GLSL");
    EXPECT_EQ(answers[0].fields["os"], "Linux");
    EXPECT_EQ(answers[0].fields["identifier"], "Default Identifier");
    // The command line says the same.
    const zktest::CommandOutcome discover =
        zktest::RunCommand(std::string("'") + DBGCLIENT_PROGRAM + "' discover --timeout 1500");
    EXPECT_EQ(discover.exitCode, 0) << discover.output;
    EXPECT_NE(discover.output.find("host=" + std::string(name) + ":" + std::to_string(port) +
                                   "\nrenderer=OpenGL GLSL\nos=Linux\nidentifier=Default Identifier\n"),
              std::string::npos)
        << discover.output;

    // The command-line client, one connection a command, while the game runs
    // its frames: its modules, its identification, and a function of the
    // game named from its offset.
    const std::string target = "'" + answers[0].from + "' " + std::to_string(port);
    const zktest::CommandOutcome modules =
        zktest::RunCommand(std::string("'") + DBGCLIENT_PROGRAM + "' modules " + target + " --wait 10000");
    EXPECT_EQ(modules.exitCode, 0) << modules.output;
    EXPECT_NE(modules.output.find("COMMON\t\n"), std::string::npos) << modules.output;
    const zktest::CommandOutcome hello =
        zktest::RunCommand(std::string("'") + DBGCLIENT_PROGRAM + "' hello " + target + " --wait 10000");
    EXPECT_EQ(hello.exitCode, 0) << hello.output;
    EXPECT_NE(hello.output.find("renderer=OpenGL GLSL\n"), std::string::npos) << hello.output;
    const std::string function = "Game::Update(long)";
    const std::string offset = SymbolOffset(ZK_GAME_PROGRAM, function);
    ASSERT_FALSE(offset.empty()) << "no " << function << " in the game";
    const zktest::CommandOutcome stack = zktest::RunCommand(std::string("'") + DBGCLIENT_PROGRAM + "' stack " + target +
                                                            " GAMETEST tag 0x" + offset + " --wait 10000");
    EXPECT_EQ(stack.exitCode, 0) << stack.output;
    // A build without debug information has no lines to give. The build
    // says so: a line-table section in the program may come from objects
    // other than the game's own.
    const bool hasLines = ZK_GAME_HAS_LINES != 0;
    EXPECT_NE(stack.output.find(hasLines ? "/Game.cpp(" : "error(666): "), std::string::npos) << stack.output;
    EXPECT_NE(stack.output.find("): " + function + "\n"), std::string::npos) << stack.output;

    // The performance counters' blocks and a profile of five frames.
    const zktest::CommandOutcome perf =
        zktest::RunCommand(std::string("'") + DBGCLIENT_PROGRAM + "' perf " + target + " --wait 20000");
    EXPECT_EQ(perf.exitCode, 0) << perf.output;
    EXPECT_NE(perf.output.find(" counters, 30 samples\n"), std::string::npos) << perf.output;
    for (const char* counter : {"\nframe.timestep:", "\nthreads.all:", "\nAllocSize.Debugger:"})
        EXPECT_NE(perf.output.find(counter), std::string::npos) << counter << "\n" << perf.output;
    const zktest::CommandOutcome profile =
        zktest::RunCommand(std::string("'") + DBGCLIENT_PROGRAM + "' profile " + target + " 5 --wait 20000");
    EXPECT_EQ(profile.exitCode, 0) << profile.output;
    EXPECT_NE(profile.output.find("capture: 5 frames, "), std::string::npos) << profile.output;
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_NE(profile.output.find("\nframe " + std::to_string(frame) + ": "), std::string::npos) << frame;
    EXPECT_EQ(profile.output.find("\nframe 5: "), std::string::npos) << profile.output;
    EXPECT_NE(profile.output.find("\nend of capture\n"), std::string::npos) << profile.output;

    // The tweakables: the engine's, the options' and the Flash player's; a
    // switch the tool sets is the member the renderer reads, which the next
    // read of the values shows.
    const std::string tweak = std::string("'") + DBGCLIENT_PROGRAM + "' tweak " + target + " ";
    const zktest::CommandOutcome tweakables = zktest::RunCommand(tweak + "list --wait 10000");
    EXPECT_EQ(tweakables.exitCode, 0) << tweakables.output;
    for (const char* name : {"\tVideoDriver\n", "\tGame Options\n", "\tSwfCore Render\n"})
        EXPECT_NE(tweakables.output.find(name), std::string::npos) << name << "\n" << tweakables.output;
    const std::string boundingBox = "<bool name=\"Bounding Box\" value=\"";
    const zktest::CommandOutcome before = zktest::RunCommand(tweak + "get 'SwfCore Render' --wait 10000");
    EXPECT_NE(before.output.find(boundingBox + "false\""), std::string::npos) << before.output;
    const zktest::CommandOutcome set =
        zktest::RunCommand(tweak + "set 'SwfCore Render' '<attributes ><group name=\"Default\" >" + boundingBox +
                           "true\" /></group></attributes>' --wait 10000");
    EXPECT_EQ(set.exitCode, 0) << set.output;
    const zktest::CommandOutcome after = zktest::RunCommand(tweak + "get 'SwfCore Render' --wait 10000");
    EXPECT_NE(after.output.find(boundingBox + "true\""), std::string::npos) << after.output;

    {
        dbgclient::Connection client;
        ASSERT_TRUE(client.Connect(answers[0].from, port, 5000, error)) << error;
        // A message for a module the game does not have is read and dropped;
        // the connection stays.
        EXPECT_TRUE(client.Send({"NOSUCH", 1, {1, 2, 3}}));
        // Once a frame has accepted the client, the game stops answering
        // discovery (a frame answers before it accepts, so the first asks may
        // still be answered). The silence asked for is longer than any frame.
        bool silent = false;
        options.timeoutMs = 1500;
        while (!silent && !ended) {
            std::vector<dbgclient::Answer> whileConnected;
            ASSERT_TRUE(dbgclient::Discover(options, whileConnected, error)) << error;
            silent = whileConnected.empty();
        }
        EXPECT_TRUE(silent) << "the game ended before accepting the client";
        // The game keeps the connection until it ends.
        EXPECT_FALSE(client.WaitClosed(100));
        running.join();
        EXPECT_TRUE(client.WaitClosed(5000));
    }
    EXPECT_EQ(game.exitCode, 0) << game.output;
}

// The sample of `counter` in the printed counter blocks that is largest, or
// -1 when the counter is not shown.
long long LargestSample(const std::string& output, const std::string& counter)
{
    const size_t at = output.find("\n" + counter + ":");
    if (at == std::string::npos)
        return -1;
    const size_t end = output.find('\n', at + 1);
    std::istringstream samples(output.substr(at + counter.size() + 2, end - at - counter.size() - 2));
    long long largest = -1;
    for (long long value = 0; samples >> value;)
        largest = std::max(largest, value);
    return largest;
}

// The memory monitor of the running game: its tags with the tracked heap's
// live blocks and bytes, a snapshot, the allocation events of a few frames, a
// leak scan and the counters it publishes beside the application's memory
// figures. The game routes the libraries' allocations to the tracked heap
// from its start, so the live figures are never empty while it runs.
TEST(DbgClientGameTest, TheGamesMemoryMonitorAnswersTheClient)
{
    zktest::TempFolder folder("dbgclient_memory");
    ASSERT_FALSE(folder.Path().empty());
    const zktest::CommandOutcome data =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
    ASSERT_EQ(data.exitCode, 0) << data.output;
    folder.MakeDir("home");

    const int port = FreePort();
    zktest::CommandOutcome game;
    std::atomic<bool> ended{false};
    std::thread running([&] {
        game = zktest::RunCommand("cd '" + (folder / "data") +
                                  "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=1136x640 XDG_DATA_HOME='" +
                                  (folder / "home") + "' ZK_DEBUGGER_PORT=" + std::to_string(port) + " '" +
                                  ZK_GAME_PROGRAM + "' -frames 300 2>&1");
        ended = true;
    });
    struct Joiner {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{running};

    dbgclient::DiscoverOptions options;
    options.wantPort = port;
    options.timeoutMs = 500;
    std::vector<dbgclient::Answer> answers;
    std::string error;
    while (answers.empty() && !ended) {
        ASSERT_TRUE(dbgclient::Discover(options, answers, error)) << error;
    }
    ASSERT_EQ(answers.size(), 1u) << "the game ended without answering:\n" << game.output;
    const std::string client = std::string("'") + DBGCLIENT_PROGRAM + "' ";
    const std::string target = " '" + answers[0].from + "' " + std::to_string(port) + " ";

    const zktest::CommandOutcome tags = zktest::RunCommand(client + "memory" + target + "tags --wait 20000");
    EXPECT_EQ(tags.exitCode, 0) << tags.output;
    // "tag", the name, then the live count, bytes and peak.
    ASSERT_EQ(tags.output.rfind("tag\tSYSTEM\t", 0), 0u) << tags.output;
    std::istringstream system(tags.output.substr(11));
    long long count = -1;
    long long bytes = -1;
    long long peak = -1;
    system >> count >> bytes >> peak;
    EXPECT_GT(count, 0) << tags.output;
    EXPECT_GT(bytes, 0) << tags.output;
    EXPECT_GE(peak, bytes) << tags.output;

    const zktest::CommandOutcome snapshot = zktest::RunCommand(client + "memory" + target + "snapshot --wait 20000");
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.output.substr(0, 2000);
    EXPECT_EQ(snapshot.output.rfind("snapshot \"Unnamed\": ", 0), 0u) << snapshot.output.substr(0, 2000);

    const zktest::CommandOutcome events = zktest::RunCommand(client + "memory" + target + "events 3 --wait 20000");
    EXPECT_EQ(events.exitCode, 0) << events.output.substr(0, 2000);
    EXPECT_NE(events.output.find("\nframe\n"), std::string::npos) << events.output.substr(0, 2000);

    const zktest::CommandOutcome leaks = zktest::RunCommand(client + "leaks" + target + "--wait 30000");
    EXPECT_EQ(leaks.exitCode, 0) << leaks.output.substr(0, 2000);
    EXPECT_EQ(leaks.output.rfind("snapshot \"Leaks\": 1 tags", 0), 0u) << leaks.output.substr(0, 2000);

    const zktest::CommandOutcome perf = zktest::RunCommand(client + "perf" + target + "--wait 20000");
    EXPECT_EQ(perf.exitCode, 0) << perf.output;
    EXPECT_GT(LargestSample(perf.output, "Alloc.SYSTEM"), 0) << perf.output;
    EXPECT_GT(LargestSample(perf.output, "runtime.freeMemory"), 0) << perf.output;

    running.join();
    EXPECT_EQ(game.exitCode, 0) << game.output.substr(0, 4000);
}

}  // namespace
