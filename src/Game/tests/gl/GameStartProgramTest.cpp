#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace {

using namespace gameprogramtest;

// Frames the loading state takes after the start-up's last step on the
// sample data before it hands over: a frame for the movie list, thirteen
// movies, three frames of set-up (the movies, the vehicle displays, the
// map's start), the town map's 81 objects and the frame that finds it
// complete, and the hand-off. With "-sample-race" the sample race state
// it hands over to pushes the race a frame later, where the race used to be
// pushed a frame after loading: every count of frames after loading that
// meant the race is this much later.
constexpr int kLoadingStateFrames = 100;

// The whole program on the sample data directory with the developer's
// switch for the sample race: it starts, loads, runs a few frames into the
// race (the loading screen's movie no longer over the overlays) and ends by
// itself; a second start on the same home runs two seconds further (120
// frames of 17 ms). The checks below read these two runs.
class GameStartProgramTest : public ::testing::Test {
protected:
    struct Runs {
        Runs() : game(Tools(), "game_start") {}

        GameProgram game;
        zktest::CommandOutcome first;
        std::string profileAfterFirst;
        zktest::CommandOutcome later;
    };

    static void SetUpTestSuite()
    {
        sRuns = std::make_unique<Runs>();
        const GameProgram& game = sRuns->game;
        if (!game.IsReady()) {
            return;
        }
        sRuns->first = game.Run(GameRun(4 + kLoadingStateFrames)
                                    .FrameMs(17)
                                    .Arguments("-sample-race -capture '" + game.CapturePath("first") + "'"));
        sRuns->profileAfterFirst = game.Folder().Read("home/zkgame/udsf.csv");
        sRuns->later = game.Run(GameRun(124 + kLoadingStateFrames)
                                    .FrameMs(17)
                                    .Arguments("-sample-race -capture '" + game.CapturePath("later") + "'"));
    }
    static void TearDownTestSuite() { sRuns.reset(); }

    void SetUp() override { ASSERT_TRUE(sRuns->game.IsReady()) << sRuns->game.LastError(); }

    static std::unique_ptr<Runs> sRuns;
};

std::unique_ptr<GameStartProgramTest::Runs> GameStartProgramTest::sRuns;

TEST_F(GameStartProgramTest, TheGameLoadsOnTheSampleDataAndEndsCleanly)
{
    const GameProgram& game = sRuns->game;
    const zktest::CommandOutcome& outcome = sRuns->first;
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* text :
         {"NewApp(", "Profile Detected: frequency=", "==>> opening DLC version 0",
          "The following profiles were loaded:", "AULO added the obb to filesystem: ", "Application::Destroy"}) {
        EXPECT_NE(outcome.output.find(text), std::string::npos) << text << "\n" << outcome.output;
    }
    // The profile is saved in the home directory (the framework's, under
    // XDG_DATA_HOME and the program's name) as the game shuts down.
    // Its layout is 2150 bytes and one pair of 32-bit words per challenge of
    // the data's challenge list, whose packed form starts with its record
    // count (little-endian).
    ASSERT_FALSE(sRuns->profileAfterFirst.empty()) << outcome.output;
    const std::string challenges = game.Folder().Read("data/challengeList.data");
    ASSERT_GE(challenges.size(), 4u);
    const auto* count = reinterpret_cast<const uint8_t*>(challenges.data());
    const uint32_t challengeCount = count[0] | count[1] << 8 | count[2] << 16 | static_cast<uint32_t>(count[3]) << 24;
    EXPECT_GT(challengeCount, 0u);
    EXPECT_EQ(sRuns->profileAfterFirst.size(), 2150u + 8u * challengeCount);

    // The FPS overlay's grey box at (width - 120, height / 2 - 30).
    Capture capture;
    ASSERT_TRUE(game.ReadCapture("first", capture)) << game.LastError() << outcome.output;
    // Most of the box is its background; the white text covers the rest.
    const Box box{1136 - 120 + 1, 640 / 2 - 30 + 1, 1136 - 70 - 1, 640 / 2 - 1};
    const int grey = zktest::Matching(capture, box, Rgb{101, 101, 101}, 0);
    EXPECT_GT(grey, box.Area() * 3 / 4) << grey << " of " << box.Area();
    // Outside it, the cleared screen.
    const uint8_t* outside = capture.At(1136 - 130, 640 / 2 - 15);
    EXPECT_NE(outside[0], 101);
}

// After loading, with the developer's switch the sample race runs: a frame
// shows the checkered road and the red car over the grass, and a frame two
// seconds later (the camera easing in, the car's idle clip) differs from it.
TEST_F(GameStartProgramTest, TheSampleRaceIsDrawn)
{
    const GameProgram& game = sRuns->game;
    ASSERT_EQ(sRuns->first.exitCode, 0) << sRuns->first.output;
    EXPECT_NE(sRuns->first.output.find("sample race on"), std::string::npos) << sRuns->first.output;
    ASSERT_EQ(sRuns->later.exitCode, 0) << sRuns->later.output;

    Capture a;
    Capture b;
    ASSERT_TRUE(game.ReadCapture("first", a)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("later", b)) << game.LastError();
    // Road (grey, light or dark), paint (red) and grass (green) pixels.
    int grey = 0;
    int red = 0;
    int green = 0;
    for (uint32_t y = 0; y < a.height; ++y) {
        for (uint32_t x = 0; x < a.width; ++x) {
            const uint8_t* p = a.At(x, y);
            const int r = p[0];
            const int g = p[1];
            const int bl = p[2];
            grey += r > 40 && std::abs(r - g) < 12 && std::abs(g - bl) < 12 ? 1 : 0;
            red += r > 150 && g < 80 && bl < 80 ? 1 : 0;
            green += g > 90 && r < g - 30 && bl < g - 30 ? 1 : 0;
        }
    }
    const int total = static_cast<int>(a.width * a.height);
    EXPECT_GT(grey, total / 20) << "road";
    EXPECT_GT(red, total / 200) << "car";
    EXPECT_GT(green, total / 20) << "grass";
    EXPECT_NE(a.pixels, b.pixels);
}

// Without a usable audio device the sound manager still starts on the
// sample sounds; the output stays closed and the game runs its frames in
// silence and ends normally. No picture is read: the window is small.
TEST(GameStartSilentProgramTest, TheGameRunsSilentlyWithoutAnAudioDevice)
{
    const GameProgram game(Tools(), "game_silent", 284, 160);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    const zktest::CommandOutcome outcome = game.Run(GameRun(4).FrameMs(0).AudioDriver("no_such_driver"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* text : {"AULO added the obb to filesystem: ", "aulo: no audio output", "Application::Destroy"}) {
        EXPECT_NE(outcome.output.find(text), std::string::npos) << text << "\n" << outcome.output;
    }
}

}  // namespace

#endif
