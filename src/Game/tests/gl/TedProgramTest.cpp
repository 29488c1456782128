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
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)

namespace tedprogramtest {

using gameprogramtest::Capture;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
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

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

// The palette's label boxes; the editor's sky; the model kit's town ground.
constexpr Colour kLabelBox{45, 111, 188};
constexpr Colour kSky{50, 60, 70};
constexpr Colour kGround{77, 191, 77};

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

class TedProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        outcome =
            zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + size + " '" +
                               (folder / "script.txt") + "' '" + (folder / "data/ted_macro.txt") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }

    zktest::TempFolder folder{"ted_program"};
};

TEST_F(TedProgramTest, LeftCtrlHeldAsLoadingEndsOpensTheEditorAndSpaceOpensItsPalette)
{
    const struct {
        const char* name;
        int frame;
    } shots[] = {{"editor", kEditor}, {"held", kHeld}, {"released", kReleased}};
    std::string command = "cd '" + (folder / "data") +
                          "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + std::to_string(kWindowWidth) +
                          "x" + std::to_string(kWindowHeight) + " XDG_DATA_HOME='" + (folder / "home") + "' '" +
                          ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) + " -frames " +
                          std::to_string(kReleased) + " -startDataMacro ted_macro.txt";
    for (const auto& shot : shots) {
        command +=
            " -capture-at " + std::to_string(shot.frame) + " '" + (folder / (std::string(shot.name) + ".ppm")) + "'";
    }
    const zktest::CommandOutcome outcome = zktest::RunCommand(command + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("=====> GOING TO TED ...\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("=====> GOING TO TYCOON ..."), std::string::npos) << outcome.output;

    Capture captures[3];
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(captures[i].Read(folder.Read(std::string(shots[i].name) + ".ppm"))) << shots[i].name;
        ASSERT_EQ(captures[i].width, kWindowWidth);
        ASSERT_EQ(captures[i].height, kWindowHeight);
    }
    const int total = static_cast<int>(kWindowWidth * kWindowHeight);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(shots[i].name);
        // The map under the editor's camera, and its sky around it.
        EXPECT_GT(CountColour(captures[i], kGround) + CountColour(captures[i], kSky), total / 10);
    }
    EXPECT_EQ(CountColour(captures[0], kLabelBox), 0) << "a palette before Space";
    EXPECT_GT(CountColour(captures[1], kLabelBox), 2000) << "no palette ring while Space is held";
    EXPECT_EQ(CountColour(captures[2], kLabelBox), 0) << "the palette stayed after Space";
}

}  // namespace tedprogramtest

#endif
