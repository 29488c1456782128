/*
 * Runs the demo as a separate process and judges it by its exit code and printed text, once for
 * each way of choosing a profile and once with a video driver that cannot start.
 */
#include "zktest/RunProgram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Outcome = zktest::CommandOutcome;

// Runs the demo program, standard error included.
Outcome RunDemo(const std::string& environment, const std::string& arguments)
{
    // ZK_DEMO_PROGRAM is a string literal joined to its neighbours at compile time. The
    // environment text goes to env: "-u DEVICE" removes the variable, "DEVICE=iPhone4" sets it.
    return zktest::RunCommand("env " + environment + " " ZK_DEMO_PROGRAM " " + arguments);
}

struct DemoCase {
    const char* environment;
    const char* arguments;
    const char* expected;
};

TEST(DemoProcessTest, OpensTheProfileWindowRunsFramesAndExitsCleanly)
{
    // In the last row an option beats the DEVICE variable, and its case does not matter.
    const DemoCase cases[] = {
        {"-u DEVICE", "-frames 3", "window 640 x 480, profile default"},
        {"-u DEVICE", "-iPad -frames 2 -posx 5 -posy 6", "window 1024 x 768, profile iPad"},
        {"DEVICE=iPhone4", "-frames 1", "window 960 x 640, profile iPhone4"},
        {"DEVICE=iPhone4", "-IPAD3 -frames 1", "window 2048 x 1536, profile iPad3"},
    };
    for (const DemoCase& c : cases) {
        const Outcome outcome = RunDemo(c.environment, c.arguments);
        EXPECT_EQ(outcome.exitCode, 0) << c.arguments << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.expected), std::string::npos) << outcome.output;
    }
    const Outcome counted = RunDemo("-u DEVICE", "-frames 4");
    EXPECT_NE(counted.output.find("DemoApp: 4 frames"), std::string::npos) << counted.output;
}

TEST(DemoProcessTest, MissingVideoDriverFailsVisibly)
{
    const Outcome outcome = RunDemo("-u DISPLAY SDL_VIDEODRIVER=no_such_driver", "-frames 3");
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_NE(outcome.output.find("SDL_Init(video) failed"), std::string::npos) << outcome.output;
    // Failing is not enough: the window line must not have been printed either.
    EXPECT_EQ(outcome.output.find("DemoApp: window"), std::string::npos);
}

}  // namespace
