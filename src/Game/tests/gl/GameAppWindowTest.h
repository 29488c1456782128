#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GameWindowSampleData.h"
#include "InProcessGame.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

#if defined(MKDATA_PROGRAM)

namespace gamewindowtest {

// The whole game application in a window of its own on the sample data,
// with a data folder and a home folder of the test's, its frames driven one
// by one on the harness's clock and its network test answered by the
// test: the frame of the tests that watch the game start as a player sees
// it. The window is `resolution` ("WIDTHxHEIGHT") large.
class GameAppWindowTest : public ::testing::Test {
protected:
    GameAppWindowTest(const char* name, bool (*network)(int32_t), uint64_t frameMs, const char* resolution)
        : resolutionSetting("ZK_RESOLUTION", resolution),
          data(std::string(name) + "_data"),
          home(std::string(name) + "_home"),
          m_network(network),
          m_frameMs(frameMs)
    {
    }

    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_TRUE(WriteMinimalSampleData(data));
        harness.Install(data.Path(), home.Path(), m_network);
        ASSERT_TRUE(harness.App()->Prepare());
    }
    void TearDown() override { harness.Uninstall(); }

    // One frame of the game, the clock moved on by the frame time.
    void Frame() { harness.Frame(m_frameMs); }

    zktest::ScopedEnv resolutionSetting;
    zktest::ScopedEnv deviceName{"DEVICE", nullptr};
    zktest::TempFolder data;
    zktest::TempFolder home;
    zkgametest::InProcessGame harness;

private:
    bool (*m_network)(int32_t);
    uint64_t m_frameMs;
};

}  // namespace gamewindowtest

#endif
