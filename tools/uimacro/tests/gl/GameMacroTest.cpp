// The whole chain from a script of taps to the game: ui-movies writes the
// layout indexes, ui-macro turns a tap on the status bar's buy button into
// the framework's macro, and the game program plays it from its start-up
// ("-startDataMacro") on the sample data, to the macro's end, and ends by
// itself.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace gamemacro_test {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
// Every frame advances the game by the same time, so the run is the same on
// any machine.
constexpr int kFrameMs = 33;
// The tap comes a few frames after the start, and the script ends with it:
// the player stops on the frame that holds the release.
constexpr const char* kScript =
    "# the status bar's buy button\n"
    "wait 10\n"
    "tap hud.swf money_bar.btn_buy\n";
// Frames the game runs after its loading: the whole run is longer than the
// macro whatever the loading takes.
constexpr int kFramesAfterLoad = 24;

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The record names of a macro, in order: the framework's player prints each
// one on its own line as it performs it.
std::vector<std::string> record_names(const std::string& macro)
{
    std::vector<std::string> names;
    std::istringstream lines(macro);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string name;
        if (in >> name) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(GameMacro, TheGamePlaysATapOnTheStatusBarToTheMacrosEnd)
{
    zktest::TempFolder folder{"game_macro"};
    zktest::CommandOutcome outcome =
        zktest::RunCommand(quoted(MKDATA_PROGRAM) + " minimal " + quoted(folder / "data") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    folder.MakeDir("layouts");
    outcome = zktest::RunCommand(quoted(UI_MOVIES_PROGRAM) + " " + quoted(UI_MOVIES_DESCRIPTION) + " " +
                                 quoted(folder / "layouts") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    folder.Write("script.txt", kScript);
    const std::string size = std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight);
    outcome = zktest::RunCommand(quoted(UI_MACRO_PROGRAM) + " " + quoted(folder / "layouts") + " " + size + " " +
                                 quoted(folder / "script.txt") + " " + quoted(folder / "data/tap_macro.txt") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::vector<std::string> names = record_names(folder.Read("data/tap_macro.txt"));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "IET_MOUSE_BTN_UP");

    outcome = zktest::RunCommand("cd " + quoted(folder / "data") +
                                 " && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + size +
                                 " XDG_DATA_HOME=" + quoted(folder / "home") + " " + quoted(ZK_GAME_PROGRAM) +
                                 " -frame-ms " + std::to_string(kFrameMs) + " -frames " +
                                 std::to_string(kFramesAfterLoad) + " -startDataMacro tap_macro.txt 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Application::Destroy"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("cannot be opened"), std::string::npos) << outcome.output;
    // Every record was performed, once and in order: the lines of the output
    // that name a record are the macro's records.
    std::vector<std::string> performed;
    std::istringstream lines(outcome.output);
    std::string line;
    while (std::getline(lines, line)) {
        for (const std::string& name : names) {
            if (line == name) {
                performed.push_back(line);
                break;
            }
        }
    }
    EXPECT_EQ(performed, names) << outcome.output;
}

}  // namespace gamemacro_test
