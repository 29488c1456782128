/*
 * Calls zkf::Main as a program's entry point would and checks the application's life cycle, the
 * result and the settings left behind. The factories are plain functions, so the tests pass them
 * the log, the frame count and the Init result through file-level variables. The device profile
 * and the window position outlive a call to Main, so the fixture resets them.
 */
#include "AppTestSupport.h"

#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Main.h"
#include "zkf/core/ThreadManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zkf::testing::RecordingApp;
using zkf::testing::TestArguments;

std::vector<std::string>* sLog = nullptr;
int sFrames = 0;
bool sInitResult = true;
bool sGlobalsSeen = false;
bool sThreadsStartedBeforeInit = false;

class LifeCycleApp : public RecordingApp {
public:
    using RecordingApp::RecordingApp;
    bool Init(zkf::CreationSettings& settings) override
    {
        // Prepare starts the thread manager for this thread before Init.
        sThreadsStartedBeforeInit = zkf::ThreadManager::GetInstance() && zkf::Thread::IsMainThread();
        return RecordingApp::Init(settings);
    }
};

zkf::App* MakeApp(int argc, char** argv)
{
    (void)argc, (void)argv;
    // The globals have to exist before the application is built; the tests then check that they
    // are gone once Main returns.
    sGlobalsSeen = zkf::AppGlobals::GetInstance() != nullptr;
    return new LifeCycleApp(*sLog, sFrames, sInitResult);
}

zkf::App* MakeNoApp(int, char**)
{
    return nullptr;
}

class MainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sLog = &mLog;
        sFrames = 3;
        sInitResult = true;
        sGlobalsSeen = false;
        // A DEVICE value from the surrounding environment could otherwise select a profile.
        unsetenv("DEVICE");
        zkf::SetDeviceProfileName(nullptr);
    }
    void TearDown() override
    {
        sLog = nullptr;
        zkf::SetDeviceProfileName(nullptr);
        zkf::SetWindowPosition(zkf::CREATION_UNSET, zkf::CREATION_UNSET);
    }
    std::vector<std::string> mLog;
};

TEST_F(MainTest, RunsTheLifeCycleInOrderAndReturnsRunResult)
{
    TestArguments args({"zkf_main_test", "-iPad", "-posx", "12"});
    EXPECT_EQ(zkf::Main(args.argc(), args.argv(), &MakeApp), 0);
    EXPECT_TRUE(sGlobalsSeen);
    EXPECT_TRUE(sThreadsStartedBeforeInit);
    // Three frames give three Update entries. The closing "~" is the destructor, which shows that
    // Main deletes what the factory returned.
    const std::vector<std::string> expected = {"Init", "Run", "MainLoop", "Update", "Update", "Update", "Destroy", "~"};
    EXPECT_EQ(mLog, expected);
    EXPECT_STREQ(zkf::GetDeviceProfileName(), "iPad");
    EXPECT_EQ(zkf::GetWindowPositionX(), 12);
    EXPECT_EQ(zkf::AppGlobals::GetInstance(), nullptr);
}

TEST_F(MainTest, NoApplicationIsAFailure)
{
    TestArguments args({"zkf_main_test"});
    EXPECT_EQ(zkf::Main(args.argc(), args.argv(), &MakeNoApp), 1);
    EXPECT_EQ(zkf::AppGlobals::GetInstance(), nullptr);
}

TEST_F(MainTest, FailedPrepareIsAFailureWithoutRunOrDestroy)
{
    sInitResult = false;
    TestArguments args({"zkf_main_test"});
    EXPECT_EQ(zkf::Main(args.argc(), args.argv(), &MakeApp), 1);
    // After a failed Init the application is still deleted, but neither run nor destroyed.
    const std::vector<std::string> expected = {"Init", "~"};
    EXPECT_EQ(mLog, expected);
    EXPECT_EQ(zkf::AppGlobals::GetInstance(), nullptr);
}

TEST_F(MainTest, DeviceEnvironmentIsReadBeforeArguments)
{
    setenv("DEVICE", "iPhone4", 1);
    TestArguments args({"zkf_main_test", "-iPad3"});
    sFrames = 1;
    EXPECT_EQ(zkf::Main(args.argc(), args.argv(), &MakeApp), 0);
    unsetenv("DEVICE");
    // Both sources name a profile, and the argument wins because it is applied after the
    // environment.
    EXPECT_STREQ(zkf::GetDeviceProfileName(), "iPad3");
}

}  // namespace
