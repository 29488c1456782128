// The portrait vehicle as a player meets it: the game program on the sample
// data taps the town's building that is locked until a later level; the help
// popup comes up with KORVALE's full-detail vehicle beside its bubble, drawn
// from the dialogue stage's texture into the upper right quarter of the
// window, turning on its listening loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace helpvehicleprogramtest {

using namespace gameprogramtest;

// Half the design size: the checks read shares of the window and boxes of
// the design space scaled to it.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr int kTolerance = 8;

// The town is on top, its opening flight over, well before kTown; the tap on
// the body-art shop (the magenta building right of the main street at the
// opening camera, locked until level 15) is down at 193 and up at 194. The
// vehicle's intro takes a second (31 frames), then it loops listening.
constexpr int kTown = 192;
constexpr int kIntro = 202;
constexpr int kListening[] = {242, 257};

constexpr const char* kScript =
    "# the town, then a tap on its locked body-art shop\n"
    "wait 192\n"
    "drag 640 430 640 430 1\n"
    "wait 70\n";

// KORVALE's paint in the kit, drawn unlit by the menu vehicles' plain
// technique.
constexpr Rgb kKorvale{217, 31, 26};

// The help popup's slot 1 puts the portrait in the upper right quarter, a
// sixth of the width beyond the middle.
constexpr Box kPortrait{kWindowWidth / 2 + kWindowWidth / 6, 0, kWindowWidth, kWindowHeight / 2};

TEST(HelpVehicleProgramTest, TappingTheLockedBuildingShowsKorvalesVehicleTurningBesideTheBubble)
{
    const GameProgram game(Tools(), "help_vehicle", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("help_macro.txt", kScript)) << game.LastError();

    struct Shot {
        const char* name;
        int frame;
        Capture capture;
    };
    Shot shots[] = {
        {"town", kTown, {}}, {"intro", kIntro, {}}, {"listening", kListening[0], {}}, {"later", kListening[1], {}}};
    GameRun run = GameRun(kListening[1] + 1).Macro("help_macro.txt");
    for (const Shot& shot : shots) {
        run.captures.emplace_back(shot.frame, shot.name);
    }
    const zktest::CommandOutcome outcome = game.Run(run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (Shot& shot : shots) {
        ASSERT_TRUE(game.ReadCapture(shot.name, shot.capture)) << game.LastError();
    }
    EXPECT_NE(outcome.output.find("GS_Help MESSAGE.UNLOCK_BodyArt.text 1 1\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("Adding to scene: KORVALE\n"), std::string::npos) << outcome.output;

    const Capture& town = shots[0].capture;
    const Capture& listening = shots[2].capture;
    const Capture& later = shots[3].capture;
    EXPECT_EQ(zktest::Matching(town, kPortrait, kKorvale, kTolerance), 0) << "the vehicle showed before the tap";
    EXPECT_GT(zktest::Matching(listening, kPortrait, kKorvale, kTolerance), OfDesign(game, 400))
        << "no vehicle beside the bubble";
    EXPECT_GT(zktest::Matching(later, kPortrait, kKorvale, kTolerance), OfDesign(game, 400));
    // Its listening loop moves it between two frames of the loop.
    EXPECT_GT(zktest::Changed(listening, later, kPortrait, kTolerance), OfDesign(game, 50))
        << "the vehicle stands still";
}

}  // namespace helpvehicleprogramtest

#endif
