// The loading screen as the whole program draws it on the sample data: the
// first frame after the start-up's steps ("-frames 0", the loading state's
// own steps still to come) shows the splash picture over most of the window
// through "load.swf", whose background is clear, with the movie's spinner
// where the layout index places it, in the colour the movies' description
// gives, and the splash around it; the program's output holds the logo, the
// splash and the loading's timing log. Once the loading state has handed
// over to the sample race ("-sample-race"), the race has the splash and the
// movie gone (the race display over the race is RaceDisplayProgramTest's).
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace loadingscreenprogramtest {

using namespace gameprogramtest;

// Half the design size: the checks read shares of design-space boxes, which
// the window scales.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr const char* kMovie = "load.swf";
// The loading state's frames after loading on the sample data before it
// hands over: the movie list, thirteen movies, three set-up frames, the town
// map's 39 objects and the frame that finds it complete, and the hand-off.
constexpr int kLoadingStateFrames = 100;

// The flat colour of the sample data's "splash.png".
constexpr Rgb kSplash{235, 140, 30};

using moviedescription::ReadJson;

// The flat colour of what the loading movie's root instance `instance` draws
// first.
bool InstanceColour(const Json::Value& description, const char* instance, Rgb& colour)
{
    return gameprogramtest::InstanceColour(description, kMovie, instance, colour);
}

Count CountColour(const Capture& capture, double left, double top, double right, double bottom, const Rgb& colour,
                  int inset, int tolerance)
{
    return CountInDesignBox(capture, left, top, right, bottom, colour, inset, tolerance);
}

class LoadingScreenProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(game.IsReady()) << game.LastError();
        const std::string index = game.IndexFolder();
        ASSERT_FALSE(index.empty()) << game.LastError();
        ASSERT_TRUE(ReadJson(index + "/load.swf.layout.json", layout));
        ASSERT_TRUE(ReadJson(UI_MOVIES_DESCRIPTION, description));
    }

    // The game on the sample data for `frames` frames after loading, the
    // last written to `name` and read back; each run has a home of its own.
    void Run(int frames, const std::string& name, Capture& capture, std::string* output = nullptr)
    {
        const zktest::CommandOutcome outcome =
            game.Run(GameRun(frames)
                         .FrameMs(100)
                         .Arguments("-sample-race -capture '" + game.CapturePath(name) + "'")
                         .Home("home_" + name));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        if (output != nullptr) {
            *output = outcome.output;
        }
        ASSERT_TRUE(game.ReadCapture(name, capture)) << game.LastError() << outcome.output;
    }

    const GameProgram game{Tools(), "loading_screen", kWindowWidth, kWindowHeight};
    Json::Value layout;
    Json::Value description;
};

TEST_F(LoadingScreenProgramTest, TheLoadingMovieShowsWhileLoadingAndIsGoneForTheRace)
{
    // The loading movie's background keeps its colour in the description but
    // draws nothing: that colour shows nowhere.
    Rgb background;
    ASSERT_TRUE(InstanceColour(description, "root1", background));
    Rgb spinner;
    ASSERT_TRUE(InstanceColour(description, "spinning", spinner));
    const Json::Value& spinning = layout["clips"]["spinning"];
    ASSERT_TRUE(spinning.isArray() && spinning.size() == 4u) << "no spinner in the layout index";

    // The first frame after the start-up's steps: the splash fills the
    // window through the loading movie, but for the bands of the movies
    // above it, the timing log's panel and the spinner.
    Capture loading;
    std::string output;
    Run(0, "loading", loading, &output);
    ASSERT_FALSE(HasFailure());
    // The licensor logo came first, then the splash (no licensor video on
    // the desktop), and the timing log went to the output line by line.
    for (const char* line :
         {"SHOW NEW LOGO: Time=", "GS_LoadingSystem: no player for tobra_ad.mp4", "LOAD STEP: ", " MAX STEP = "}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    EXPECT_LT(output.find("SHOW NEW LOGO: Time="), output.find("GS_LoadingSystem: no player for tobra_ad.mp4"));
    const Count covered = CountColour(loading, 0, 0, 1136, 640, kSplash, 0, 2);
    EXPECT_GT(covered.matching, covered.total * 3 / 4) << covered.matching << " of " << covered.total;
    EXPECT_EQ(CountColour(loading, 0, 0, 1136, 640, background, 0, 2).matching, 0);
    const Count turning = CountColour(loading, spinning[0].asDouble(), spinning[1].asDouble(), spinning[2].asDouble(),
                                      spinning[3].asDouble(), spinner, 2, 2);
    ASSERT_GT(turning.total, 0);
    EXPECT_GT(turning.matching, turning.total * 9 / 10) << turning.matching << " of " << turning.total;
    // Beside the spinner, the splash (the timing log's panel may reach a
    // few rows of it).
    const Count beside = CountColour(loading, spinning[0].asDouble() - 30, spinning[1].asDouble(),
                                     spinning[0].asDouble(), spinning[3].asDouble(), kSplash, 2, 2);
    ASSERT_GT(beside.total, 0);
    EXPECT_GT(beside.matching, beside.total * 3 / 4) << beside.matching << " of " << beside.total;

    // Three frames past the hand-off the race has started, the splash is
    // gone and the loading movie is put away: none of them is left.
    Capture race;
    Run(3 + kLoadingStateFrames, "race", race);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(CountColour(race, 0, 0, 1136, 640, kSplash, 0, 2).matching, 0);
    EXPECT_EQ(CountColour(race, 0, 0, 1136, 640, background, 0, 2).matching, 0);
    EXPECT_EQ(CountColour(race, spinning[0].asDouble(), spinning[1].asDouble(), spinning[2].asDouble(),
                          spinning[3].asDouble(), spinner, 2, 2)
                  .matching,
              0);
}

}  // namespace loadingscreenprogramtest

#endif
