// "COMMON" against the test client over loopback: what the tool asks and
// what the program answers, call stacks captured and named, and the module
// base's registration. The host is the program's one instance, started by
// the environment in DebuggerHostTest.cpp; each test leaves it listening
// with no tool connected and no test module registered.

#include "zkf/debugger/CallStackModule.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"

#include "HostTestSupport.h"
#include "NoLineInfo.h"

#include <zktest/AssertRecorder.h>
#include <zktest/ConsoleCapture.h>
#include <zktest/RunProgram.h>
#include <zktest/TempFolder.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using hosttest::Connect;
using hosttest::Host;
using hosttest::PumpUntilDisconnected;
using hosttest::PumpWhile;
using zkf::debugger::CallStackModule;

// Dereferences the instance without a check, so it may be called only once the module exists; the
// last test checks that the host knows this same object as COMMON.
CallStackModule& Common()
{
    return *CallStackModule::GetInstance();
}

// A function of this file whose name, file and line COMMON should find. Its
// entry belongs to the line of its name or to that of its opening brace,
// as the compiler chooses.
constexpr int kProbeLine = __LINE__ + 1;
__attribute__((noinline)) int ProbeFunction(int value)
{
    // The tests take only the address of this function and never call it; noinline gives it an
    // entry of its own to look up. Its signature has to stay on the line right after kProbeLine,
    // which is __LINE__ + 1, so nothing may be put between the two, not even a comment.
    int sum = 0;
    for (int i = 0; i < value; ++i)
        sum += i ^ value;
    return sum;
}

bool IsProbeLine(int32_t line)
{
    return line == kProbeLine || line == kProbeLine + 1;
}

// Requests carry code addresses as 32 bit offsets, so pointers go through the module's own
// conversion before StackRequest or the command line uses them.
uint32_t OffsetOf(const void* code)
{
    return CallStackModule::ToOffset(reinterpret_cast<uintptr_t>(code));
}

// Counts what the host tells its modules and listeners.
class CountingModule : public zkf::debugger::Module {
public:
    CountingModule(const char* name, const char* path) : Module(name, path) {}
    // Leaves the registry before the object dies, so the host keeps no pointer to a module on a
    // test's stack, even when a failed ASSERT ends the test early.
    ~CountingModule() override { Unregister(); }
    void OnConnect() override { ++connects; }
    int connects = 0;
};

// At file scope because Listener is a plain function with no context. Calls with false are not
// counted, and a test compares the count with one it read earlier, not with zero.
int sListenedTrue = 0;
void Listener(bool connected)
{
    if (connected)
        ++sListenedTrue;
}

// The next message for "COMMON", the host's frames stepped meanwhile.
std::optional<dbgclient::Message> ReceiveCommon(dbgclient::Connection& client, int timeoutMs = 5000)
{
    std::optional<dbgclient::Message> reply;
    // The wait runs inside PumpWhile because the host answers as its frames are stepped; a bare
    // Receive on this thread would hold up the very frames that produce the answer. The result may
    // be empty, so callers check has_value first.
    PumpWhile([&] { reply = client.Receive("COMMON", timeoutMs); });
    return reply;
}

struct Frame {
    std::string function;
    std::string file;
    int32_t line = 0;
};

// count is what the message claims and frames is what was read. It starts at -1 so that a count
// never read differs from the 0 of an empty stack.
struct CallStack {
    std::string module;
    std::string tag;
    int32_t count = -1;
    std::vector<Frame> frames;
};

// Message 6, read whole: false when the payload does not hold what it says.
bool ReadCallStack(const std::vector<uint8_t>& payload, CallStack& stack)
{
    // The payload is read strictly in sequence: module, tag and count, then function, file and
    // line for each frame. Reading in another order would take one field's bytes for another's.
    dbgclient::PayloadReader reader(payload);
    if (!reader.String(stack.module) || !reader.String(stack.tag) || !reader.Int32(stack.count))
        return false;
    for (int32_t i = 0; i < stack.count; ++i) {
        Frame frame;
        if (!reader.String(frame.function) || !reader.String(frame.file) || !reader.Int32(frame.line))
            return false;
        stack.frames.push_back(frame);
    }
    // Bytes left over fail the read too, so an answer that holds more frames than its count does
    // not pass. A negative count reads no frames and ends here as well.
    return reader.Left() == 0;
}

// depth is written as given and not taken from offsets.size(), so a case can claim more or fewer
// addresses than it sends.
std::vector<uint8_t> StackRequest(const std::string& module, const std::string& tag, int32_t depth,
                                  const std::vector<uint32_t>& offsets, size_t extraBytes = 0)
{
    dbgclient::PayloadWriter writer;
    writer.String(module).String(tag).Int32(depth);
    // The cast keeps the 32 bits: 0xFFFFFFF0 goes out as -16, which is the same four bytes.
    for (uint32_t offset : offsets)
        writer.Int32(int32_t(offset));
    const std::vector<uint8_t> extra(extraBytes, 0xAB);
    writer.Bytes(extra.data(), extra.size());
    return writer.Data();
}

// The size test has to come first: with a longer end the unsigned subtraction would wrap and
// compare would throw. Matching only the end of a path keeps the tests independent of the folder
// the sources were built in.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CommonModuleTest, ConversationsWithTheTool)
{
    // Registered in the reverse order of their names, so the sorted check on the module list shows
    // that it goes by name and not by registration.
    CountingModule zulu("ZULUMOD", "tools/zulu.jar");
    CountingModule alpha("ALPHAMOD", "");
    Host().RegisterModule(&zulu);
    Host().RegisterModule(&alpha);
    Host().AddConnectionListener(&Listener);

    char identification[1000];
    Host().GetIdentification(identification, sizeof(identification));
    const uint32_t probe = OffsetOf(reinterpret_cast<const void*>(&ProbeFunction));
    const uint32_t withoutLines = OffsetOf(reinterpret_cast<const void*>(&zkf_debugger_test::WithoutLines));
    // Far past the program and every library: no symbol holds it.
    const uint32_t nowhere = 0xFFFFFFF0u;

    struct Case {
        const char* what;
        int32_t type;
        std::vector<uint8_t> payload;
        int32_t answer;  // -1: COMMON answers nothing
        // Called only when an answer is expected, so a case with -1 may leave it null.
        std::function<void(const std::vector<uint8_t>&)> check;
        // Null is a demand too: the console must then stay empty for the whole case.
        const char* printed;  // a console line the request gives, or null
    };
    const Case cases[] = {
        {"identification",
         1,
         {},
         4,
         [&](const std::vector<uint8_t>& payload) {
             dbgclient::PayloadReader reader(payload);
             std::string text;
             reader.String(text);
             EXPECT_EQ(text, identification);
             EXPECT_EQ(reader.Left(), 0u);
         },
         nullptr},
        {"module list",
         2,
         {},
         10,
         [&](const std::vector<uint8_t>& payload) {
             dbgclient::PayloadReader reader(payload);
             int32_t count = -1;
             ASSERT_TRUE(reader.Int32(count));
             // A negative count is taken as 0, because as a size_t it would ask for an enormous
             // vector. The comparison with the registry then reports the bad answer.
             std::vector<std::pair<std::string, std::string>> listed(size_t(count > 0 ? count : 0));
             for (auto& entry : listed) {
                 reader.String(entry.first);
                 reader.String(entry.second);
             }
             EXPECT_EQ(reader.Left(), 0u);
             // The expected list comes from the host's registry, so modules registered elsewhere
             // in the program do not upset the test. The known entries are then looked for one by
             // one, in case both lists lack them.
             std::vector<std::pair<std::string, std::string>> registered;
             for (const auto& entry : Host().GetModules())
                 registered.emplace_back(entry.first, entry.second->GetPluginPath());
             EXPECT_EQ(listed, registered);
             const std::vector<std::pair<std::string, std::string>> ours = {
                 {"ALPHAMOD", ""}, {"COMMON", ""}, {"ZULUMOD", "tools/zulu.jar"}};
             for (const auto& entry : ours)
                 EXPECT_NE(std::find(listed.begin(), listed.end(), entry), listed.end()) << entry.first;
             EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
         },
         nullptr},
        {"the tool announces itself", 3, {}, -1, nullptr, nullptr},
        {"empty stack", 0, StackRequest("MEMORYMO", "leak 7", 0, {}), 6,
         [](const std::vector<uint8_t>& payload) {
             CallStack stack;
             ASSERT_TRUE(ReadCallStack(payload, stack));
             EXPECT_EQ(stack.module, "MEMORYMO");
             EXPECT_EQ(stack.tag, "leak 7");
             EXPECT_EQ(stack.count, 0);
         },
         nullptr},
        {"a function of this file", 0, StackRequest("TESSEL", "", 1, {probe}), 6,
         [](const std::vector<uint8_t>& payload) {
             CallStack stack;
             ASSERT_TRUE(ReadCallStack(payload, stack));
             ASSERT_EQ(stack.count, 1);
             EXPECT_EQ(stack.frames[0].function, "(anonymous namespace)::ProbeFunction(int)");
             EXPECT_TRUE(EndsWith(stack.frames[0].file, "/CommonModuleTest.cpp")) << stack.frames[0].file;
             EXPECT_TRUE(IsProbeLine(stack.frames[0].line)) << stack.frames[0].line;
         },
         nullptr},
        {"a function without line information", 0, StackRequest("TESSEL", "t", 2, {withoutLines, probe}), 6,
         [](const std::vector<uint8_t>& payload) {
             CallStack stack;
             ASSERT_TRUE(ReadCallStack(payload, stack));
             ASSERT_EQ(stack.count, 2);
             EXPECT_EQ(stack.frames[0].function, "zkf_debugger_test::WithoutLines(int)");
             EXPECT_EQ(stack.frames[0].file, "error");
             EXPECT_EQ(stack.frames[0].line, 666);
             EXPECT_TRUE(IsProbeLine(stack.frames[1].line)) << stack.frames[1].line;
         },
         nullptr},
        {"an address no symbol holds", 0, StackRequest("TESSEL", "", 1, {nowhere}), 6,
         [](const std::vector<uint8_t>& payload) {
             CallStack stack;
             ASSERT_TRUE(ReadCallStack(payload, stack));
             ASSERT_EQ(stack.count, 1);
             // Here "error" stands in the function and the file is empty, the other way round from
             // a symbol without lines, so the two cases can be told apart in the answer.
             EXPECT_EQ(stack.frames[0].function, "error");
             EXPECT_EQ(stack.frames[0].file, "");
             EXPECT_EQ(stack.frames[0].line, 0);
         },
         nullptr},
        // Bad input: what the message claims is cut to 64 frames and to the
        // addresses the payload holds.
        {"depth of 64 and more", 0, StackRequest("M", "", 100, std::vector<uint32_t>(70, probe)), 6,
         [](const std::vector<uint8_t>& payload) {
             CallStack stack;
             ASSERT_TRUE(ReadCallStack(payload, stack));
             // The request claims 100 and holds 70 addresses, both above 64, so it is the frame
             // limit and not the payload that decides the count.
             EXPECT_EQ(stack.count, 64);
         },
         "call stack of depth 100 read as 64 frames"},
        {"depth past the addresses", 0, StackRequest("M", "", 5, {probe, probe}, 3), 6,
         [](const std::vector<uint8_t>& payload) {
             CallStack stack;
             ASSERT_TRUE(ReadCallStack(payload, stack));
             // After the depth come two offsets and 3 extra bytes, 11 in all. They hold two whole
             // addresses, so the claimed 5 becomes 2 and the incomplete third is left out.
             EXPECT_EQ(stack.count, 2);
         },
         "call stack of depth 5 read as 2 frames"},
        {"negative depth", 0, StackRequest("M", "", -3, {probe}), 6,
         [](const std::vector<uint8_t>& payload) {
             CallStack stack;
             ASSERT_TRUE(ReadCallStack(payload, stack));
             // The address sent along does not count: a depth below zero gives an empty stack, as
             // a depth of 0 does, but with a console line.
             EXPECT_EQ(stack.count, 0);
         },
         "call stack of depth -3 read as 0 frames"},
        {"no depth at all",
         0,
         {'M', 0},
         6,
         [](const std::vector<uint8_t>& payload) {
             CallStack stack;
             ASSERT_TRUE(ReadCallStack(payload, stack));
             // The payload ends after the module string and its terminator, with no tag and no
             // depth. The module is still echoed, and a missing depth counts as 0 without the
             // console line that a negative one gives.
             EXPECT_EQ(stack.module, "M");
             EXPECT_EQ(stack.count, 0);
         },
         nullptr},
    };

    // One connection serves the whole table, so an answer too many in one case would be read as
    // the reply of the next and fail there.
    dbgclient::Connection client;
    Connect(client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are made anew for each case and before its request is sent, so they hold only what
        // this request causes.
        zktest::ConsoleCapture console;
        zktest::AssertRecorder asserts;
        const int connectsBefore = zulu.connects;
        const int listenedBefore = sListenedTrue;
        ASSERT_TRUE(client.Send({"COMMON", c.type, c.payload}));
        if (c.answer < 0) {
            // No answer of its own: the next COMMON message is the answer to
            // a later request.
            ASSERT_TRUE(client.Send({"COMMON", 1, {}}));
        }
        std::optional<dbgclient::Message> reply = ReceiveCommon(client);
        ASSERT_TRUE(reply.has_value());
        if (c.answer < 0) {
            EXPECT_EQ(reply->type, 4);
            EXPECT_EQ(zulu.connects, connectsBefore + 1);
            // A total and not a difference: it holds because the table has a single announcement,
            // and it shows that opening the connection and the requests before it called no
            // OnConnect.
            EXPECT_EQ(alpha.connects, 1);
            EXPECT_EQ(sListenedTrue, listenedBefore + 1);
            // The case has no check to run, and calling an empty std::function would throw.
            continue;
        }
        EXPECT_EQ(reply->type, c.answer);
        // A failed ASSERT inside check leaves only the lambda, so the expectations below and the
        // remaining cases still run.
        c.check(reply->payload);
        EXPECT_EQ(zulu.connects, connectsBefore);
        if (c.printed) {
            EXPECT_TRUE(console.Has(c.printed)) << console.text;
        } else {
            EXPECT_EQ(console.text, "");
        }
        // Only a depth of 64 or more is an assertion of its own.
        EXPECT_EQ(asserts.Saw("depth < 64"), c.type == 0 && std::string(c.what) == "depth of 64 and more");
    }
    // The host notices the closed socket only in later frames, so they are stepped until it has.
    // This ends the connection while zulu and alpha are still registered and leaves the host ready
    // for the next test.
    client.Close();
    PumpUntilDisconnected();
}

TEST(CommonModuleTest, TheCommandLineClientShowsModulesIdentificationAndStacks)
{
    CountingModule module("CLIMOD", "cli/plugin.jar");
    Host().RegisterModule(&module);
    char identification[1000];
    Host().GetIdentification(identification, sizeof(identification));
    // One address is passed in hexadecimal and the other in decimal, so the client's reading of
    // both forms is covered. Either takes at most 10 characters and a terminator, within the 16.
    char probe[16];
    std::snprintf(probe, sizeof(probe), "0x%x", OffsetOf(reinterpret_cast<const void*>(&ProbeFunction)));
    char withoutLines[16];
    std::snprintf(withoutLines, sizeof(withoutLines), "%u",
                  OffsetOf(reinterpret_cast<const void*>(&zkf_debugger_test::WithoutLines)));
    const std::string address = "127.0.0.1 " + std::to_string(Host().GetPort());

    struct Case {
        std::string arguments;
        std::vector<std::string> printed;  // pieces of the output, in order
        int connects;                      // OnConnect calls the command gives
    };
    // CLIMOD is looked for ahead of COMMON because the module list is sorted by name. The probe's
    // line number falls between two pieces and stays unchecked, since it may be either of two.
    // Only hello announces a tool and so gives an OnConnect call.
    const Case cases[] = {
        {"modules " + address, {"CLIMOD\tcli/plugin.jar\n", "COMMON\t\n"}, 0},
        {"hello " + address, {identification}, 1},
        {"stack " + address + " MEMORYMO tag " + probe + " " + withoutLines,
         {"/CommonModuleTest.cpp", "): (anonymous namespace)::ProbeFunction(int)\n",
          "error(666): zkf_debugger_test::WithoutLines(int)\n"},
         0},
    };
    for (const Case& c : cases) {
        const int before = module.connects;
        zktest::CommandOutcome outcome;
        // The command waits for the host's answer, so it has to run while frames are stepped; run
        // directly, it would block the thread that steps them.
        PumpWhile([&] { outcome = zktest::RunCommand(std::string(DBGCLIENT_PROGRAM) + " " + c.arguments); });
        EXPECT_EQ(outcome.exitCode, 0) << c.arguments << "\n" << outcome.output;
        size_t at = 0;
        for (const std::string& piece : c.printed) {
            // Each search starts where the last piece was found, so the pieces have to appear in
            // the order of the table. A miss ends the test at once, as npos is no place to search
            // on from.
            at = outcome.output.find(piece, at);
            ASSERT_NE(at, std::string::npos) << c.arguments << ": no " << piece << " in\n" << outcome.output;
        }
        EXPECT_EQ(module.connects, before + c.connects) << c.arguments;
        // Each command closes its connection when done.
        PumpUntilDisconnected();
    }
}

TEST(CommonModuleTest, MessagesTheProgramSends)
{
    // The depth values travel as the raw bits of a float, so the expected payload needs bit_cast:
    // 1000000.0f is 0x49742400, while a numeric cast would give 1000000, other bytes altogether.
    const int32_t nearDepth = std::bit_cast<int32_t>(1000000.0f);
    const int32_t farDepth = std::bit_cast<int32_t>(-10000000.0f);
    struct Case {
        const char* what;
        std::function<void()> send;
        int32_t type;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {"colour screenshot", [] { Common().SendScreenshot(false); }, 7,
         dbgclient::PayloadWriter().Int32(0).Int32(0).Int32(4).Data()},
        {"depth screenshot", [] { Common().SendScreenshot(true); }, 8,
         dbgclient::PayloadWriter().Int32(0).Int32(0).Int32(4).Int32(nearDepth).Int32(farDepth).Data()},
        {"int", [] { Common().SendInt(-7); }, 5, dbgclient::PayloadWriter().Int32(-7).Data()},
        {"string", [] { Common().SendString("hello"); }, 9, dbgclient::PayloadWriter().String("hello").Data()},
        {"activate", [] { Common().SendActivate(); }, 11, {}},
    };
    dbgclient::Connection client;
    // The connection has to stand before the first send, because what is sent with no tool
    // connected is dropped and not kept.
    Connect(client);
    for (const Case& c : cases) {
        c.send();
        std::optional<dbgclient::Message> reply = ReceiveCommon(client);
        ASSERT_TRUE(reply.has_value()) << c.what;
        EXPECT_EQ(reply->type, c.type) << c.what;
        // The payloads are compared whole, so a byte too many fails just as a wrong value does.
        EXPECT_EQ(reply->payload, c.payload) << c.what;
    }
    client.Close();
    PumpUntilDisconnected();
}

TEST(CommonModuleTest, LaunchToolWithAToolConnectedOnlyAsksItForward)
{
    zktest::TempFolder folder("dbgcommon");
    folder.MakeDir("tools");
    folder.MakeDir("tools/debugger");
    // An executable script is laid out under the tool path so that a launch could succeed. Without
    // it an unchanged start count might only mean that there was nothing to start.
    folder.Write("tools/debugger/zkfDebugger", "#!/bin/sh\ntouch \"$0.ran\"\n");
    ASSERT_EQ(chmod((folder / "tools/debugger/zkfDebugger").c_str(), 0755), 0);
    zkf::debugger::Debugger::SetToolPath(folder.Path().c_str());

    dbgclient::Connection client;
    Connect(client);
    // Read before the launch, because the host is shared and earlier tests may already have raised
    // the count.
    const int32_t started = Host().GetToolStartCount();
    Host().LaunchTool();
    std::optional<dbgclient::Message> reply = ReceiveCommon(client);
    // Put back before the ASSERTs that follow, so a failure here does not leave later tests with a
    // path into this test's folder.
    zkf::debugger::Debugger::SetToolPath("");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, 11);
    EXPECT_TRUE(reply->payload.empty());
    EXPECT_EQ(Host().GetToolStartCount(), started);
    EXPECT_FALSE(Host().IsToolRunning());
    // Nothing else came with it.
    ASSERT_TRUE(client.Send({"COMMON", 1, {}}));
    // Messages arrive in order, so a second COMMON message from the launch would be read here,
    // ahead of the type 4 answer.
    reply = ReceiveCommon(client);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, 4);
    client.Close();
    PumpUntilDisconnected();
}

TEST(CommonModuleTest, NothingIsSentOrKeptWhileNoToolIsConnected)
{
    // The test means nothing with a tool connected, so it stops here if an earlier test left one.
    ASSERT_FALSE(Host().IsConnected());
    const uintptr_t probe = reinterpret_cast<uintptr_t>(&ProbeFunction);
    // A message wrongly kept would reach the tool ahead of its answer and show by its type: 5 for
    // the int or 8 for the depth screenshot, where 4 is expected.
    Common().SendCallStack("MEMORYMO", "before", 1, &probe);
    Common().SendInt(1);
    Common().SendScreenshot(true);
    // A tool that connects afterwards gets only the answer to its question.
    dbgclient::Connection client;
    Connect(client);
    ASSERT_TRUE(client.Send({"COMMON", 1, {}}));
    std::optional<dbgclient::Message> reply = ReceiveCommon(client);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, 4);
    client.Close();
    PumpUntilDisconnected();
}

// Three levels between the test and the capture: the capture leaves out its
// own frame and the three above it, so the first frame it keeps is the call
// in the test. Each level uses the result, so none becomes a jump.
__attribute__((noinline)) int CaptureLevel1(uintptr_t* addresses, int count, uint32_t* hash)
{
    // The result passes through a volatile so that work remains after the call. Otherwise the
    // compiler could jump to the callee and drop this level's frame, and the capture, which skips
    // a fixed number of frames, would begin one caller further up.
    volatile int n = CallStackModule::CaptureCallStack(addresses, count, hash);
    return n;
}

__attribute__((noinline)) int CaptureLevel2(uintptr_t* addresses, int count, uint32_t* hash)
{
    volatile int n = CaptureLevel1(addresses, count, hash);
    return n;
}

__attribute__((noinline)) int CaptureLevel3(uintptr_t* addresses, int count, uint32_t* hash)
{
    volatile int n = CaptureLevel2(addresses, count, hash);
    return n;
}

TEST(CommonModuleTest, CaptureCallStackOfAShallowStack)
{
    constexpr int kCount = 32;
    uintptr_t stacks[2][kCount];
    uint32_t hashes[2] = {};
    int counts[2] = {};
    // Both captures are made by the one call in the loop, because two written calls would have two
    // return addresses and so two different first frames.
    for (int i = 0; i < 2; ++i) {
        // Filled with nonzero bytes, so zeros found past the count must have been written by the
        // capture.
        std::memset(stacks[i], 0xFF, sizeof(stacks[i]));
        counts[i] = CaptureLevel3(stacks[i], kCount, &hashes[i]);
    }
    uintptr_t other[kCount];
    uint32_t otherHash = 0;
    const int otherCount = CaptureLevel3(other, kCount, &otherHash);

    ASSERT_GT(counts[0], 0);
    // A count below kCount shows that the stack fitted, and leaves slots past the end for the zero
    // check.
    EXPECT_LT(counts[0], kCount);
    EXPECT_EQ(counts[1], counts[0]);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(stacks[0][i] != 0, i < counts[0]) << i;
        EXPECT_EQ(stacks[1][i], stacks[0][i]) << i;
    }
    // The same place gives the same hash, another place another.
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(otherCount, counts[0]);
    EXPECT_NE(otherHash, hashes[0]);
    // Only the first frame differs, being another return address within this test. From the test's
    // caller upwards the two stacks are the same.
    EXPECT_NE(other[0], stacks[0][0]);
    EXPECT_EQ(other[1], stacks[0][1]);

    // The first frame kept is this test's call, and it can be named.
    CallStackModule::Symbol symbol;
    EXPECT_TRUE(Common().Symbolize(stacks[0][0], symbol));
    // The call sits in a method of the class that TEST generates, whose name contains the test's
    // name, so only that part is looked for.
    EXPECT_NE(std::string(symbol.function.c_str()).find("CaptureCallStackOfAShallowStack"), std::string::npos)
        << symbol.function.c_str();
    EXPECT_TRUE(EndsWith(symbol.file.c_str(), "/CommonModuleTest.cpp")) << symbol.file.c_str();

    // Nothing asked, nothing written; more than the capture holds is cut.
    uintptr_t none = 0x1234;
    EXPECT_EQ(CallStackModule::CaptureCallStack(&none, 0, nullptr), 0);
    EXPECT_EQ(none, 0x1234u);
    std::vector<uintptr_t> many(300, 0xFF);
    const int manyCount = CaptureLevel3(many.data(), int(many.size()), nullptr);
    EXPECT_LE(manyCount, CallStackModule::kMaxFrames);
    // The count is also the index of the first zero, and the last entry shows that the array is
    // cleared to its end and not just as far as a capture can reach.
    EXPECT_EQ(many[size_t(manyCount)], 0u);
    EXPECT_EQ(many.back(), 0u);
}

TEST(CommonModuleTest, CapturesOnSeveralThreadsDoNotMeet)
{
    // Each capture has its own buffer: threads capturing at once each get
    // their own stack, the same every time from the same place.
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // The threads only count what goes wrong; the expectations are made on the test's thread after
    // the joins.
    std::atomic<int> mismatches{0};
    std::atomic<int> empty{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            uintptr_t first[16] = {};
            uint32_t firstHash = 0;
            int firstCount = 0;
            for (int round = 0; round < kRounds; ++round) {
                uintptr_t again[16] = {};
                uint32_t hash = 0;
                const int count = CaptureLevel3(again, 16, &hash);
                // The first round is the thread's own reference. Threads are not compared with one
                // another, only each with itself.
                if (round == 0) {
                    std::memcpy(first, again, sizeof(first));
                    firstHash = hash;
                    firstCount = count;
                    // Captures that came back empty every time would all match, so an empty first
                    // round is counted separately.
                    if (count <= 0)
                        ++empty;
                } else if (count != firstCount || hash != firstHash || std::memcmp(again, first, sizeof(first)) != 0) {
                    ++mismatches;
                }
            }
        });
    }
    // The threads hold the counters by reference, so they must be joined before the counters are
    // read or go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(mismatches, 0);
}

TEST(CommonModuleTest, ModulesRegisterAndUnregister)
{
    // Never registered: no host.
    {
        // The destructor calls Unregister here too, so that call has to cope with a module that
        // has no host.
        CountingModule module("LONELY", "");
        EXPECT_EQ(module.GetDebugger(), nullptr);
    }
    EXPECT_EQ(Host().FindModule("LONELY"), nullptr);

    // Registered: the host is set, and the destructor leaves the registry.
    {
        CountingModule module("PASSING", "p.jar");
        Host().RegisterModule(&module);
        EXPECT_EQ(module.GetDebugger(), &Host());
        EXPECT_EQ(Host().FindModule("PASSING"), &module);
    }
    EXPECT_EQ(Host().FindModule("PASSING"), nullptr);

    // A second module of a registered name is reported; when it goes, the
    // name stays with the one now registered.
    {
        CountingModule first("TWICE", "");
        Host().RegisterModule(&first);
        {
            zktest::AssertRecorder asserts;
            CountingModule second("TWICE", "");
            Host().RegisterModule(&second);
            // Saw looks for the text of the host's assertion, so a change to that condition needs
            // the same change here.
            EXPECT_TRUE(asserts.Saw("mModules.find(module->mName) == mModules.end()")) << asserts.Last();
            // Makes first the holder of the name again while second is still alive. When second
            // then unregisters, it must not remove an entry that is no longer its own.
            Host().RegisterModule(&first);
        }
        EXPECT_EQ(Host().FindModule("TWICE"), &first);
    }
    EXPECT_EQ(Host().FindModule("TWICE"), nullptr);

    // COMMON is the host's from its start.
    EXPECT_EQ(Host().FindModule("COMMON"), &Common());
    EXPECT_EQ(Common().GetDebugger(), &Host());
    EXPECT_EQ(Common().GetPluginPath(), "");
}

}  // namespace
