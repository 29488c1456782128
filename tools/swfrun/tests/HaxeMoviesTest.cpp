#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ShellQuote.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

// Movies an independent compiler made: Debian's haxe compiles each program
// of tools/swfrun/haxe (a folder a program: Main.hx and its other classes)
// and swfrun plays it. What the program traces must be its expected.out,
// and standard error must stay empty unless an expected.err gives what it
// holds. A lib.json beside the program is a symbol library that swf-build
// writes and haxe links in (-swf-lib), where @:bind classes find their
// sprites; an args file holds swfrun's arguments (default: 2 frames).
namespace haxe_movies_test {

using swfruntest::quoted;

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::vector<std::string> program_names()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SWFRUN_HAXE_PROGRAMS)) {
        if (entry.is_directory()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class HaxeProgram : public testing::TestWithParam<std::string> {};

TEST_P(HaxeProgram, TracesItsExpectedLines)
{
    if (std::string(SWFRUN_HAXE).empty()) {
        GTEST_SKIP() << "haxe was not found when the build was configured (Debian package haxe; "
                        "scripts/install-deps.sh installs it)";
    }
    const std::string source = std::string(SWFRUN_HAXE_PROGRAMS) + "/" + GetParam();
    zktest::TempFolder dir("haxe");
    std::string library;
    if (exists(source + "/lib.json")) {
        const zktest::CommandOutcome built = zktest::RunCommand(
            quoted(SWF_BUILD_PROGRAM) + " " + quoted(source + "/lib.json") + " " + quoted(dir / "lib.swf"));
        ASSERT_EQ(built.exitCode, 0) << built.output;
        library = " -swf-lib " + quoted(dir / "lib.swf");
    }
    // native-trace: trace() calls the player's own trace, one line a call.
    const zktest::CommandOutcome compiled =
        zktest::RunCommand("cd " + quoted(dir.Path()) + " && " + quoted(SWFRUN_HAXE) + " -cp " + quoted(source) +
                           " -main Main -swf-version 10 -D native-trace -swf " + quoted(dir / "movie.swf") + library);
    ASSERT_EQ(compiled.exitCode, 0) << compiled.output;
    const std::string arguments = exists(source + "/args") ? read_file(source + "/args") : "--frames 2";
    const zktest::CommandOutcome run =
        zktest::RunCommand("{ " + quoted(SWFRUN_PROGRAM) + " " + arguments.substr(0, arguments.find('\n')) + " " +
                           quoted(dir / "movie.swf") + " 2>" + quoted(dir / "errors.txt") + "; }");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, read_file(source + "/expected.out"));
    EXPECT_EQ(read_file(dir / "errors.txt"),
              exists(source + "/expected.err") ? read_file(source + "/expected.err") : std::string());
}

INSTANTIATE_TEST_SUITE_P(Compiled, HaxeProgram, testing::ValuesIn(program_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace haxe_movies_test
