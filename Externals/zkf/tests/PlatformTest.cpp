/*
 * Runs the platform layer through a recording application: facts about the device, failure to open
 * a window, and the remote controller's link over real loopback sockets. The fixture creates the
 * globals before a test builds its application and drops them after the application is gone. The
 * remote tests have no thread for the controller; they call Update() themselves and let a fake
 * clock skip the waits between attempts. Messages on the link carry their own length, which the
 * tests both write and parse.
 */
#include "AppTestSupport.h"

#include "zkf/app/AppGlobals.h"
#include "zkf/app/Properties.h"
#include "zkf/input/InputEvents.h"
#include "zkf/io/Fs.h"
#include "zkf/remote/RemoteController.h"
#include "zkf/remote/RemoteSocket.h"

#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventSerializer.h"
#include "zktest/LoopbackListener.h"
#include "zktest/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using zkf::testing::RecordingApp;
using zkf::testing::TestArguments;

using zktest::ScopedEnv;

// The application is a local of each test body, so it is destroyed before TearDown() resets the
// globals it works with.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(mArgs.argc(), mArgs.argv());
    }
    void TearDown() override { mGlobals.reset(); }

    TestArguments mArgs{{"zkf_platform_test"}};
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::vector<std::string> mLog;
};

TEST_F(PlatformTest, DesktopRecordsDeviceFactsAndLocations)
{
    // The application is neither prepared nor run here: constructing it is enough for the facts
    // checked below.
    RecordingApp app(mLog, 1);
    zkf::Properties& properties = *zkf::Properties::GetInstance();
    EXPECT_EQ(properties.GetString("device.systemName", ""), "linux");
    EXPECT_FALSE(properties.GetString("hw.platform", "").empty());
    ASSERT_NE(app.GetFs(), nullptr);
    // The temporary directory is one the program made for itself.
    EXPECT_NE(std::string(app.GetFs()->GetTempDir()).find("zkf_platform_test"), std::string::npos);
    EXPECT_STREQ(app.GetDeviceName(), "default");
    EXPECT_FALSE(app.IsRotationNative());
}

TEST_F(PlatformTest, WindowFailureIsReportedNotHidden)
{
    // Both variables must be set before Prepare(). The driver name matches none, so video start-up
    // fails even on a machine that has a display.
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv driver("SDL_VIDEODRIVER", "no_such_driver");
    RecordingApp app(mLog, 1);
    app.mCreateWindow = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app.Prepare());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("SDL_Init"), std::string::npos) << printed;
    EXPECT_EQ(app.GetWindowStatus(0), -1);
    // Starts at -1, so the zeros checked below show that the call wrote both values.
    int32_t width = -1;
    int32_t height = -1;
    app.GetRawWindowSize(width, height, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(PlatformTest, BasePlatformHasNoWindows)
{
    RecordingApp app(mLog, 1);
    // A plain base platform built beside the application's own one, to see what holds without a
    // desktop behind it.
    zkf::Platform base(&app, 0);
    zkf::CreationSettings settings;
    // By default the settings ask for no window, and doing nothing counts as success. The call
    // fails once a window is wanted.
    EXPECT_TRUE(base.CreateWindow(settings));
    settings.createWindow = true;
    EXPECT_FALSE(base.CreateWindow(settings));
    EXPECT_STREQ(base.GetDeviceName(), "null");
    EXPECT_TRUE(base.OnOrientationChanged(4));
    EXPECT_EQ(base.GetWindowStatus(0), -1);
    // The base class can start the controller as well; it ends up with the application and keeps
    // the port it was given.
    base.StartRemoteController("", 9);
    ASSERT_NE(app.GetRemoteController(), nullptr);
    EXPECT_EQ(app.GetRemoteController()->GetPort(), 9);
}

// Counts AET_SYSTEM events that came from outside.
class ExternalLog : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        // The type is checked before the cast, which is valid for system events alone. The flag
        // separates events that came over the link from those the program sent itself.
        if (event.mType == zkf::AET_SYSTEM && (event.mFlags & zkf::EVENT_FLAG_EXTERNAL))
            states.push_back(static_cast<const zkf::SystemEvent&>(event).mState);
        return false;
    }
    std::vector<int> states;
};

TEST_F(PlatformTest, RemoteControllerConnectsOverLoopbackAndSendsEvents)
{
    // The listener comes first, since its port is needed to start the controller.
    zktest::LoopbackListener listener;
    ASSERT_TRUE(listener.IsListening());
    const int port = listener.Port();

    RecordingApp app(mLog, 1);
    ExternalLog log;
    mGlobals->GetEventManager()->AddEventReceiver(&log, 500);
    app.GetPlatform()->StartRemoteController("", port);
    zkf::RemoteController* remote = app.GetRemoteController();
    ASSERT_NE(remote, nullptr);
    // Every step is a retry: the clock moves on by the retry delay.
    uint64_t now = 0;
    remote->SetClock([&now] { return now += zkf::RemoteController::RETRY_MS; });
    remote->Update();  // starts connecting
    ASSERT_TRUE(listener.Accept());

    zkf::SystemEvent event;
    event.mState = zkf::SYSTEM_STATE_BACKGROUND;
    zkf::ByteArray payload;
    // Uses the serializer registered for the event's type, so that the payload has the form the
    // receiving side reads.
    ASSERT_TRUE(mGlobals->GetEventManager()->GetSerializer(event.mType)->Write(payload, event));
    // The header is four bytes, and the last is the length of the whole message, header included:
    // a payload of 6 gives 10. As it is a single byte, header and payload together must stay
    // within 255.
    std::vector<uint8_t> message = {'R', 'M', 'E', static_cast<uint8_t>(4 + payload.GetSize())};
    message.insert(message.end(), payload.GetData(), payload.GetData() + payload.GetSize());
    ASSERT_TRUE(listener.Send(message.data(), message.size()));
    // Bounded by steps, not time: loopback delivers as soon as it can.
    for (int step = 0; step < 100000 && log.states.empty(); ++step)
        remote->Update();
    EXPECT_TRUE(remote->IsConnected());
    // One message must produce exactly one event.
    ASSERT_EQ(log.states.size(), 1u);
    EXPECT_EQ(log.states[0], zkf::SYSTEM_STATE_BACKGROUND);

    // The peer going away drops the connection.
    listener.ClosePeer();
    for (int step = 0; step < 100000 && remote->IsConnected(); ++step)
        remote->Update();
    EXPECT_FALSE(remote->IsConnected());
    // The receiver is a local that was registered by address, so it has to be taken out before it
    // goes away.
    mGlobals->GetEventManager()->RemoveEventReceiver(&log);
}

// Started on 0.0.0.0 the controller listens (on the loopback interface
// unless the debugger is opened to every interface) and forwards the
// application's own input to the peer that connects.
TEST_F(PlatformTest, RemoteControllerOnAnyAddressForwardsInputToItsPeer)
{
    RecordingApp app(mLog, 1);
    zktest::ScopedEnv loopbackOnly("ZK_DEBUGGER_LISTEN", nullptr);
    // Port 0 lets the system choose a free one; the number is read back after Update() has opened
    // the listener.
    app.GetPlatform()->StartRemoteController("0.0.0.0", 0);
    zkf::RemoteController* remote = app.GetRemoteController();
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->IsListening());
    uint64_t now = 0;
    remote->SetClock([&now] { return now += zkf::RemoteController::RETRY_MS; });
    remote->Update();
    ASSERT_GT(remote->GetListeningPort(), 0);
    EXPECT_EQ(remote->GetListeningAddress(), 0x7F000001u);

    zkf::RemoteSocket peer;
    // Blocking, so that the calls below wait for their result. Connect() can finish before the
    // controller accepts, because the system completes the handshake for a listening socket.
    ASSERT_TRUE(peer.CreateTcp(zkf::RemoteSocket::OPTION_BLOCKING));
    ASSERT_TRUE(peer.Connect(zkf::RemoteAddress(0x7F000001u, static_cast<uint16_t>(remote->GetListeningPort()))));
    // This step accepts the waiting peer.
    remote->Update();
    ASSERT_TRUE(remote->IsConnected());

    zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
    key.mKeyCode = 12;
    mGlobals->GetEventManager()->SendEvent(key);
    // The identification, then the key press: read until both are in.
    std::vector<uint8_t> bytes;
    uint8_t block[512];
    // Counts complete messages by hopping from length to length: with messages of 10 and 12 bytes,
    // `at` goes 0, 10, 22. The test for at least 4 matters, since a length of 0 would leave `at`
    // in place and the loop would not end.
    auto complete = [&bytes] {
        size_t at = 0;
        int messages = 0;
        while (bytes.size() >= at + 4 && bytes[at + 3] >= 4 && bytes.size() >= at + bytes[at + 3]) {
            at += bytes[at + 3];
            ++messages;
        }
        return messages >= 2;
    };
    // TCP keeps no message borders, so one read may bring part of a message or both at once. A
    // result of 0 or less fails the test instead of looping on.
    while (!complete()) {
        const int got = peer.Receive(block, sizeof(block), -1);
        ASSERT_GT(got, 0);
        bytes.insert(bytes.end(), block, block + got);
    }
    ASSERT_EQ(bytes[2], 'I');
    // The first message's length is also the offset of the second.
    const size_t second = bytes[3];
    EXPECT_EQ(bytes[second + 2], 'E');
    // The payload starts after the four header bytes with the event type, low byte first.
    EXPECT_EQ(bytes[second + 4] | (bytes[second + 5] << 8), zkf::IET_KEY_PRESSED);
}

// The setting that opens the debugger to every interface opens the link too.
TEST_F(PlatformTest, RemoteControllerListensEverywhereOnlyWhenTheDebuggerDoes)
{
    RecordingApp app(mLog, 1);
    // Set before the controller starts, as the setting decides which address it binds.
    zktest::ScopedEnv everywhere("ZK_DEBUGGER_LISTEN", "any");
    app.GetPlatform()->StartRemoteController("0.0.0.0", 0);
    zkf::RemoteController* remote = app.GetRemoteController();
    ASSERT_NE(remote, nullptr);
    remote->Update();
    ASSERT_GT(remote->GetListeningPort(), 0);
    // Address 0 means that all interfaces are listened on.
    EXPECT_EQ(remote->GetListeningAddress(), 0u);
}

}  // namespace
