#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProgramCapture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM)

namespace {

using gameprogramtest::Capture;

// Frames the loading state takes after the start-up's last step on the
// sample data before it hands over: a frame for the movie list, thirteen
// movies, three frames of set-up (the movies, the vehicle displays, the
// map's start), the town map's 81 objects and the frame that finds it
// complete, and the hand-off. With "-sample-race" the sample race state
// it hands over to pushes the race a frame later, where the race used to be
// pushed a frame after loading: every count of frames after loading that
// meant the race is this much later.
constexpr int kLoadingStateFrames = 100;

// The whole program on the sample data directory: it starts, loads, runs a
// few frames into the sample race (the loading screen's movie no longer
// over the overlays) and ends by itself.
TEST(GameStartProgramTest, TheGameLoadsOnTheSampleDataAndEndsCleanly)
{
    zktest::TempFolder data("game_data");
    zktest::TempFolder home("game_home");
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + data.Path() + "' 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    constexpr int kFramesAfterLoad = 4 + kLoadingStateFrames;
    const std::string command = "cd '" + data.Path() +
                                "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=1136x640 XDG_DATA_HOME='" +
                                home.Path() + "' '" + ZK_GAME_PROGRAM + "' -sample-race -frames " +
                                std::to_string(kFramesAfterLoad) + " -capture '" + (home / "frame.ppm") + "' 2>&1";
    const zktest::CommandOutcome outcome = zktest::RunCommand(command);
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
    ASSERT_TRUE(home.Has("zkgame/udsf.csv")) << outcome.output;
    const std::string challenges = data.Read("challengeList.data");
    ASSERT_GE(challenges.size(), 4u);
    const auto* count = reinterpret_cast<const uint8_t*>(challenges.data());
    const uint32_t challengeCount = count[0] | count[1] << 8 | count[2] << 16 | static_cast<uint32_t>(count[3]) << 24;
    EXPECT_GT(challengeCount, 0u);
    EXPECT_EQ(home.Read("zkgame/udsf.csv").size(), 2150u + 8u * challengeCount);

    // The FPS overlay's grey box at (width - 120, height / 2 - 30).
    Capture capture;
    ASSERT_TRUE(capture.Read(home.Read("frame.ppm"))) << outcome.output;
    ASSERT_EQ(capture.width, 1136u);
    ASSERT_EQ(capture.height, 640u);
    // Most of the box is its background; the white text covers the rest.
    int grey = 0;
    int pixels = 0;
    for (uint32_t y = 640 / 2 - 30 + 1; y < 640 / 2 - 1; ++y) {
        for (uint32_t x = 1136 - 120 + 1; x < 1136 - 70 - 1; ++x, ++pixels) {
            const uint8_t* p = capture.At(x, y);
            grey += p[0] == 101 && p[1] == 101 && p[2] == 101 ? 1 : 0;
        }
    }
    EXPECT_GT(grey, pixels * 3 / 4) << grey << " of " << pixels;
    // Outside it, the cleared screen.
    const uint8_t* outside = capture.At(1136 - 130, 640 / 2 - 15);
    EXPECT_NE(outside[0], 101);
}

// After loading, with the developer's switch the sample race runs: a frame
// shows the checkered road and the red car over the grass, and a frame two
// seconds of frames later (the camera easing in, the car's idle clip)
// differs from it.
TEST(GameStartProgramTest, TheSampleRaceIsDrawn)
{
    zktest::TempFolder data("game_data");
    zktest::TempFolder home("game_home");
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + data.Path() + "' 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto run = [&](int frames, const std::string& capture) {
        const std::string command = "cd '" + data.Path() +
                                    "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=1136x640 XDG_DATA_HOME='" +
                                    home.Path() + "' '" + ZK_GAME_PROGRAM + "' -sample-race -frames " +
                                    std::to_string(frames) + " -capture '" + (home / capture) + "' 2>&1";
        return zktest::RunCommand(command);
    };
    const zktest::CommandOutcome first = run(4 + kLoadingStateFrames, "first.ppm");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("sample race on"), std::string::npos) << first.output;
    const zktest::CommandOutcome later = run(124 + kLoadingStateFrames, "later.ppm");
    ASSERT_EQ(later.exitCode, 0) << later.output;

    Capture a;
    Capture b;
    ASSERT_TRUE(a.Read(home.Read("first.ppm"))) << first.output;
    ASSERT_TRUE(b.Read(home.Read("later.ppm"))) << later.output;
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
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
// silence and ends normally.
TEST(GameStartProgramTest, TheGameRunsSilentlyWithoutAnAudioDevice)
{
    zktest::TempFolder data("game_data");
    zktest::TempFolder home("game_home");
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + data.Path() + "' 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string command = "cd '" + data.Path() +
                                "' && env -u DEVICE SDL_AUDIODRIVER=no_such_driver ZK_RESOLUTION=1136x640 "
                                "XDG_DATA_HOME='" +
                                home.Path() + "' '" + ZK_GAME_PROGRAM + "' -frames 4 2>&1";
    const zktest::CommandOutcome outcome = zktest::RunCommand(command);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* text : {"AULO added the obb to filesystem: ", "aulo: no audio output", "Application::Destroy"}) {
        EXPECT_NE(outcome.output.find(text), std::string::npos) << text << "\n" << outcome.output;
    }
}

}  // namespace

#endif
