#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Runs the demo program with its home location under `home`, standard error
// included. Returns the exit code, -1 when it died.
int RunDemo(const std::string& home, const std::string& arguments, std::string& output)
{
    zktest::CommandOutcome outcome =
        zktest::RunCommand("env XDG_DATA_HOME=" + home + " " ZK_DEMO_PROGRAM " " + arguments);
    output += outcome.output;
    return outcome.exitCode;
}

TEST(MacroDemoTest, AHomeMacroPressesKeysAndQuitsTheDemo)
{
    auto folder = std::make_unique<zktest::TempFolder>("zkf-macro");
    ASSERT_FALSE(folder->Path().empty());
    const std::string home = folder->Path();
    std::filesystem::create_directories(home + "/zkf_demo");
    {
        // Space (73) down and up, a quarter second, then Escape (52) ends the demo.
        std::ofstream macro(home + "/zkf_demo/keys.macro");
        macro << "NEW_FRAME 99 2\n"
                 "IET_KEY_PRESSED 204 none 0 0 32 73 0\n"
                 "IET_KEY_RELEASED 205 none 0 0 32 73 0\n"
                 "NEW_FRAME 99 1\n"
                 "wait 97 250\n"
                 "IET_KEY_PRESSED 204 none 0 0 0 52 0\n";
    }
    std::string output;
    // An earlier macro on the command line is replaced by the last one.
    const int exitCode = RunDemo(home, "-startHomeMacro missing.macro keys.macro", output);
    folder.reset();

    EXPECT_EQ(exitCode, 0) << output;
    const size_t space = output.find("DemoApp: key 73");
    const size_t escape = output.find("DemoApp: key 52");
    ASSERT_NE(space, std::string::npos) << output;
    ASSERT_NE(escape, std::string::npos) << output;
    EXPECT_LT(space, escape);
    EXPECT_NE(output.find("wait\n"), std::string::npos) << output;
    EXPECT_NE(output.find("DemoApp: window"), std::string::npos) << output;
}

}  // namespace
