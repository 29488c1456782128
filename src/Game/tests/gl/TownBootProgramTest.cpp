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
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION)

namespace townbootprogramtest {

using gameprogramtest::Capture;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
// Every frame's time, the game clock's too: the logo's, the splash's and
// the loading's display times fall on the same frames on every run.
constexpr int kFrameMs = 33;
// On the sample data the loading state hands over to the town 99 frames
// after the start-up's steps at this frame time (the movies, the town map's
// 81 objects, a frame each, and the splash's minimum display); the town is
// captured well clear of it, once its camera has settled.
constexpr int kTownFrames = 131;
constexpr int kTolerance = 8;

struct Colour {
    const char* name;
    int r = 0;
    int g = 0;
    int b = 0;
};

// The flat colour of the sample data's "splash.png".
constexpr Colour kSplash{"splash", 235, 140, 30};
// The flat colours of the model kit's town description.
constexpr Colour kGround{"ground", 77, 191, 77};
constexpr Colour kBuildings[] = {
    {"BDG_US_COURT", 217, 209, 179}, {"BDG_US_MOTEL", 230, 153, 64},   {"BDG_US_CURIOS", 140, 89, 191},
    {"BDG_US_GARAGE", 77, 115, 179}, {"BDG_US_BODYART", 217, 89, 153}, {"BDG_US_S_STADIUM", 204, 51, 51},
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
    colour = Colour{instance, rgb[0], rgb[1], rgb[2]};
    return true;
}

struct Count {
    int matching = 0;
    int total = 0;
};

// The window pixels of a box of the design space ([left, top, right,
// bottom]; the window is the design space's size), shrunk by `inset`
// pixels on every side, within the tolerance of the colour.
Count CountColour(const Capture& capture, double left, double top, double right, double bottom, const Colour& colour,
                  int inset)
{
    const double sx = capture.width / 1136.0;
    const double sy = capture.height / 640.0;
    const int x0 = int(std::ceil(left * sx)) + inset;
    const int x1 = int(std::floor(right * sx)) - inset;
    const int y0 = int(std::ceil(top * sy)) + inset;
    const int y1 = int(std::floor(bottom * sy)) - inset;
    Count count;
    for (int y = std::max(y0, 0); y < std::min(y1, int(capture.height)); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, int(capture.width)); ++x, ++count.total) {
            const uint8_t* p = capture.At(uint32_t(x), uint32_t(y));
            const bool near = std::abs(p[0] - colour.r) <= kTolerance && std::abs(p[1] - colour.g) <= kTolerance &&
                              std::abs(p[2] - colour.b) <= kTolerance;
            count.matching += near ? 1 : 0;
        }
    }
    return count;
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
        ASSERT_FALSE(folder.Path().empty());
        const zktest::CommandOutcome made =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::filesystem::create_directories(folder / "index");
        const zktest::CommandOutcome indexed =
            zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                               (folder / "index") + "' 2>&1");
        ASSERT_EQ(indexed.exitCode, 0) << indexed.output;
        ASSERT_TRUE(ReadJson(folder / "index/load.swf.layout.json", loadLayout));
        ASSERT_TRUE(ReadJson(folder / "index/hud.swf.layout.json", hudLayout));
        ASSERT_TRUE(ReadJson(UI_MOVIES_DESCRIPTION, description));
    }

    // The game on the sample data for `frames` frames after the start-up's
    // steps, the last written to `name` and read back; each run has a home
    // of its own, so each is a first start.
    void Run(int frames, const std::string& name, Capture& capture, std::string& output)
    {
        const std::string command =
            "cd '" + (folder / "data") +
            "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + std::to_string(kWindowWidth) + "x" +
            std::to_string(kWindowHeight) + " XDG_DATA_HOME='" + (folder / ("home_" + name)) + "' '" + ZK_GAME_PROGRAM +
            "' -frame-ms " + std::to_string(kFrameMs) + " -frames " + std::to_string(frames) + " -capture '" +
            (folder / name) + "' 2>&1";
        const zktest::CommandOutcome outcome = zktest::RunCommand(command);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        output = outcome.output;
        ASSERT_TRUE(capture.Read(folder.Read(name))) << outcome.output;
        ASSERT_EQ(capture.width, kWindowWidth);
        ASSERT_EQ(capture.height, kWindowHeight);
    }

    zktest::TempFolder folder{"town_boot"};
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
    Run(0, "loading.ppm", loading, output);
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
    Run(kTownFrames, "town.ppm", town, output);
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
        EXPECT_GT(CountWindow(town, building).matching, 500) << building.name;
    }
    const Count money = CountColour(town, moneyBar[0], moneyBar[1], moneyBar[2], moneyBar[3], bar, 0);
    ASSERT_GT(money.total, 0);
    EXPECT_GT(money.matching, money.total / 3) << money.matching << " of " << money.total;
}

}  // namespace townbootprogramtest

#endif
