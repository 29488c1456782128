// The game's start seen whole, on the sample data with every frame's time
// fixed: the first frame after the start-up's steps shows the splash
// picture through "load.swf" with the movie's spinner where its layout index
// places it; well past the loading state's hand-off the window shows the
// town: its ground, the buildings of the model kit's town description and
// the status bar's money bar. The output holds the loading's timing log,
// the logo's lines and the hand-off.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "MovieDescription.h"
#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace townbootprogramtest {

using namespace gameprogramtest;

// Half the design size: the checks read shares of the window and boxes of
// the design space scaled to it.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
// Every frame's time is the harness's 33 ms, the game clock's too: the
// logo's, the splash's and the loading's display times fall on the same
// frames on every run.
// On the sample data the loading state hands over to the town 99 frames
// after the start-up's steps at this frame time (the movies, the town map's
// 81 objects, a frame each, and the splash's minimum display); the town is
// captured well clear of it, once its camera has settled.
constexpr int kTownFrames = 131;
constexpr int kTolerance = 8;

struct Colour {
    const char* name;
    Rgb rgb;
};

// The flat colour of the sample data's "splash.png".
constexpr Colour kSplash{"splash", {235, 140, 30}};
// The flat colours of the model kit's town description.
constexpr Colour kGround{"ground", {77, 191, 77}};
constexpr Colour kBuildings[] = {
    {"BDG_US_COURT", {217, 209, 179}}, {"BDG_US_MOTEL", {230, 153, 64}},   {"BDG_US_CURIOS", {140, 89, 191}},
    {"BDG_US_GARAGE", {77, 115, 179}}, {"BDG_US_BODYART", {217, 89, 153}}, {"BDG_US_S_STADIUM", {204, 51, 51}},
};

using moviedescription::ReadJson;

// The flat colour of what the root's instance `instance` of `movie` draws
// first, named after the instance.
bool InstanceColour(const Json::Value& description, const char* movie, const char* instance, Colour& colour)
{
    int rgb[3] = {};
    if (!moviedescription::InstanceColour(description, movie, instance, rgb)) {
        return false;
    }
    colour = Colour{instance, {rgb[0], rgb[1], rgb[2]}};
    return true;
}

Count CountColour(const Capture& capture, double left, double top, double right, double bottom, const Colour& colour,
                  int inset)
{
    return CountInDesignBox(capture, left, top, right, bottom, colour.rgb, inset, kTolerance);
}

Count CountWindow(const Capture& capture, const Colour& colour)
{
    return CountColour(capture, 0, 0, 1136, 640, colour, 0);
}

// A clip's box in a layout index, checked.
bool ClipBox(const Json::Value& layout, const char* clip, double box[4])
{
    const Json::Value& bounds = layout["clips"][clip];
    if (!bounds.isArray() || bounds.size() != 4u) {
        return false;
    }
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        box[i] = bounds[i].asDouble();
    }
    return box[2] > box[0] && box[3] > box[1];
}

class TownBootProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(game.IsReady()) << game.LastError();
        const std::string index = game.IndexFolder();
        ASSERT_FALSE(index.empty()) << game.LastError();
        ASSERT_TRUE(ReadJson(index + "/load.swf.layout.json", loadLayout));
        ASSERT_TRUE(ReadJson(index + "/hud.swf.layout.json", hudLayout));
        ASSERT_TRUE(ReadJson(UI_MOVIES_DESCRIPTION, description));
    }

    // The game on the sample data for `frames` frames after the start-up's
    // steps, the last written to `name` and read back; each run has a home
    // of its own, so each is a first start.
    void Run(int frames, const std::string& name, Capture& capture, std::string& output)
    {
        const zktest::CommandOutcome outcome =
            game.Run(GameRun(frames).Arguments("-capture '" + game.CapturePath(name) + "'").Home("home_" + name));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        output = outcome.output;
        ASSERT_TRUE(game.ReadCapture(name, capture)) << game.LastError() << outcome.output;
    }

    const GameProgram game{Tools(), "town_boot", kWindowWidth, kWindowHeight};
    Json::Value loadLayout;
    Json::Value hudLayout;
    Json::Value description;
};

TEST_F(TownBootProgramTest, TheSplashAndSpinnerComeFirstAndTheTownAfterTheHandOff)
{
    double spinning[4] = {};
    ASSERT_TRUE(ClipBox(loadLayout, "spinning", spinning)) << "no spinner in the layout index";
    Colour spinner;
    ASSERT_TRUE(InstanceColour(description, "load.swf", "spinning", spinner));
    double moneyBar[4] = {};
    ASSERT_TRUE(ClipBox(hudLayout, "money_bar", moneyBar)) << "no money bar in the layout index";
    Colour bar;
    ASSERT_TRUE(InstanceColour(description, "hud.swf", "money_bar", bar));

    // The first frame after the start-up's steps: the logo has made way for
    // the splash, which fills the window but for the movies' bands, the
    // timing log's panel and the spinner; the spinner turns over it with
    // the splash beside it (the panel may reach a few rows of that).
    Capture loading;
    std::string output;
    Run(0, "loading", loading, output);
    ASSERT_FALSE(HasFailure());
    for (const char* line : {"SHOW NEW LOGO", "LOAD STEP: ", " MAX STEP = "}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    EXPECT_EQ(output.find("=====> GOING TO TYCOON ..."), std::string::npos) << "handed over already\n" << output;
    const Count splash = CountWindow(loading, kSplash);
    EXPECT_GT(splash.matching, splash.total * 3 / 4) << splash.matching << " of " << splash.total;
    const Count turning = CountColour(loading, spinning[0], spinning[1], spinning[2], spinning[3], spinner, 2);
    ASSERT_GT(turning.total, 0);
    EXPECT_GT(turning.matching, turning.total * 9 / 10) << turning.matching << " of " << turning.total;
    const Count beside = CountColour(loading, spinning[0] - 30, spinning[1], spinning[0], spinning[3], kSplash, 2);
    ASSERT_GT(beside.total, 0);
    EXPECT_GT(beside.matching, beside.total * 3 / 4) << beside.matching << " of " << beside.total;
    EXPECT_EQ(CountWindow(loading, kGround).matching, 0) << "the town shows already";

    // Well past the hand-off the town fills the window, the splash gone:
    // the town camera's framing on the sample data shows every building of
    // the town description, and the money bar lies over it.
    Capture town;
    Run(kTownFrames, "town", town, output);
    ASSERT_FALSE(HasFailure());
    for (const char* line : {"SHOW NEW LOGO", "LOAD STEP: ", " MAX STEP = ", "=====> GOING TO TYCOON ..."}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    EXPECT_LT(output.find("SHOW NEW LOGO"), output.find("=====> GOING TO TYCOON ..."));
    EXPECT_EQ(CountWindow(town, kSplash).matching, 0);
    const Count ground = CountWindow(town, kGround);
    EXPECT_GT(ground.matching, ground.total / 10) << ground.matching << " of " << ground.total;
    for (const Colour& building : kBuildings) {
        // A building a few dozen pixels across at the least.
        EXPECT_GT(CountWindow(town, building).matching, OfDesign(game, 500)) << building.name;
    }
    const Count money = CountColour(town, moneyBar[0], moneyBar[1], moneyBar[2], moneyBar[3], bar, 0);
    ASSERT_GT(money.total, 0);
    EXPECT_GT(money.matching, money.total / 3) << money.matching << " of " << money.total;
}

}  // namespace townbootprogramtest

#endif
