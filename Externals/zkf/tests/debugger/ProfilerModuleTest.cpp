// "PROFILER" and "PERFCNT" against the test client over loopback. The frames
// are stepped on the test's thread; the client reads what the host already
// sent, and a COMMON identification request serves as a fence: once its
// answer is in, every message the host sent before it is in the client's
// inboxes too.

#include "zkf/app/Properties.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/Profiler.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/AssertRecorder.h>
#include <zktest/RunProgram.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using hosttest::Connect;
using hosttest::Host;
using hosttest::PumpUntilDisconnected;
using zkf::debugger::PerfCounters;
using zkf::debugger::Profiler;
using zkf::debugger::ProfilerCategory;
using zkf::debugger::ProfilerScope;

// Made while the program's statics are built, possibly before the profiler.
ProfilerCategory sEarly("test/Module/Early", true);
// Switched on from the start, so scopes in this category are recorded as soon as a capture runs.
ProfilerCategory sWork("test/Module/Work", true);

// The same instance the host has registered, so a capture started directly and one started by the
// tool act on the same state.
Profiler& Prof()
{
    return *Profiler::GetInstance();
}

using hosttest::Fence;
// The PROFILER messages in the inbox, in order.
std::vector<dbgclient::Message> Drain(dbgclient::Connection& client, const char* module = "PROFILER")
{
    // Takes what is in the inbox and does not wait. Call Fence first when the list has to be
    // complete.
    return hosttest::Drain(client, module);
}

// Leaves both the host and the profiler without a trace of the connection, so a test can connect
// again or end.
void Close(dbgclient::Connection& client)
{
    client.Close();
    PumpUntilDisconnected();
    // The step after the disconnection drops whatever the profiler held.
    Host().Update();
}

// A framework thread that opens one scope each time it is asked.
class Worker : public zkf::Thread {
public:
    void Run() override
    {
        // Jobs are counted, not flagged: `asked` is the number requested so far, `done` the number
        // run, and the thread works while the first is ahead.
        int done = 0;
        while (!quit.load()) {
            if (asked.load() > done) {
                ProfilerScope scope("worker job", nullptr, sWork);
                ++done;
                finished.store(done);
            }
            zkf::Thread::Yield();
        }
    }
    void Job()
    {
        // The number of this job, counted from 1. The first call raises `asked` from 0 to 1 and
        // waits until `finished` reaches 1.
        const int target = asked.fetch_add(1) + 1;
        while (finished.load() < target)
            zkf::Thread::Yield();
    }

    std::atomic<int> asked{0};
    std::atomic<int> finished{0};
    // Looked at between jobs only. It must be set before Join, since Run has no other way out.
    std::atomic<bool> quit{false};
};

class ProfilerModule : public ::testing::Test {
protected:
    // The thread manager has to be up before a test starts its Worker.
    void SetUp() override { manager.Init(); }
    void TearDown() override
    {
        // A failed assertion can leave a test with its capture still running. It is stopped and
        // dropped here, before the thread manager goes down, so that the next test starts clean.
        Prof().StopRecording();
        Prof().Reset();
        manager.Shutdown();
    }

    zkf::ThreadManager manager;
};

TEST_F(ProfilerModule, IsRegisteredByTheHostsStart)
{
    EXPECT_EQ(Host().FindModule("PROFILER"), &Prof());
    EXPECT_EQ(Host().FindModule("PERFCNT"), &PerfCounters::GetInstance());
    EXPECT_EQ(Prof().GetPluginPath(), "");
}

TEST_F(ProfilerModule, CategoriesShareIndexesAndFollowTheTool)
{
    // Categories live as long as the program: the profiler keeps them.
    static ProfilerCategory first("test/Module/Shared", false);
    // Asks to be enabled, but the name is already known as disabled, and the existing state wins.
    static ProfilerCategory second("test/Module/Shared", true);
    // Gets the index right after `first`, because `second` reused an index instead of taking one.
    static ProfilerCategory other("test/Module/Other", false);

    struct Case {
        const char* what;
        bool holds;
    };
    // The conditions are evaluated here, while the table is built, so they describe the categories
    // before any tool has switched them.
    const Case registry[] = {
        {"namesakes share the index", second.GetId() == first.GetId()},
        {"the second takes the first's state", !second.IsEnabled()},
        {"a new name takes the next index", other.GetId() == first.GetId() + 1},
        {"a category made with the statics is listed", Prof().GetCategory(sEarly.GetId()) == &sEarly},
        {"the default category exists", zkf::debugger::GetDefaultProfilerCategory().GetId() >= 0},
    };
    for (const Case& c : registry)
        EXPECT_TRUE(c.holds) << c.what;

    dbgclient::Connection client;
    Connect(client);
    // Message 7 after every new connection, with every name once.
    for (int connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(connection);
        if (connection == 1) {
            Close(client);
            Connect(client);
        }
        // This announcement is what makes the profiler queue its category list; connecting is not
        // enough for the test to rely on.
        ASSERT_TRUE(client.Send({"COMMON", 3, {}}));
        // The announcement is read, and the list goes out at the next step.
        Fence(client);
        Host().Update();
        // A second fence, because the list left the host only with the step above and may still be
        // on its way.
        Fence(client);
        std::vector<dbgclient::Message> messages = Drain(client);
        ASSERT_FALSE(messages.empty());
        const dbgclient::Message& list = messages.back();
        EXPECT_EQ(list.type, 7);
        std::vector<dbgclient::ProfileCategory> categories;
        ASSERT_TRUE(dbgclient::DecodeCategories(list.payload, categories));
        ASSERT_EQ(int32_t(categories.size()), Prof().GetCategoryCount());
        // The index sent with each category equals its place in the list, which lets a tool use
        // either one in message 2.
        for (size_t i = 0; i < categories.size(); ++i)
            EXPECT_EQ(categories[i].index, int32_t(i));
        // Two objects carry this name, but they share an index and so make one entry.
        EXPECT_EQ(std::count_if(categories.begin(), categories.end(),
                                [](const auto& c) { return c.name == "test/Module/Shared"; }),
                  1);
        EXPECT_EQ(std::count_if(categories.begin(), categories.end(),
                                [](const auto& c) { return c.name == "<default>" && c.enabled; }),
                  1);
    }

    // Message 2: the name and its namesakes switch; -1 and indexes past the
    // list are skipped, the entries after them still apply.
    const int32_t past = Prof().GetCategoryCount();
    // The valid entry sits between two invalid ones, -1 and the count itself, which is one past
    // the last index. It must take effect all the same.
    ASSERT_TRUE(client.Send(
        {"PROFILER", 2, dbgclient::EncodeCategorySwitches({{-1, false}, {first.GetId(), true}, {past, false}})}));
    // A switch has no answer, so its effect is what the test waits for.
    ASSERT_TRUE(hosttest::PumpUntil([&] { return first.IsEnabled(); }));
    EXPECT_TRUE(second.IsEnabled());
    EXPECT_FALSE(other.IsEnabled());
    EXPECT_TRUE(sEarly.IsEnabled());
    // Sent with the second object's index to show that switching works through either namesake;
    // `first` has to follow.
    ASSERT_TRUE(client.Send({"PROFILER", 2, dbgclient::EncodeCategorySwitches({{second.GetId(), false}})}));
    ASSERT_TRUE(hosttest::PumpUntil([&] { return !first.IsEnabled(); }));
    EXPECT_FALSE(second.IsEnabled());
    Close(client);
}

TEST_F(ProfilerModule, ScopesPairUpByWhatTheirConstructorDid)
{
    // The hooks are plain function pointers, so the lambdas can't capture anything and the
    // counters have to be static.
    static int begins = 0;
    static int ends = 0;
    begins = ends = 0;
    Prof().SetEventHooks([](const char*) { ++begins; }, [] { ++ends; });
    static ProfilerCategory category("test/Module/Switched", false);

    struct Case {
        const char* what;
        bool onAtConstruction;
        int begins;
        int ends;
    };
    const Case cases[] = {
        {"made off, switched on before its end: ends nothing", false, 0, 0},
        {"made on, switched off before its end: still ends", true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begins = ends = 0;
        // The state the constructor sees. It is flipped while the scope is open, so a destructor
        // that looked at the category again would give the wrong count in both cases.
        category.SetEnabled(c.onAtConstruction);
        {
            ProfilerScope scope("switched", nullptr, category);
            category.SetEnabled(!c.onAtConstruction);
        }
        EXPECT_EQ(begins, c.begins);
        EXPECT_EQ(ends, c.ends);
    }
    // The hooks belong to the shared profiler and would go on counting the scopes of later tests.
    Prof().SetEventHooks(nullptr, nullptr);

    zktest::AssertRecorder reports;
    // Ends an event that was never begun on this thread. The recorder catches the report, so the
    // test can check it and go on.
    Prof().EndEvent();
    EXPECT_TRUE(reports.Saw("sEventStackDepth.get() > 0"));
    // Makes up for the unmatched end above, so that the thread's event depth is level again for
    // the tests that follow.
    Prof().BeginEvent("rebalance", nullptr, 0, false);
}

TEST_F(ProfilerModule, ObjectAndDescriptionScopesCopyTheirTexts)
{
    const int object = 0;
    char path[] = "data/level.bin";
    ASSERT_TRUE(Prof().StartCapture());
    {
        zkf::debugger::ProfilerObjectScope scope(sWork, "[Test] wait", &object);
        zkf::debugger::ProfilerDescScope desc(sWork, "[Test] open", path);
        // Changed while the scope is still open. The event must show the text as it was at
        // construction, so a stored pointer would fail here.
        path[0] = '#';
    }
    ASSERT_TRUE(Prof().StopRecording());
    const zkf::debugger::ProfilerEventList* events = Prof().GetFrameEvents(0);
    // Events are listed in the order they began: the object scope at 0, the description scope
    // nested in it at 1.
    ASSERT_EQ(events->GetCount(), 2u);
    char expected[64];
    // An object scope's detail is the object's address in lowercase hexadecimal, without leading
    // zeros.
    std::snprintf(expected, sizeof(expected), "0x%llx", static_cast<unsigned long long>(uintptr_t(&object)));
    EXPECT_STREQ(events->Get(0)->detail, expected);
    EXPECT_STREQ(events->Get(1)->detail, "data/level.bin");
}

TEST_F(ProfilerModule, ACaptureDrivenByTheToolArrivesWholeAndInOrder)
{
    zkf::Properties properties;
    // Set before the capture so that it can be looked up in the head message.
    properties.SetProperty("test/capture", "yes");
    Worker worker;
    worker.SetName("worker");
    ASSERT_TRUE(worker.Start());

    dbgclient::Connection client;
    Connect(client);
    // Whatever the host sends after a new connection is taken out of the inbox here. The later
    // list of types must hold the capture alone.
    Host().Update();
    Fence(client);
    Drain(client);

    // Three scopes deep when the capture starts.
    auto outer0 = std::make_unique<ProfilerScope>("outer 0", nullptr, sWork);
    auto outer1 = std::make_unique<ProfilerScope>("outer 1", nullptr, sWork);
    auto outer2 = std::make_unique<ProfilerScope>("outer 2", nullptr, sWork);
    ASSERT_TRUE(client.Send({"PROFILER", 0, {}}));
    // Record 0 begins when the start message is read.
    ASSERT_TRUE(hosttest::PumpUntil([] { return Prof().IsCapturing(); }));
    {
        ProfilerScope work("frame 0 work", "first", sWork);
    }
    // Returns once the worker has taken up the job, so the scope was opened while the capture was
    // running.
    worker.Job();
    Host().Update();  // record 1
    {
        ProfilerScope work("frame 1 work", nullptr, sWork);
    }
    ASSERT_TRUE(client.Send({"PROFILER", 1, {}}));
    // Every step until the stop is read adds a record: records 2 and on are
    // empty.
    ASSERT_TRUE(hosttest::PumpUntil([] { return !Prof().IsCapturing(); }));
    // The last record is cut off by the stop and is not sent, so this is the number of messages of
    // type 4 to expect.
    const int32_t frames = int32_t(Prof().GetFrameCount()) - 1;
    ASSERT_GE(frames, 2);
    Host().Update();  // the transfer
    Fence(client);
    // Nested scopes have to end innermost first, and only now, so that they were open for the
    // whole capture.
    outer2.reset();
    outer1.reset();
    outer0.reset();

    const std::vector<dbgclient::Message> messages = Drain(client);
    std::vector<int32_t> types;
    for (const dbgclient::Message& message : messages)
        types.push_back(message.type);
    // The order of a transfer: head, one message per complete record, one per thread, end. With
    // two frames that gives 3, 4, 4, 5, 6.
    std::vector<int32_t> expectedTypes{3};
    expectedTypes.insert(expectedTypes.end(), size_t(frames), 4);
    expectedTypes.insert(expectedTypes.end(), {5, 6});
    ASSERT_EQ(types, expectedTypes) << "one message 4 per record but the last";

    dbgclient::ProfileHead head;
    ASSERT_TRUE(dbgclient::DecodeProfileHead(messages[0].payload, head));
    EXPECT_EQ(head.zero, 0);
    EXPECT_EQ(head.frames, frames);
    // Counts the worker only. The thread that steps the frames is described by the frame messages.
    EXPECT_EQ(head.threads, 1u);
    EXPECT_GE(head.mhz, 1);
    EXPECT_EQ(Prof().GetCpuFrequency(), head.mhz);
    EXPECT_NE(std::find(head.properties.begin(), head.properties.end(),
                        std::pair<std::string, std::string>("test/capture", "yes")),
              head.properties.end());
    // One sample at every step of the capture and one after the stop.
    EXPECT_EQ(head.samples.size(), size_t(frames) + 1);

    std::vector<dbgclient::ProfileEvent> frame0;
    ASSERT_TRUE(dbgclient::DecodeFrameEvents(messages[1].payload, frame0));
    struct Expected {
        const char* label;
        int32_t depth;
    };
    // The outer scopes began before the capture, so their labels were not recorded. Placeholders
    // stand in for them and keep the new scope at its true depth of 3.
    const Expected first[] = {{Profiler::kPlaceholderLabel, 0},
                              {Profiler::kPlaceholderLabel, 1},
                              {Profiler::kPlaceholderLabel, 2},
                              {"frame 0 work", 3}};
    // Has to stop the test on failure, since the loop indexes the four expected entries.
    ASSERT_EQ(frame0.size(), 4u);
    for (size_t i = 0; i < frame0.size(); ++i) {
        EXPECT_EQ(frame0[i].label, first[i].label);
        EXPECT_EQ(frame0[i].depth, first[i].depth);
        EXPECT_FALSE(frame0[i].instant);
    }
    // Times count from the first event of record 0.
    EXPECT_EQ(frame0[0].begin, 0);
    EXPECT_GE(frame0[3].end, frame0[3].begin);
    EXPECT_EQ(frame0[3].description, "first");
    EXPECT_EQ(frame0[0].description, "");

    std::vector<dbgclient::ProfileEvent> frame1;
    ASSERT_TRUE(dbgclient::DecodeFrameEvents(messages[2].payload, frame1));
    // The three outer scopes are still open in record 1, so they appear again ahead of its own
    // scope, which is why it is at index 3.
    ASSERT_EQ(frame1.size(), 4u);
    EXPECT_EQ(frame1[3].label, "frame 1 work");
    // Both records use one time base, so the second can't begin before the last event of the first
    // has ended.
    EXPECT_GE(frame1[0].begin, frame0[3].end);
    // Record n is message n + 1, after the head. These records are empty although the outer scopes
    // are open: placeholders alone don't make an entry.
    for (int32_t frame = 2; frame < frames; ++frame) {
        std::vector<dbgclient::ProfileEvent> empty;
        ASSERT_TRUE(dbgclient::DecodeFrameEvents(messages[size_t(frame) + 1].payload, empty));
        EXPECT_TRUE(empty.empty());
    }

    dbgclient::ProfileThread thread;
    // The thread follows the head and all the frames: with two frames it is message 3.
    ASSERT_TRUE(dbgclient::DecodeProfileThread(messages[size_t(frames) + 1].payload, thread));
    EXPECT_EQ(thread.reserved, 0u);
    EXPECT_EQ(thread.name, "worker");
    ASSERT_EQ(thread.events.size(), 1u);
    EXPECT_EQ(thread.events[0].label, "worker job");
    EXPECT_EQ(thread.events[0].depth, 0);
    EXPECT_GE(thread.samples.size(), 1u);
    // Starts at 1 because each sample is compared with the one before it; the cycle count may
    // stand still but not go back.
    for (size_t i = 1; i < thread.samples.size(); ++i) {
        EXPECT_GE(thread.samples[i].cycles, thread.samples[i - 1].cycles);
        EXPECT_EQ(thread.samples[i].reserved, 0);
    }
    EXPECT_TRUE(messages.back().payload.empty());
    // The records are released once they are sent, so the next capture starts from nothing.
    EXPECT_EQ(Prof().GetFrameCount(), 0u);

    // Run loops until it sees this flag, so setting it after Join would wait forever.
    worker.quit = true;
    worker.Join();
    Close(client);
}

TEST_F(ProfilerModule, ShortOrAbandonedCapturesSendNothing)
{
    dbgclient::Connection client;
    Connect(client);
    Host().Update();
    Fence(client);
    Drain(client);

    // Started and stopped within one pump (one write): one frame record
    // only.
    std::vector<uint8_t> both;
    std::vector<uint8_t> bytes;
    // Both messages go into one buffer and out in one write, so that the host can read start and
    // stop in the same step with no frame between them.
    ASSERT_TRUE(dbgclient::Encode({"PROFILER", 0, {}}, both));
    ASSERT_TRUE(dbgclient::Encode({"PROFILER", 1, {}}, bytes));
    both.insert(both.end(), bytes.begin(), bytes.end());
    ASSERT_TRUE(client.SendRaw(both.data(), both.size()));
    ASSERT_TRUE(hosttest::PumpUntil([] { return Prof().HasCapture(); }));
    EXPECT_EQ(Prof().GetFrameCount(), 1u);
    Host().Update();
    Fence(client);
    // The last record is never sent, and here it is the only one, so there is nothing to transfer:
    // not even a head or an end message.
    EXPECT_TRUE(Drain(client).empty());
    EXPECT_EQ(Prof().GetFrameCount(), 0u);

    // Stopped, and the tool gone before the next step: dropped unsent.
    ASSERT_TRUE(client.Send({"PROFILER", 0, {}}));
    ASSERT_TRUE(hosttest::PumpUntil([] { return Prof().IsCapturing(); }));
    Host().Update();
    zkf::debugger::PacketReader none(nullptr, 0);
    // The stop is handed over directly instead of being sent, because reading it from the
    // connection would take a step, and that step could already send the capture.
    Prof().OnMessage(Profiler::kStopCapture, none);
    Host().Disconnect();
    // Disconnecting does not drop a stopped capture by itself; the next step does.
    EXPECT_TRUE(Prof().HasCapture());
    Host().Update();
    EXPECT_EQ(Prof().GetFrameCount(), 0u);
    // With the connection gone a fence can't be used. Once the client has seen the close, nothing
    // more can arrive, so an empty inbox is final.
    EXPECT_TRUE(client.WaitClosed(5000));
    EXPECT_TRUE(Drain(client).empty());
    client.Close();

    // A disconnection alone stops a running capture, and the next step
    // drops it.
    Connect(client);
    ASSERT_TRUE(client.Send({"PROFILER", 0, {}}));
    ASSERT_TRUE(hosttest::PumpUntil([] { return Prof().IsCapturing(); }));
    // No stop message comes before this, so the disconnection alone has to end the capture.
    Host().Disconnect();
    EXPECT_FALSE(Prof().IsCapturing());
    Host().Update();
    EXPECT_EQ(Prof().GetFrameCount(), 0u);
    client.Close();
}

// The command-line client against this program's host, its frames stepped
// here as fast as they go: a profile of "3 frames" holds at least three.
TEST_F(ProfilerModule, TheCommandLineClientShowsCategoriesAProfileAndCounters)
{
    // Starts switched off so that the client's listing and its switch can be told apart in the
    // output.
    static ProfilerCategory cli("test/Module/Cli", false);
    const std::string address = "127.0.0.1 " + std::to_string(Host().GetPort());
    const std::string program = std::string(DBGCLIENT_PROGRAM) + " ";
    const std::string id = std::to_string(cli.GetId());
    const auto run = [&](const std::string& arguments) {
        zktest::CommandOutcome outcome;
        // The command blocks until the client exits, and the client needs answers, so the host is
        // stepped the whole time.
        hosttest::PumpWhile([&] { outcome = zktest::RunCommand(program + arguments); });
        PumpUntilDisconnected();
        return outcome;
    };

    // Lists the categories and switches one in the same run. The listing shows the state before
    // the switch, so it says off and the next line says on.
    zktest::CommandOutcome categories = run("categories " + address + " " + id + "=1");
    EXPECT_EQ(categories.exitCode, 0) << categories.output;
    EXPECT_NE(categories.output.find(id + "\toff\ttest/Module/Cli\n"), std::string::npos) << categories.output;
    EXPECT_NE(categories.output.find("switched " + id + " on\n"), std::string::npos) << categories.output;
    EXPECT_TRUE(cli.IsEnabled());

    // Stepped as fast as the loop goes, the capture holds at least the three
    // frames asked for.
    zktest::CommandOutcome profile = run("profile " + address + " 3");
    EXPECT_EQ(profile.exitCode, 0) << profile.output;
    EXPECT_NE(profile.output.find("capture: "), std::string::npos) << profile.output;
    // Frames are numbered from 0, so frame 2 is the third of the three asked for.
    EXPECT_NE(profile.output.find("\nframe 2: "), std::string::npos) << profile.output;
    EXPECT_NE(profile.output.find("\nend of capture\n"), std::string::npos) << profile.output;
    // The category outlives the test, so it is put back to its initial state.
    cli.SetEnabled(false);

    // Published once only: a counter keeps its value in the samples that follow until it is set
    // again.
    zkf::debugger::SetPerfCounter("test.cli", 42);
    zktest::CommandOutcome perf = run("perf " + address + " 2");
    EXPECT_EQ(perf.exitCode, 0) << perf.output;
    EXPECT_NE(perf.output.find("block 1: "), std::string::npos) << perf.output;
    EXPECT_NE(perf.output.find("\ntest.cli: 42 "), std::string::npos) << perf.output;
    EXPECT_FALSE(PerfCounters::GetInstance().IsEnabled()) << "the client switches the counters off again";
}

// PERFCNT: the counters' blocks of 30 samples.
class PerfCountersModule : public ::testing::Test {
protected:
    // The counters are one shared instance. Clearing them before and after each test resets what
    // the checks on names, values and the sample index depend on.
    void SetUp() override { counters.Clear(); }
    void TearDown() override { counters.Clear(); }

    // Enables (or disables) the module and lets the host read it.
    void Switch(dbgclient::Connection& client, int32_t flag)
    {
        ASSERT_TRUE(client.Send({"PERFCNT", 0, dbgclient::PayloadWriter().Int32(flag).Data()}));
        // Any flag other than 0 means on, so 5 and 1 have the same effect. There is no answer to
        // wait for, only the changed state.
        ASSERT_TRUE(hosttest::PumpUntil([&] { return counters.IsEnabled() == (flag != 0); }));
    }

    PerfCounters& counters = PerfCounters::GetInstance();
};

TEST_F(PerfCountersModule, SendsABlockEveryThirtyFramesInNameOrder)
{
    dbgclient::Connection client;
    Connect(client);
    // Read after the step's module updates: the index is still at slot 0.
    Switch(client, 5);
    // The cases below depend on this: from slot 0 on, frame n lands in block n / 30 at slot n %
    // 30, so frame 35 is slot 5 of block 1.
    ASSERT_EQ(counters.GetSampleIndex(), 0);

    for (int32_t frame = 0; frame < 60; ++frame) {
        zkf::debugger::SetPerfCounter("test.b", frame);
        // Differs from the counter above in case only. They must stay two counters, and in byte
        // order the capital comes first.
        zkf::debugger::SetPerfCounter("test.B", -frame);
        if (frame >= 12)
            zkf::debugger::SetPerfCounter("test.late", 100 + frame);
        // Skipped in frame 40: the slot keeps frame 10's value.
        if (frame != 40)
            zkf::debugger::SetPerfCounter("test.gap", frame);
        // The step takes the sample, so the values for a frame have to be published before it.
        Host().Update();
    }
    Fence(client);
    const std::vector<dbgclient::Message> blocks = Drain(client, "PERFCNT");
    // 60 frames at 30 samples a block fill two blocks exactly.
    ASSERT_EQ(blocks.size(), 2u);

    std::vector<std::map<std::string, std::vector<int32_t>>> decoded;
    for (const dbgclient::Message& message : blocks) {
        EXPECT_EQ(message.type, 1);
        dbgclient::CounterBlock block;
        ASSERT_TRUE(dbgclient::DecodeCounterBlock(message.payload, block));
        EXPECT_EQ(block.sampleCount, 30);
        std::vector<std::string> names;
        std::map<std::string, std::vector<int32_t>> byName;
        // The names are also kept in the order received. The map sorts its keys, so checking the
        // order there would prove nothing.
        for (const auto& [name, samples] : block.counters) {
            names.push_back(name);
            byName[name] = samples;
        }
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "byte order";
        decoded.push_back(byName);
    }
    // Must stop the test when a name is absent: the lookups below would otherwise add an empty
    // list and index past its end. The last name is not published by this test.
    for (const char* name : {"test.B", "test.b", "test.late", "test.gap", "AllocSize.Debugger"})
        ASSERT_TRUE(decoded[0].count(name)) << name;

    struct Case {
        const char* what;
        int block;
        const char* name;
        int slot;
        int32_t value;
    };
    // The gap case shows that slots are reused without being cleared: frame 40 falls on slot 10 of
    // block 1, which still holds the 10 from frame 10. Frame 41 then writes 41 to slot 11.
    const Case cases[] = {
        {"published every frame", 0, "test.b", 29, 29},
        {"negative values", 1, "test.B", 5, -35},
        {"before its first publication", 0, "test.late", 11, 0},
        {"its first publication", 0, "test.late", 12, 112},
        {"not published in a frame", 1, "test.gap", 10, 10},
        {"published again after the gap", 1, "test.gap", 11, 41},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded[size_t(c.block)][c.name][size_t(c.slot)], c.value) << c.what;
    // test.late is first published in frame 12, so the slots of frames 0 to 11 read as zeros.
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_EQ(decoded[0]["test.late"][size_t(slot)], 0) << slot;
    Close(client);
}

TEST_F(PerfCountersModule, TheIndexWaitsForTheToolAndAZeroFlagSwitchesOff)
{
    dbgclient::Connection client;
    Connect(client);
    Switch(client, 5);
    for (int frame = 0; frame < 7; ++frame)
        Host().Update();
    EXPECT_EQ(counters.GetSampleIndex(), 7);

    // While no tool is connected the index stays where it is.
    client.Close();
    PumpUntilDisconnected();
    // Read only after the disconnection was noticed, since steps taken until then could still move
    // the index.
    const int32_t index = counters.GetSampleIndex();
    for (int frame = 0; frame < 40; ++frame)
        Host().Update();
    // 40 steps are more than a whole block, so an index that kept running would hardly go unseen.
    EXPECT_EQ(counters.GetSampleIndex(), index);
    EXPECT_TRUE(counters.IsEnabled()) << "a disconnection leaves the flag";

    // After reconnection the first block comes once the rest of the 30
    // slots are filled.
    Connect(client);
    // Fills the slots that were left: from index 7 that takes 23 steps. The samples from before
    // the disconnection are part of the block.
    for (int32_t frame = index; frame < 30; ++frame)
        Host().Update();
    Fence(client);
    EXPECT_EQ(Drain(client, "PERFCNT").size(), 1u);

    Switch(client, 0);
    EXPECT_FALSE(counters.IsEnabled());
    // As many steps as a full block takes, so a module that was still on would have sent one.
    for (int frame = 0; frame < 30; ++frame)
        Host().Update();
    Fence(client);
    EXPECT_TRUE(Drain(client, "PERFCNT").empty());
    Close(client);
}

}  // namespace
