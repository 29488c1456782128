// The way into the garage and back as a player takes it: the game program on
// the sample data opens the town's radial menu and taps its garage button;
// the garage comes up behind the clouds with its lit floor and the player's
// vehicle on the turning platform, a drag turns the platform, and the home
// button brings the town back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace garageprogramtest {

using namespace gameprogramtest;

// Half the design size: the checks read shares of the window and boxes of
// the design space scaled to it.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr int kTolerance = 8;

// The town is on top well before kTown. The main button is pressed at 193
// and the menu is open twenty frames later; the garage button is pressed
// where the open menu shows it (the layout index knows the menu closed) at
// 173. The garage loads behind the clouds and has its vehicle idling on the
// turning platform long before kGarage. The drag goes down at 368, moves
// 300 pixels over ten frames and lets go at 379; the home button is pressed
// at 410, and the town is back well before kHome.
constexpr int kTown = 192;
constexpr int kGarage = 362;
constexpr int kDragged = 387;
constexpr int kHome = 482;
constexpr int kLast = 491;

constexpr const char* kScript =
    "# the town's radial menu, its garage button, a turn of the platform, home\n"
    "wait 192\n"
    "tap tycoon.swf main_container.btn_main\n"
    "wait 20\n"
    "drag 247 434 247 434 1\n"
    "wait 150\n"
    "drag 300 560 600 560 10\n"
    "wait 30\n"
    "tap garage.swf home_container.btn_home\n"
    "wait 80\n";

// The model kit's garage floor and town ground, flat colours both.
constexpr Rgb kFloor{140, 128, 107};
constexpr Rgb kTownGround{77, 191, 77};

// Where the platform and the vehicle on it show, below the stats panel and
// clear of the buttons (in the design size's pixels).
constexpr Box kPlatform{200, 330, 780, 470};

int CountColour(const Capture& capture, const Rgb& colour)
{
    return gameprogramtest::CountColour(capture, colour, kTolerance);
}

// The vehicle's red paint, however lit: strong red, weak green and blue.
int PaintPixels(const Capture& capture, const Box& box)
{
    int count = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            count += (p[0] > 200 && p[1] < 110 && p[2] < 110) ? 1 : 0;
        }
    }
    return count;
}

TEST(GarageProgramTest, TheRadialMenusGarageButtonShowsTheVehicleOnItsPlatformAndHomeReturnsToTheTown)
{
    const GameProgram game(Tools(), "garage_program", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("garage_macro.txt", kScript)) << game.LastError();

    struct Shot {
        const char* name;
        int frame;
        Capture capture;
    };
    Shot shots[] = {{"town", kTown, {}}, {"garage", kGarage, {}}, {"dragged", kDragged, {}}, {"home", kHome, {}}};
    GameRun run = GameRun(kLast).Macro("garage_macro.txt");
    for (const Shot& shot : shots) {
        run.captures.emplace_back(shot.frame, shot.name);
    }
    const zktest::CommandOutcome outcome = game.Run(run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (Shot& shot : shots) {
        ASSERT_TRUE(game.ReadCapture(shot.name, shot.capture)) << game.LastError();
    }
    const Capture& town = shots[0].capture;
    const Capture& garage = shots[1].capture;
    const Capture& dragged = shots[2].capture;
    const Capture& home = shots[3].capture;
    const int total = static_cast<int>(kWindowWidth * kWindowHeight);
    const Box platformBox = game.FromDesign(kPlatform);
    const int platform = platformBox.Area();

    // The town's traffic starts on a piece of its own choosing, and a stray
    // pixel of a vehicle may share the floor's colour: the garage floor, when
    // it is there, covers a twentieth of the window.
    const int stray = total / 1000;
    EXPECT_LE(CountColour(town, kFloor), stray);
    EXPECT_GT(CountColour(town, kTownGround), total / 10);
    // The lit floor around the platform and the vehicle on it.
    EXPECT_GT(CountColour(garage, kFloor), total / 20) << "no garage floor";
    EXPECT_EQ(CountColour(garage, kTownGround), 0) << "the town shows through";
    EXPECT_GT(PaintPixels(garage, platformBox), platform / 20) << "no vehicle on the platform";
    EXPECT_GT(PaintPixels(dragged, platformBox), platform / 20) << "the vehicle went with the drag";
    EXPECT_GT(zktest::Changed(garage, dragged, platformBox, kTolerance), platform / 10) << "the drag turned nothing";
    // Home: the town again, the garage gone.
    EXPECT_LE(CountColour(home, kFloor), stray) << "the garage stayed";
    EXPECT_GT(CountColour(home, kTownGround), total / 10);
    EXPECT_NE(outcome.output.find("FlashManager::UnloadMovie garage.swf\n"), std::string::npos) << outcome.output;
}

}  // namespace garageprogramtest

#endif
