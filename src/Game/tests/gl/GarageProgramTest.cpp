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
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)

namespace garageprogramtest {

using gameprogramtest::Capture;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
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

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};
// The model kit's garage floor and town ground, flat colours both.
constexpr Colour kFloor{140, 128, 107};
constexpr Colour kTownGround{77, 191, 77};

struct Box {
    uint32_t left, top, right, bottom;
};
// Where the platform and the vehicle on it show, below the stats panel and
// clear of the buttons.
constexpr Box kPlatform{200, 330, 780, 470};

int CountColour(const Capture& capture, const Colour& colour)
{
    int count = 0;
    for (uint32_t y = 0; y < capture.height; ++y) {
        for (uint32_t x = 0; x < capture.width; ++x) {
            const uint8_t* p = capture.At(x, y);
            count += (std::abs(p[0] - colour.r) <= kTolerance && std::abs(p[1] - colour.g) <= kTolerance &&
                      std::abs(p[2] - colour.b) <= kTolerance)
                         ? 1
                         : 0;
        }
    }
    return count;
}

// The vehicle's red paint, however lit: strong red, weak green and blue.
int PaintPixels(const Capture& capture, const Box& box)
{
    int count = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            count += (p[0] > 200 && p[1] < 110 && p[2] < 110) ? 1 : 0;
        }
    }
    return count;
}

// The pixels of the box that differ between two captures.
int Changed(const Capture& a, const Capture& b, const Box& box)
{
    int changed = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            changed += (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 3 * kTolerance) ? 1 : 0;
        }
    }
    return changed;
}

TEST(GarageProgramTest, TheRadialMenusGarageButtonShowsTheVehicleOnItsPlatformAndHomeReturnsToTheTown)
{
    zktest::TempFolder folder{"garage_program"};
    ASSERT_FALSE(folder.Path().empty());
    zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    folder.MakeDir("index");
    outcome = zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                                 (folder / "index") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    folder.Write("script.txt", kScript);
    const std::string size = std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight);
    outcome = zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + size + " '" +
                                 (folder / "script.txt") + "' '" + (folder / "data/garage_macro.txt") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

    struct Shot {
        const char* name;
        int frame;
        Capture capture;
    };
    Shot shots[] = {{"town", kTown, {}}, {"garage", kGarage, {}}, {"dragged", kDragged, {}}, {"home", kHome, {}}};
    std::string command = "cd '" + (folder / "data") +
                          "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + size + " XDG_DATA_HOME='" +
                          (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
                          " -frames " + std::to_string(kLast) + " -startDataMacro garage_macro.txt";
    for (const Shot& shot : shots) {
        command +=
            " -capture-at " + std::to_string(shot.frame) + " '" + (folder / (std::string(shot.name) + ".ppm")) + "'";
    }
    outcome = zktest::RunCommand(command + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (Shot& shot : shots) {
        ASSERT_TRUE(shot.capture.Read(folder.Read(std::string(shot.name) + ".ppm"))) << shot.name;
        ASSERT_EQ(shot.capture.width, kWindowWidth);
        ASSERT_EQ(shot.capture.height, kWindowHeight);
    }
    const Capture& town = shots[0].capture;
    const Capture& garage = shots[1].capture;
    const Capture& dragged = shots[2].capture;
    const Capture& home = shots[3].capture;
    const int total = static_cast<int>(kWindowWidth * kWindowHeight);
    const int platform = static_cast<int>((kPlatform.right - kPlatform.left) * (kPlatform.bottom - kPlatform.top));

    // The town's traffic starts on a piece of its own choosing, and a stray
    // pixel of a vehicle may share the floor's colour: the garage floor, when
    // it is there, covers a twentieth of the window.
    const int stray = total / 1000;
    EXPECT_LE(CountColour(town, kFloor), stray);
    EXPECT_GT(CountColour(town, kTownGround), total / 10);
    // The lit floor around the platform and the vehicle on it.
    EXPECT_GT(CountColour(garage, kFloor), total / 20) << "no garage floor";
    EXPECT_EQ(CountColour(garage, kTownGround), 0) << "the town shows through";
    EXPECT_GT(PaintPixels(garage, kPlatform), platform / 20) << "no vehicle on the platform";
    EXPECT_GT(PaintPixels(dragged, kPlatform), platform / 20) << "the vehicle went with the drag";
    EXPECT_GT(Changed(garage, dragged, kPlatform), platform / 10) << "the drag turned nothing";
    // Home: the town again, the garage gone.
    EXPECT_LE(CountColour(home, kFloor), stray) << "the garage stayed";
    EXPECT_GT(CountColour(home, kTownGround), total / 10);
    EXPECT_NE(outcome.output.find("FlashManager::UnloadMovie garage.swf\n"), std::string::npos) << outcome.output;
}

}  // namespace garageprogramtest

#endif
