// The track editor reached the way a developer reaches it: the game program
// on the sample data, with every frame's time fixed, plays an input macro
// written by ui-macro that holds left Ctrl while the loading ends. The
// loading hands over to the editor over the map; a held Space opens the
// palette ring in its label blue over the map, and letting Space go closes
// it again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace tedprogramtest {

using namespace gameprogramtest;

// Half the design size: the checks read shares of the window and boxes of
// the design space scaled to it.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr int kTolerance = 8;

// The script's frames: left Ctrl down on frame 1 and up on 173, well after
// the loading's hand-off (about 100 frames after the start-up's steps at
// this frame time); Space down on 184 and up on 205, held 0.7 s, past the
// quarter second that opens the palette.
constexpr int kEditor = 181;
constexpr int kHeld = 201;
constexpr int kReleased = 214;
constexpr const char* kScript =
    "# left Ctrl held as the loading ends, then Space held over the editor\n"
    "key lctrl down\n"
    "wait 171\n"
    "key lctrl up\n"
    "wait 10\n"
    "key space down\n"
    "wait 20\n"
    "key space up\n"
    "wait 10\n";

// The palette's label boxes; the editor's sky; the model kit's town ground.
constexpr Rgb kLabelBox{45, 111, 188};
constexpr Rgb kSky{50, 60, 70};
constexpr Rgb kGround{77, 191, 77};

int CountColour(const Capture& capture, const Rgb& colour)
{
    return gameprogramtest::CountColour(capture, colour, kTolerance);
}

TEST(TedProgramTest, LeftCtrlHeldAsLoadingEndsOpensTheEditorAndSpaceOpensItsPalette)
{
    const GameProgram game(Tools(), "ted_program", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("ted_macro.txt", kScript)) << game.LastError();
    const struct {
        const char* name;
        int frame;
    } shots[] = {{"editor", kEditor}, {"held", kHeld}, {"released", kReleased}};
    GameRun run = GameRun(kReleased).Macro("ted_macro.txt");
    for (const auto& shot : shots) {
        run.captures.emplace_back(shot.frame, shot.name);
    }
    const zktest::CommandOutcome outcome = game.Run(run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("=====> GOING TO TED ...\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("=====> GOING TO TYCOON ..."), std::string::npos) << outcome.output;

    Capture captures[3];
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(game.ReadCapture(shots[i].name, captures[i])) << game.LastError();
    }
    const int total = static_cast<int>(kWindowWidth * kWindowHeight);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(shots[i].name);
        // The map under the editor's camera, and its sky around it.
        EXPECT_GT(CountColour(captures[i], kGround) + CountColour(captures[i], kSky), total / 10);
    }
    EXPECT_EQ(CountColour(captures[0], kLabelBox), 0) << "a palette before Space";
    EXPECT_GT(CountColour(captures[1], kLabelBox), OfDesign(game, 2000)) << "no palette ring while Space is held";
    EXPECT_EQ(CountColour(captures[2], kLabelBox), 0) << "the palette stayed after Space";
}

}  // namespace tedprogramtest

#endif
