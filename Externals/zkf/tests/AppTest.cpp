/*
 * Tests the application object, the remote controller's framing, the debugger's reaction to events
 * and input, and the performance counters. The fixture builds new AppGlobals for each of its
 * tests, and MakeApp puts a RecordingApp on top where one is needed. The debugger and the counters
 * are singletons that outlive a test, so their state is reset by hand or compared with a value
 * read beforehand.
 */
#include "AppTestSupport.h"

#include "zkf/app/AppGlobals.h"
#include "zkf/app/Properties.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/ReportWriter.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"
#include "zkf/remote/RemoteController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using zkf::testing::RecordingApp;
using zkf::testing::TestArguments;

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(mArgs.argc(), mArgs.argv());
        // Without this, a counter published by an earlier test could satisfy a lookup in this one.
        zkf::debugger::PerfCounters::GetInstance().Clear();
    }
    void TearDown() override
    {
        // The app goes before the globals, because its destructor takes receivers off the event
        // manager they own. Deleting null is fine for tests that made no app or deleted it
        // themselves.
        delete mApp;
        mApp = nullptr;
        mGlobals.reset();
        // The debugger lives for the process: a foreground event a test sent
        // started its network, which the next test's start must not find.
        zkf::debugger::Debugger::GetInstance()->StopNetwork();
    }
    // Meant for one call per test: the fixture keeps a single pointer, and TearDown deletes only
    // that one.
    RecordingApp& MakeApp(int frames = 1)
    {
        mApp = new RecordingApp(mLog, frames);
        return *mApp;
    }

    // The launch properties test expects these back in session.argv, each followed by a semicolon.
    TestArguments mArgs{{"zkf_app_test", "-functionalTest"}};
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::vector<std::string> mLog;
    RecordingApp* mApp = nullptr;
};

TEST_F(AppTest, RegistersWithGlobalsAndEventManager)
{
    zkf::EventManager* events = mGlobals->GetEventManager();
    // The debugger is registered by the globals; the session statistics by
    // the platform; the application and the input manager by the App.
    const int before = events->GetReceiverCount();
    RecordingApp& app = MakeApp();
    EXPECT_EQ(zkf::App::GetInstance(), &app);
    EXPECT_EQ(mGlobals->GetApp(), &app);
    EXPECT_EQ(app.GetEventManager(), events);
    EXPECT_EQ(app.GetInputManager(), mGlobals->GetInputManager());
    EXPECT_EQ(app.GetFs(), mGlobals->GetFs());
    EXPECT_EQ(zkf::Platform::GetInstance(), app.GetPlatform());
    EXPECT_EQ(events->GetReceiverCount(), before + 3);
    // Deleted here rather than in TearDown so that the unregistering can be checked. The pointer
    // is then cleared, or TearDown would delete the app twice.
    delete mApp;
    mApp = nullptr;
    EXPECT_EQ(events->GetReceiverCount(), before);
    EXPECT_EQ(zkf::App::GetInstance(), nullptr);
    EXPECT_EQ(mGlobals->GetApp(), nullptr);
}

TEST_F(AppTest, PrepareWithoutWindowRecordsLaunchProperties)
{
    RecordingApp& app = MakeApp();
    ASSERT_TRUE(app.Prepare());
    zkf::Properties& properties = *zkf::Properties::GetInstance();
    EXPECT_EQ(properties.GetString("session.argv", ""), "zkf_app_test;-functionalTest;");

    // djb2 over uuid, MAC text, ":" and the launch count, bytes signed.
    const std::string mac = properties.GetString("device.wifiMacAddress", "00:00:00:00:00:00");
    // For "a" this is 5381 * 33 + 97 = 177670, printed as 0002b606; longer texts wrap modulo 2^32.
    // The signed char cast makes byte 0xE9 add -23 on every platform, whatever the sign of plain
    // char.
    auto hash = [](const std::string& text) {
        uint32_t h = 5381;
        for (char c : text)
            h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        char out[16];
        std::snprintf(out, sizeof(out), "%08x", h);
        return std::string(out);
    };
    // The launch count is 0 here, and the previous launch's id is hashed with one less, -1.
    // Nothing stands before the MAC text in either.
    EXPECT_EQ(properties.GetString("session.launchUid", ""), hash(mac + ":0"));
    EXPECT_EQ(properties.GetString("session.lastLaunchUid", ""), hash(mac + ":-1"));
    EXPECT_TRUE(zkf::IsFunctionalTest());
    // The flag is not part of the fixture, so it is cleared here rather than left set for later
    // tests.
    zkf::SetFunctionalTest(false);
    EXPECT_EQ(app.GetWindowStatus(0), -1);
    EXPECT_EQ(app.GetWindowStatus(1), -1);
    EXPECT_EQ(app.GetWindowStatus(7), -1);
    EXPECT_FALSE(app.MakeContextCurrent(0));
    EXPECT_FALSE(app.AcquireExtraContext());
}

TEST_F(AppTest, FirstUpdatePublishesZeroTimestepAndFrameCounters)
{
    RecordingApp& app = MakeApp();
    ASSERT_TRUE(app.Prepare());
    app.Update();
    // Starts at 99 so that a Get that succeeds without writing the value cannot pass for a
    // timestep of 0.
    int32_t value = 99;
    auto& counters = zkf::debugger::PerfCounters::GetInstance();
    ASSERT_TRUE(counters.Get("frame.timestep", value));
    EXPECT_EQ(value, 0);
    // Only the presence of these is checked, as their values depend on the machine and the moment.
    for (const char* name : {"threads.all", "threads.zkf", "runtime.residentSize", "runtime.virtualSize",
                             "runtime.freeMemory", "runtime.usedMemory", "AllocSize.Debugger", "AllocCount.Debugger"})
        EXPECT_TRUE(counters.Get(name, value)) << name;
    EXPECT_EQ(app.GetFrameCount(), 1u);
}

TEST_F(AppTest, MainLoopEndsWhenRunningIsCleared)
{
    RecordingApp& app = MakeApp(4);
    ASSERT_TRUE(app.Prepare());
    EXPECT_EQ(app.Run(), 0);
    EXPECT_FALSE(app.IsRunning());
    // The frame that ends the loop is counted too: four asked for, four reported.
    EXPECT_EQ(app.GetFrameCount(), 4u);
}

TEST_F(AppTest, OrientationFollowsTheSupportedMask)
{
    RecordingApp& app = MakeApp();
    // The mask has one bit per orientation: 15 is 1, 2, 4 and 8 together, while 3 leaves only 1
    // and 2. Narrowing it does not move the current orientation, so 4 stays in force until an
    // allowed value is set, and a refused call changes nothing.
    EXPECT_EQ(app.GetSupportedOrientations(), 15u);
    EXPECT_TRUE(app.SetOrientation(4));
    app.SetSupportedOrientations(3);
    EXPECT_FALSE(app.SetOrientation(4));
    EXPECT_FALSE(app.SetOrientation(8));
    EXPECT_EQ(app.GetOrientation(), 4);
    EXPECT_TRUE(app.SetOrientation(2));
    EXPECT_EQ(app.GetOrientation(), 2);
}

TEST_F(AppTest, ConversionsWithoutWindowGiveZero)
{
    RecordingApp& app = MakeApp();
    // Starting from -1 shows that the zeros are written by the call and not just left over.
    int32_t width = -1;
    int32_t height = -1;
    app.GetWindowSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    const zkf::PointF normal = app.ScreenToNormalized({100, 50});
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 0.0f);
    const zkf::PointF point = app.ToNormalizedPoint({100, 50}, false);
    EXPECT_EQ(point.x, 0.0f);
}

// Records the events it is given.
class AppEventLog : public zkf::EventReceiver {
public:
    // Keeps copies of the two fields, so nothing refers to the event once the call is over.
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        types.push_back(event.mType);
        flags.push_back(event.mFlags);
        return false;
    }
    std::vector<int> types;
    std::vector<int> flags;
};

TEST_F(AppTest, RemoteControllerSendsFramedEventsAsExternal)
{
    zkf::EventManager& events = *mGlobals->GetEventManager();
    AppEventLog log;
    events.AddEventReceiver(&log, 500);
    // Nothing is sent over a network in this test: the blocks go straight into ReadBlock.
    zkf::RemoteController remote(events, "", 1);
    EXPECT_FALSE(remote.IsListening());

    zkf::SystemEvent system;
    system.mState = zkf::SYSTEM_STATE_FOREGROUND;
    zkf::ByteArray payload;
    ASSERT_TRUE(events.GetSerializer(system.mType)->Write(payload, system));
    // The size byte counts the whole message, the four header bytes included: a payload of 10
    // bytes gives 14. Being one byte, it cannot describe a message longer than 255.
    std::vector<uint8_t> bytes = {'R', 'M', 'E', static_cast<uint8_t>(4 + payload.GetSize())};
    bytes.insert(bytes.end(), payload.GetData(), payload.GetData() + payload.GetSize());
    // A message is never assembled from two blocks: the first half is
    // dropped as too small, the second is no message.
    remote.ReadBlock(bytes.data(), 3);
    // This half begins with the size byte, not with 'R', so it cannot be taken for the start of a
    // message.
    remote.ReadBlock(bytes.data() + 3, bytes.size() - 3);
    EXPECT_TRUE(log.types.empty());
    remote.ReadBlock(bytes.data(), bytes.size());
    ASSERT_EQ(log.types.size(), 1u);
    EXPECT_EQ(log.types[0], zkf::AET_SYSTEM);
    EXPECT_TRUE(log.flags[0] & zkf::EVENT_FLAG_EXTERNAL);

    // A size beyond the block drops the block.
    const uint8_t hostile[] = {'R', 'M', 'E', 0xff, 1, 2, 3};
    // The header claims 255 bytes, but the block holds only 7.
    remote.ReadBlock(hostile, sizeof(hostile));
    // A record shorter than its type's is skipped.
    const uint8_t wrongSize[] = {'R', 'M', 'E', 8, 101, 0, 0, 0};
    // Here the size byte is right, 8 for eight bytes, so the record itself has to be refused and
    // not the framing. The count below still being 1 shows that neither of the two bad blocks
    // produced an event.
    remote.ReadBlock(wrongSize, sizeof(wrongSize));
    EXPECT_EQ(log.types.size(), 1u);
    events.RemoveEventReceiver(&log);
}

TEST_F(AppTest, DebuggerFollowsSystemEvents)
{
    zkf::debugger::Debugger& debugger = *zkf::debugger::Debugger::GetInstance();
    debugger.SetPort(0);
    debugger.Start(8);
    EXPECT_TRUE(debugger.IsNetworkStarted());
    // Listening is not a connection.
    EXPECT_FALSE(debugger.IsConnected());
    zkf::SystemEvent event;
    event.mState = zkf::SYSTEM_STATE_BACKGROUND;
    EXPECT_FALSE(mGlobals->GetEventManager()->SendEvent(event));
    EXPECT_FALSE(debugger.IsNetworkStarted());
    event.mState = zkf::SYSTEM_STATE_FOREGROUND;
    mGlobals->GetEventManager()->SendEvent(event);
    EXPECT_TRUE(debugger.IsNetworkStarted());
    // The 8 was given to Start only. The foreground event names no renderer, so the restart has to
    // reuse the remembered one.
    EXPECT_EQ(debugger.GetRenderer(), 8);
    debugger.StopNetwork();
}

TEST_F(AppTest, DebuggerToolChordIsF1ReleasedWithoutCtrlOrShift)
{
    RecordingApp& app = MakeApp();
    zkf::Keyboard* keyboard = mGlobals->GetInputManager()->GetKeyboard(0);
    ASSERT_NE(keyboard, nullptr);
    zkf::debugger::Debugger& debugger = *zkf::debugger::Debugger::GetInstance();
    // The debugger lives for the whole process and its count may already be above zero, so only
    // differences are compared.
    const int32_t before = debugger.GetLaunchRequestCount();
    // One case: the button held down meanwhile, and whether releasing button 40 must then ask for
    // a launch.
    struct Chord {
        int modifier;  // -1: none
        bool launches;
    };
    const Chord chords[] = {{99, false}, {93, false}, {-1, true}};
    for (const Chord& chord : chords) {
        keyboard->GetButton(40).Update();
        if (chord.modifier >= 0)
            keyboard->GetButton(chord.modifier).SetDown(true);
        // Down and up both happen before the single Pump, so the release must be noticed within
        // one frame. The modifier is still held at that point and is let go only after the check.
        keyboard->GetButton(40).SetDown(true);
        keyboard->GetButton(40).SetDown(false);
        const int32_t launches = debugger.GetLaunchRequestCount();
        app.GetPlatform()->Pump();
        EXPECT_EQ(debugger.GetLaunchRequestCount() - launches, chord.launches ? 1 : 0) << chord.modifier;
        if (chord.modifier >= 0)
            keyboard->GetButton(chord.modifier).SetDown(false);
    }
    // Over all three chords just one request was added, the one without a modifier.
    EXPECT_EQ(debugger.GetLaunchRequestCount(), before + 1);
}

TEST(PerfCountersTest, CreatesOnFirstUseWithoutALimitAndClampsWideValues)
{
    auto& counters = zkf::debugger::PerfCounters::GetInstance();
    // This test has no fixture to prepare the shared counters, so it clears them itself, here and
    // again at the end.
    counters.Clear();
    EXPECT_TRUE(counters.Set("a", 1));
    EXPECT_TRUE(counters.Set("a", 2));
    int32_t value = 0;
    EXPECT_TRUE(counters.Get("a", value));
    // A second Set replaces the value: 2, not the sum 3.
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(counters.Get("b", value));
    EXPECT_FALSE(counters.Set(nullptr, 1));
    // Long names and many counters are kept alike.
    EXPECT_TRUE(counters.Set(std::string(300, 'n').c_str(), 1));
    for (int32_t i = 0; i < 200; ++i)
        EXPECT_TRUE(counters.Set(("c" + std::to_string(i)).c_str(), i));
    // That is "a", the name of 300 letters and c0 to c199. Neither the failed lookup of "b" nor
    // the null name created a counter.
    EXPECT_EQ(counters.GetCount(), 202u);

    struct Case {
        int64_t given;
        int32_t kept;
    };
    // A plain cast would turn 5000000000 into 705032704; clamping keeps the nearest limit,
    // 2147483647. The last two cases fit in 32 bits and must come through unchanged.
    const Case cases[] = {
        {INT64_C(5000000000), INT32_MAX}, {INT64_C(-5000000000), INT32_MIN}, {-7, -7}, {INT32_MAX, INT32_MAX}};
    for (const Case& c : cases) {
        zkf::debugger::SetPerfCounter("wide", c.given);
        ASSERT_TRUE(counters.Get("wide", value));
        EXPECT_EQ(value, c.kept) << c.given;
    }
    // Checks that a large unsigned value is clamped as unsigned: converted to int64_t first, it
    // would become -1 and be kept as that.
    zkf::debugger::SetPerfCounter("bytes", UINT64_MAX);
    ASSERT_TRUE(counters.Get("bytes", value));
    EXPECT_EQ(value, INT32_MAX);
    counters.Clear();
}

}  // namespace
