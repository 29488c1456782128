// The way into the grand prix played whole: the game program on the sample
// data, with every frame's time fixed, plays an input macro written by
// ui-macro. From the town the radial menu's grand-prix button opens the
// cups; race 1's node loads the grand-prix map behind the loading movie, and
// the track preview shows the race's title; its next button opens the track
// panel, whose start leads into the grand-prix race.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace grandprixentryprogramtest {

using namespace gameprogramtest;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;

// The script's frames: the town is on top well before 192; the main button
// at 193/194 opens the menu within ten frames; the grand-prix button (a
// press without a move where it stands once the menu is open: the layout
// index knows it closed) at 215 to 217; the cups are up by 235; race 1's
// node at 238/239; the map has loaded and the preview is up by 319; its
// next button at 320 opens the track panel, whose start at 361 runs the
// panel's outro and then the grand-prix race, on top before kLast.
constexpr int kCups = 235;
constexpr int kPreview = 319;
constexpr int kLast = 502;
// The grand-prix race's state type.
constexpr int kGrandPrixRaceType = 5;

constexpr const char* kScript =
    "# the town's radial menu, its grand prix, race 1\n"
    "wait 192\n"
    "tap tycoon.swf main_container.btn_main\n"
    "wait 20\n"
    "drag 120 400 120 400 1\n"
    "wait 20\n"
    "tap grandprix.swf mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_1\n"
    "wait 80\n"
    "tap grandprix.swf mc_trackpreview.anim.btn_next\n"
    "wait 40\n"
    "tap grandprix.swf mc_trackinfo.btn_action\n"
    "wait 120\n";

// The preview's title bar in the design space the window matches
// ("mc_trackpreview.anim.mc_title" of the layout index): dark, with the
// title written in white (the part left of the cups' close button).
constexpr uint32_t kTitleBox[] = {668, 94, 960, 146};

int WhiteIn(const Capture& capture, const uint32_t box[4])
{
    int count = 0;
    for (uint32_t y = box[1]; y < box[3]; ++y) {
        for (uint32_t x = box[0]; x < box[2]; ++x) {
            const uint8_t* p = capture.At(x, y);
            count += (p[0] > 230 && p[1] > 230 && p[2] > 230) ? 1 : 0;
        }
    }
    return count;
}

// Where `line` first shows in `log` after `from`; npos when it does not.
size_t After(const std::string& log, const std::string& line, size_t from)
{
    return from == std::string::npos ? from : log.find(line + "\n", from);
}

TEST(GrandPrixEntryProgramTest, TheRadialMenusGrandPrixLeadsThroughTheCupsAndRaceOnesPreviewIntoItsRace)
{
    const GameProgram game(Tools(), "grand_prix_entry", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("gp_macro.txt", kScript)) << game.LastError();
    const zktest::CommandOutcome outcome =
        game.Run(GameRun(kLast)
                     .Macro("gp_macro.txt")
                     .CaptureAt(kCups, "cups")
                     .CaptureAt(kPreview, "preview")
                     .Arguments("-capture-state " + std::to_string(kGrandPrixRaceType) + " -capture '" +
                                game.CapturePath("race") + "'"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture cups;
    Capture preview;
    ASSERT_TRUE(game.ReadCapture("cups", cups)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("preview", preview)) << game.LastError();

    // The cups came up, race 1 was chosen and the grand-prix map loaded
    // behind the loading movie, which then gave the screen to the preview.
    const std::string& log = outcome.output;
    size_t at = After(log, "GS_GrandPrixMain", 0);
    for (const char* line :
         {"GS_GrandPrixMain race 0", "GS_LoadingSystem 3", "FlashManager::SetMovieVisible load.swf 1",
          "FlashManager::LoadMovie grandprix.swf 1 0", "FlashManager::SetMovieVisible load.swf 0",
          "FlashManager::SetMovieVisible grandprix.swf 1"}) {
        at = After(log, line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    }
    // The preview's title bar holds its title; no title bar stood there on
    // the cups' screen.
    EXPECT_GT(WhiteIn(preview, kTitleBox), 300) << "no title on the preview";
    EXPECT_LT(WhiteIn(cups, kTitleBox), 50);
    // The preview's next button and the track panel's start led into the
    // grand-prix race (the run ends once it is drawn).
    EXPECT_NE(log.find("Application: state " + std::to_string(kGrandPrixRaceType) + " on top"), std::string::npos)
        << log;
    Capture race;
    ASSERT_TRUE(game.ReadCapture("race", race)) << game.LastError();
    // The race display's nitro button, bottom left: the kit's blue, still
    // fading in on the race's first frame.
    int nitro = 0;
    for (uint32_t y = 462; y < 480; ++y) {
        for (uint32_t x = 24; x < 104; ++x) {
            const uint8_t* p = race.At(x, y);
            nitro += p[0] < 100 && p[1] > 100 && p[1] < 200 && p[2] > 240 ? 1 : 0;
        }
    }
    EXPECT_GT(nitro, 80 * 18 * 9 / 10) << "no race display";
}

}  // namespace grandprixentryprogramtest

#endif
