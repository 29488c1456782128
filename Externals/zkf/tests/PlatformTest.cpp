#include "AppTestSupport.h"

#include "zkf/app/AppGlobals.h"
#include "zkf/app/Properties.h"
#include "zkf/io/Fs.h"
#include "zkf/remote/RemoteController.h"

#include "zkf/event/AppEvents.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using zkf::testing::RecordingApp;
using zkf::testing::TestArguments;

// Restores an environment variable when it goes out of scope.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const char* value) : mName(name)
    {
        if (const char* old = std::getenv(name)) {
            mOld = old;
            mHad = true;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvVar()
    {
        if (mHad)
            setenv(mName.c_str(), mOld.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::string mOld;
    bool mHad = false;
};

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
    ScopedEnvVar display("DISPLAY", nullptr);
    ScopedEnvVar driver("SDL_VIDEODRIVER", "no_such_driver");
    RecordingApp app(mLog, 1);
    app.mCreateWindow = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app.Prepare());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("SDL_Init"), std::string::npos) << printed;
    EXPECT_EQ(app.GetWindowStatus(0), -1);
    int32_t width = -1;
    int32_t height = -1;
    app.GetRawWindowSize(width, height, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(PlatformTest, BasePlatformHasNoWindows)
{
    RecordingApp app(mLog, 1);
    zkf::Platform base(&app, 0);
    zkf::CreationSettings settings;
    EXPECT_TRUE(base.CreateWindow(settings));
    settings.createWindow = true;
    EXPECT_FALSE(base.CreateWindow(settings));
    EXPECT_STREQ(base.GetDeviceName(), "null");
    EXPECT_TRUE(base.OnOrientationChanged(4));
    EXPECT_EQ(base.GetWindowStatus(0), -1);
    base.StartRemoteController("", 9);
    ASSERT_NE(app.GetRemoteController(), nullptr);
    EXPECT_EQ(app.GetRemoteController()->GetPort(), 9);
}

// Counts AET_SYSTEM events that came from outside.
class ExternalLog : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        if (event.mType == zkf::AET_SYSTEM && (event.mFlags & zkf::EVENT_FLAG_EXTERNAL))
            states.push_back(static_cast<const zkf::SystemEvent&>(event).mState);
        return false;
    }
    std::vector<int> states;
};

TEST_F(PlatformTest, RemoteControllerConnectsOverLoopbackAndSendsEvents)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    RecordingApp app(mLog, 1);
    ExternalLog log;
    mGlobals->GetEventManager()->AddEventReceiver(&log, 500);
    app.GetPlatform()->StartRemoteController("", port);
    zkf::RemoteController* remote = app.GetRemoteController();
    ASSERT_NE(remote, nullptr);
    remote->Update();  // starts connecting
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    zkf::SystemEvent event;
    event.mState = zkf::SYSTEM_STATE_BACKGROUND;
    uint8_t message[4 + sizeof(event)] = {sizeof(event), 0, 0, 0};
    std::memcpy(message + 4, &event, sizeof(event));
    ASSERT_EQ(send(peer, message, sizeof(message), 0), static_cast<ssize_t>(sizeof(message)));
    // Bounded by steps, not time: loopback delivers as soon as it can.
    for (int step = 0; step < 100000 && log.states.empty(); ++step)
        remote->Update();
    EXPECT_TRUE(remote->IsConnected());
    ASSERT_EQ(log.states.size(), 1u);
    EXPECT_EQ(log.states[0], zkf::SYSTEM_STATE_BACKGROUND);

    // The peer going away drops the connection.
    close(peer);
    for (int step = 0; step < 100000 && remote->IsConnected(); ++step)
        remote->Update();
    EXPECT_FALSE(remote->IsConnected());
    close(listener);
    mGlobals->GetEventManager()->RemoveEventReceiver(&log);
}

}  // namespace
