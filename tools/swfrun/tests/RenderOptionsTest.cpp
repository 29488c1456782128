/*
 * Runs swfrun with --render command lines and an input it must turn down, and checks the exit
 * status, a piece of the output and that no picture was written. The rows share one temporary
 * folder and one four-byte input, and nothing is cleared between them, so each row relies on the
 * earlier ones having left no out.png.
 */
#include <gtest/gtest.h>

#include <string>

#include "ShellQuote.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

// The --render options as the command line gives them; the drawing itself
// is tested under a display (tests/gl).

namespace {

using swfruntest::quoted;

// Status 2 with "usage" marks a refused command line; the last row's options are well formed, so
// the refusal comes from the input's kind, with status 1.
TEST(SwfRunRenderOptions, BadCommandLinesAndInputsAreRefusedBeforeAnyWindow)
{
    zktest::TempFolder dir("swfrun_render_options");
    // Any file will do where the command line is refused first.
    dir.Write("block.bin", std::string("\x10\0\x2e\0", 4));
    const std::string input = quoted(dir / "block.bin");
    const std::string out = quoted(dir / "out.png");
    const struct {
        const char* name;
        // Joined to the program unquoted so that the shell splits it into words; the paths inside
        // carry their own quotes.
        std::string arguments;
        int exitCode;
        const char* message;
    } kCases[] = {
        {"--frame without --render", "--frame 2 " + input, 2, "usage"},
        {"--size without --render", "--size 64x64 " + input, 2, "usage"},
        {"frame 0", "--render " + out + " --frame 0 " + input, 2, "usage"},
        {"size without a height", "--render " + out + " --size 64 " + input, 2, "usage"},
        {"size of zero", "--render " + out + " --size 0x64 " + input, 2, "usage"},
        {"size beyond the limit", "--render " + out + " --size 64x5000 " + input, 2, "usage"},
        {"size with trailing text", "--render " + out + " --size 64x64px " + input, 2, "usage"},
        {"a bytecode block is no movie", "--render " + out + " " + input, 1, "--render draws movies only"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const zktest::CommandOutcome outcome = zktest::RunCommand(quoted(SWFRUN_PROGRAM) + " " + c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_FALSE(dir.Has("out.png"));
    }
}

}  // namespace
