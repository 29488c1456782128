// The game program as scripts/run.sh starts it without a display of its own,
// on this test's private X server: dbgclient discovers it, lists its
// modules, names a function of it from its offset, shows its counters, a
// profile and its memory monitor, lists and sets its tweakables, connects,
// and the game ends with status 0 when asked, closing the connection.
//
// One run of the game serves every case: starting it is most of what they
// cost. No picture of it is read, so its window is small. It runs until the
// last case asks it to end, the way a desktop asks a window (SIGTERM, which
// SDL turns into a quit event), so that no case races the game's frames.

#include "DbgClient.h"

#include <zktest/RunProgram.h>
#include <zktest/TempFolder.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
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

// The game on the sample data, on a free port, answering discovery. It ends
// when asked, or, should that never come, after its frames.
class GameRun {
public:
    GameRun() : mPort(FreePort())
    {
        const zktest::CommandOutcome data =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (mFolder / "data") + "' 2>&1");
        mSetUpError = data.exitCode == 0 ? std::string() : "mkdata minimal failed:\n" + data.output;
        if (!mSetUpError.empty())
            return;
        mFolder.MakeDir("home");
        // The shell writes its process id and becomes the game.
        mRunning = std::thread([this] {
            mOutcome = zktest::RunCommand(
                "cd '" + (mFolder / "data") + "' && echo $$ > '" + (mFolder / "pid") +
                "' && exec env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=284x160 XDG_DATA_HOME='" +
                (mFolder / "home") + "' ZK_DEBUGGER_PORT=" + std::to_string(mPort) + " '" + ZK_GAME_PROGRAM +
                "' -frames 20000 2>&1");
            mEnded = true;
        });
        // Asks until the game answers or ends; each ask waits at most 500 ms.
        dbgclient::DiscoverOptions options;
        options.wantPort = mPort;
        options.timeoutMs = 500;
        std::vector<dbgclient::Answer> answers;
        std::string error;
        while (answers.empty() && !mEnded) {
            if (!dbgclient::Discover(options, answers, error)) {
                mSetUpError = "discovery failed: " + error;
                return;
            }
        }
        if (answers.size() != 1u) {
            mSetUpError = "the game did not answer once: " + std::to_string(answers.size()) + " answers";
            return;
        }
        mAnswer = answers[0];
    }
    ~GameRun() { End(); }
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Asks the game to end, if it still runs, and waits until it has.
    void End()
    {
        if (!mRunning.joinable())
            return;
        pid_t pid = 0;
        while (pid <= 0 && !mEnded) {
            std::ifstream(mFolder / "pid") >> pid;
            if (pid <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!mEnded)
            kill(pid, SIGTERM);
        mRunning.join();
    }

    // Empty when the game was started and answered discovery.
    const std::string& SetUpError() const { return mSetUpError; }
    bool Ended() const { return mEnded; }
    int Port() const { return mPort; }
    const dbgclient::Answer& Answer() const { return mAnswer; }
    // The address and port operands of the client's commands.
    std::string Target() const { return "'" + mAnswer.from + "' " + std::to_string(mPort); }
    // What the game printed and its exit status, once it has ended.
    const zktest::CommandOutcome& Outcome() const { return mOutcome; }

private:
    zktest::TempFolder mFolder{"dbgclient_game"};
    const int mPort;
    std::string mSetUpError;
    dbgclient::Answer mAnswer;
    zktest::CommandOutcome mOutcome;
    std::atomic<bool> mEnded{false};
    std::thread mRunning;
};

class DbgClientGameTest : public testing::Test {
protected:
    static void SetUpTestSuite() { sGame = new GameRun(); }
    static void TearDownTestSuite()
    {
        delete sGame;
        sGame = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sGame->SetUpError().empty()) << sGame->SetUpError() << "\n" << GameOutput();
        // The last case ends the game: the cases run in their order.
        ASSERT_FALSE(sGame->Ended()) << "the game ended before this case:\n" << GameOutput();
    }
    // What the game printed, once it has ended (the start of it).
    static std::string GameOutput() { return sGame->Ended() ? sGame->Outcome().output.substr(0, 4000) : ""; }

    static const std::string kClient;
    static GameRun* sGame;
};

const std::string DbgClientGameTest::kClient = std::string("'") + DBGCLIENT_PROGRAM + "' ";
GameRun* DbgClientGameTest::sGame = nullptr;

TEST_F(DbgClientGameTest, TheGameAnswersTheCommandLineClient)
{
    std::map<std::string, std::string> fields = sGame->Answer().fields;
    const std::string port = std::to_string(sGame->Port());
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    EXPECT_EQ(fields["host"], std::string(name) + ":" + port);
    EXPECT_EQ(fields["renderer"], "OpenGL GLSL");
    EXPECT_EQ(fields["os"], "Linux");
    EXPECT_EQ(fields["identifier"], "Default Identifier");
    // The command line says the same.
    const zktest::CommandOutcome discover = zktest::RunCommand(kClient + "discover --timeout 1500");
    EXPECT_EQ(discover.exitCode, 0) << discover.output;
    EXPECT_NE(discover.output.find("host=" + std::string(name) + ":" + port +
                                   "\nrenderer=OpenGL GLSL\nos=Linux\nidentifier=Default Identifier\n"),
              std::string::npos)
        << discover.output;

    // The command-line client, one connection a command, while the game runs
    // its frames: its modules, its identification, and a function of the
    // game named from its offset.
    const std::string target = sGame->Target();
    const zktest::CommandOutcome modules = zktest::RunCommand(kClient + "modules " + target + " --wait 10000");
    EXPECT_EQ(modules.exitCode, 0) << modules.output;
    EXPECT_NE(modules.output.find("COMMON\t\n"), std::string::npos) << modules.output;
    const zktest::CommandOutcome hello = zktest::RunCommand(kClient + "hello " + target + " --wait 10000");
    EXPECT_EQ(hello.exitCode, 0) << hello.output;
    EXPECT_NE(hello.output.find("renderer=OpenGL GLSL\n"), std::string::npos) << hello.output;
    const std::string function = "Game::Update(long)";
    const std::string offset = SymbolOffset(ZK_GAME_PROGRAM, function);
    ASSERT_FALSE(offset.empty()) << "no " << function << " in the game";
    const zktest::CommandOutcome stack =
        zktest::RunCommand(kClient + "stack " + target + " GAMETEST tag 0x" + offset + " --wait 10000");
    EXPECT_EQ(stack.exitCode, 0) << stack.output;
    // A build without debug information has no lines to give. The build
    // says so: a line-table section in the program may come from objects
    // other than the game's own.
    const bool hasLines = ZK_GAME_HAS_LINES != 0;
    EXPECT_NE(stack.output.find(hasLines ? "/Game.cpp(" : "error(666): "), std::string::npos) << stack.output;
    EXPECT_NE(stack.output.find("): " + function + "\n"), std::string::npos) << stack.output;

    // The performance counters' blocks and a profile of five frames.
    const zktest::CommandOutcome perf = zktest::RunCommand(kClient + "perf " + target + " --wait 20000");
    EXPECT_EQ(perf.exitCode, 0) << perf.output;
    EXPECT_NE(perf.output.find(" counters, 30 samples\n"), std::string::npos) << perf.output;
    for (const char* counter : {"\nframe.timestep:", "\nthreads.all:", "\nAllocSize.Debugger:"})
        EXPECT_NE(perf.output.find(counter), std::string::npos) << counter << "\n" << perf.output;
    const zktest::CommandOutcome profile = zktest::RunCommand(kClient + "profile " + target + " 5 --wait 20000");
    EXPECT_EQ(profile.exitCode, 0) << profile.output;
    EXPECT_NE(profile.output.find("capture: 5 frames, "), std::string::npos) << profile.output;
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_NE(profile.output.find("\nframe " + std::to_string(frame) + ": "), std::string::npos) << frame;
    EXPECT_EQ(profile.output.find("\nframe 5: "), std::string::npos) << profile.output;
    EXPECT_NE(profile.output.find("\nend of capture\n"), std::string::npos) << profile.output;

    // The tweakables: the engine's, the options' and the Flash player's; a
    // switch the tool sets is the member the renderer reads, which the next
    // read of the values shows.
    const std::string tweak = kClient + "tweak " + target + " ";
    const zktest::CommandOutcome tweakables = zktest::RunCommand(tweak + "list --wait 10000");
    EXPECT_EQ(tweakables.exitCode, 0) << tweakables.output;
    for (const char* group : {"\tVideoDriver\n", "\tGame Options\n", "\tSwfCore Render\n"})
        EXPECT_NE(tweakables.output.find(group), std::string::npos) << group << "\n" << tweakables.output;
    const std::string boundingBox = "<bool name=\"Bounding Box\" value=\"";
    const zktest::CommandOutcome before = zktest::RunCommand(tweak + "get 'SwfCore Render' --wait 10000");
    EXPECT_NE(before.output.find(boundingBox + "false\""), std::string::npos) << before.output;
    const zktest::CommandOutcome set =
        zktest::RunCommand(tweak + "set 'SwfCore Render' '<attributes ><group name=\"Default\" >" + boundingBox +
                           "true\" /></group></attributes>' --wait 10000");
    EXPECT_EQ(set.exitCode, 0) << set.output;
    const zktest::CommandOutcome after = zktest::RunCommand(tweak + "get 'SwfCore Render' --wait 10000");
    EXPECT_NE(after.output.find(boundingBox + "true\""), std::string::npos) << after.output;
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
TEST_F(DbgClientGameTest, TheGamesMemoryMonitorAnswersTheClient)
{
    const std::string target = " " + sGame->Target() + " ";
    const zktest::CommandOutcome tags = zktest::RunCommand(kClient + "memory" + target + "tags --wait 20000");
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

    const zktest::CommandOutcome snapshot = zktest::RunCommand(kClient + "memory" + target + "snapshot --wait 20000");
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.output.substr(0, 2000);
    EXPECT_EQ(snapshot.output.rfind("snapshot \"Unnamed\": ", 0), 0u) << snapshot.output.substr(0, 2000);

    const zktest::CommandOutcome events = zktest::RunCommand(kClient + "memory" + target + "events 3 --wait 20000");
    EXPECT_EQ(events.exitCode, 0) << events.output.substr(0, 2000);
    EXPECT_NE(events.output.find("\nframe\n"), std::string::npos) << events.output.substr(0, 2000);

    const zktest::CommandOutcome leaks = zktest::RunCommand(kClient + "leaks" + target + "--wait 30000");
    EXPECT_EQ(leaks.exitCode, 0) << leaks.output.substr(0, 2000);
    EXPECT_EQ(leaks.output.rfind("snapshot \"Leaks\": 1 tags", 0), 0u) << leaks.output.substr(0, 2000);

    const zktest::CommandOutcome perf = zktest::RunCommand(kClient + "perf" + target + "--wait 20000");
    EXPECT_EQ(perf.exitCode, 0) << perf.output;
    EXPECT_GT(LargestSample(perf.output, "Alloc.SYSTEM"), 0) << perf.output;
    EXPECT_GT(LargestSample(perf.output, "runtime.freeMemory"), 0) << perf.output;
}

// A client that stays connected: a message for a module the game does not
// have is dropped without closing the connection, the game stops answering
// discovery once a frame has accepted the client, keeps the connection
// while it runs, and, asked to end, ends with status 0 and closes it. The
// last case: the game's run ends here.
TEST_F(DbgClientGameTest, AConnectedClientSilencesDiscoveryUntilTheGameEnds)
{
    dbgclient::Connection client;
    std::string error;
    ASSERT_TRUE(client.Connect(sGame->Answer().from, sGame->Port(), 5000, error)) << error;
    EXPECT_TRUE(client.Send({"NOSUCH", 1, {1, 2, 3}}));
    // A frame answers before it accepts, so the first asks may still be
    // answered. The silence asked for is longer than any frame.
    dbgclient::DiscoverOptions options;
    options.wantPort = sGame->Port();
    options.timeoutMs = 1500;
    bool silent = false;
    while (!silent && !sGame->Ended()) {
        std::vector<dbgclient::Answer> whileConnected;
        ASSERT_TRUE(dbgclient::Discover(options, whileConnected, error)) << error;
        silent = whileConnected.empty();
    }
    EXPECT_TRUE(silent) << "the game ended before accepting the client:\n" << GameOutput();
    EXPECT_FALSE(client.WaitClosed(100));
    EXPECT_FALSE(sGame->Ended()) << GameOutput();
    sGame->End();
    EXPECT_TRUE(client.WaitClosed(5000));
    EXPECT_EQ(sGame->Outcome().exitCode, 0) << GameOutput();
}

}  // namespace
