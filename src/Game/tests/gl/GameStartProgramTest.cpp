#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM)

namespace {

// A binary PPM image as the game writes it: RGB rows, top row first.
struct Capture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;

    bool Read(const std::string& bytes)
    {
        std::istringstream in(bytes);
        std::string magic;
        uint32_t maximum = 0;
        if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) {
            return false;
        }
        in.get();
        pixels = bytes.substr(static_cast<size_t>(in.tellg()));
        return pixels.size() == static_cast<size_t>(width) * height * 3;
    }
    const uint8_t* At(uint32_t x, uint32_t y) const
    {
        return reinterpret_cast<const uint8_t*>(pixels.data()) + (static_cast<size_t>(y) * width + x) * 3;
    }
};

// The whole program on the sample data directory: it starts, loads, runs a
// few frames after the last loading step and ends by itself.
TEST(GameStartProgramTest, TheGameLoadsOnTheSampleDataAndEndsCleanly)
{
    zktest::TempFolder data("game_data");
    zktest::TempFolder home("game_home");
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + data.Path() + "' 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    constexpr int kFramesAfterLoad = 4;
    const std::string command = "cd '" + data.Path() +
                                "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=1136x640 XDG_DATA_HOME='" +
                                home.Path() + "' '" + ZK_GAME_PROGRAM + "' -frames " +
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
