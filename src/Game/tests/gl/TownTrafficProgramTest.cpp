// The town as a new player meets it: the game program on the sample data,
// with every frame's time fixed, hands the loading over to the town state,
// which puts the vehicle the player owns on the town's roads, and the town
// is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ProgramCapture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM)

namespace towntrafficprogramtest {

using gameprogramtest::Capture;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
// The town state's type.
constexpr int kTownState = 27;
constexpr int kCaptureFrame = 150;
constexpr int kFrames = kCaptureFrame + 3;

class TownTrafficProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }

    static std::string Size() { return std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight); }

    zktest::TempFolder folder{"town_traffic"};
};

TEST_F(TownTrafficProgramTest, TheLoadingHandsOverToTheTownWithTheOwnedVehicle)
{
    const std::string command =
        "cd '" + (folder / "data") + "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + Size() +
        " XDG_DATA_HOME='" + (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
        " -frames " + std::to_string(kFrames) + " -capture-state " + std::to_string(kTownState) + " -capture-at " +
        std::to_string(kCaptureFrame) + " '" + (folder / "town.ppm") + "'";
    const zktest::CommandOutcome outcome = zktest::RunCommand(command + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Application: state " + std::to_string(kTownState) + " on top"), std::string::npos)
        << outcome.output;
    // A new player owns the vehicle the game gives; the town made its
    // traffic vehicle from the sample's model.
    EXPECT_NE(outcome.output.find("GS_TownTycoon: traffic vehicle char_KORVALE_low.bdae"), std::string::npos)
        << outcome.output;
    Capture town;
    ASSERT_TRUE(town.Read(folder.Read("town.ppm")));
    EXPECT_EQ(town.width, kWindowWidth);
    EXPECT_EQ(town.height, kWindowHeight);
}

}  // namespace towntrafficprogramtest

#endif
