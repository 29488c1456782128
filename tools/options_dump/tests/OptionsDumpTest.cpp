/*
 * Runs the built options_dump program as a command and checks what it prints and returns. One test
 * looks for expected lines in the dump of a fixture folder under different devices and screen
 * sizes; the other checks that bad command lines end in the usage text and exit code 2.
 */
#include <gtest/gtest.h>

#include <string>

#include "zktest/RunProgram.h"

namespace {

std::string Dump(const std::string& arguments)
{
    // Standard error (the loader's trace) is thrown away: the dump is stdout.
    return zktest::RunCommand(std::string(OPTIONS_DUMP) + " " + arguments + " 2>/dev/null").output;
}

TEST(OptionsDumpTest, PrintsTheResolvedValuesForADevice)
{
    struct Case {
        const char* arguments;
        // Matched as one piece of text, so a case with several lines also checks that they are
        // adjacent and in name order.
        const char* lines;  // each must appear
    };
    const Case cases[] = {
        {"'Phone X' 'Test GPU/GL' 2 0 512 1920 1080", "CameraMode = \"far\"\nDebugDraw = false\nFog = #80FF0000\n"},
        {"'Phone X' 'Test GPU/GL' 2 0 512 1920 1080", "LapCount = 5\n"},
        {"'Phone X' 'Test GPU/GL' 2 0 512 1920 1080", "ShadowSize = 2048\n"},
        // "Sound" loads after "Gameplay" forced its profile: its defaults are
        // registered anew and answer.
        {"'Phone X' 'Test GPU/GL' 2 0 512 1920 1080", "SharedValue = 1\n"},
        {"'Phone X' 'Test GPU/GL' 2 0 512 1920 1080", "Volume = 1\n"},
        {"'Phone X' 'Test GPU/GL' 2 0 512 1920 1080", "Workers = 9\n"},
        {"'Phone X' 'Other' 2 1500 512 1280 720", "Workers = 2\n"},
        {"'Phone X' 'Test GPU/GL' 2 0 512 1280 720", "ShadowSize = 512\n"},
        {"'Phone X' 'Test GPU/GL' 2 0 512 1280 720", "ShowPath = false\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string output = Dump(std::string("'") + OPTIONS_FIXTURES + "' " + c.arguments);
        EXPECT_NE(output.find(c.lines), std::string::npos) << output;
    }
}

TEST(OptionsDumpTest, RefusesMissingOrBadArguments)
{
    // In turn: no arguments, one argument too few (no height), and a core count that is not a
    // number. Standard error is not discarded here, because the usage text goes there.
    for (const char* arguments : {"", "dir dev gpu 2 0 512 1920", "dir dev gpu two 0 512 1920 1080"}) {
        SCOPED_TRACE(arguments);
        const zktest::CommandOutcome outcome = zktest::RunCommand(std::string(OPTIONS_DUMP) + " " + arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.output.find("usage: options_dump"), std::string::npos);
    }
}

}  // namespace
