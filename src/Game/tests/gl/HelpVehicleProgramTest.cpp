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
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)

namespace helpvehicleprogramtest {

using gameprogramtest::Capture;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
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

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};
// KORVALE's paint in the kit, drawn unlit by the menu vehicles' plain
// technique.
constexpr Colour kKorvale{217, 31, 26};

// The help popup's slot 1 puts the portrait in the upper right quarter, a
// sixth of the width beyond the middle.
struct Box {
    uint32_t left, top, right, bottom;
};
constexpr Box kPortrait{kWindowWidth / 2 + kWindowWidth / 6, 0, kWindowWidth, kWindowHeight / 2};

int CountColour(const Capture& capture, const Box& box, const Colour& colour)
{
    int count = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            count += (std::abs(p[0] - colour.r) <= kTolerance && std::abs(p[1] - colour.g) <= kTolerance &&
                      std::abs(p[2] - colour.b) <= kTolerance)
                         ? 1
                         : 0;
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

TEST(HelpVehicleProgramTest, TappingTheLockedBuildingShowsKorvalesVehicleTurningBesideTheBubble)
{
    zktest::TempFolder folder{"help_vehicle"};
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
                                 (folder / "script.txt") + "' '" + (folder / "data/help_macro.txt") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

    struct Shot {
        const char* name;
        int frame;
        Capture capture;
    };
    Shot shots[] = {
        {"town", kTown, {}}, {"intro", kIntro, {}}, {"listening", kListening[0], {}}, {"later", kListening[1], {}}};
    std::string command = "cd '" + (folder / "data") +
                          "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + size + " XDG_DATA_HOME='" +
                          (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
                          " -frames " + std::to_string(kListening[1] + 1) + " -startDataMacro help_macro.txt";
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
    EXPECT_NE(outcome.output.find("GS_Help MESSAGE.UNLOCK_BodyArt.text 1 1\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("Adding to scene: KORVALE\n"), std::string::npos) << outcome.output;

    const Capture& town = shots[0].capture;
    const Capture& listening = shots[2].capture;
    const Capture& later = shots[3].capture;
    EXPECT_EQ(CountColour(town, kPortrait, kKorvale), 0) << "the vehicle showed before the tap";
    EXPECT_GT(CountColour(listening, kPortrait, kKorvale), 400) << "no vehicle beside the bubble";
    EXPECT_GT(CountColour(later, kPortrait, kKorvale), 400);
    // Its listening loop moves it between two frames of the loop.
    EXPECT_GT(Changed(listening, later, kPortrait), 50) << "the vehicle stands still";
}

}  // namespace helpvehicleprogramtest

#endif
