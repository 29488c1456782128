// The race display as the whole program draws it on the sample data: the
// countdown's lights and the speedometer over the race, at the places and in
// the colours the display's description (tools/ui/movies.json) gives them,
// its 800 x 480 stage stretched over a 1136 x 640 window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <memory>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace racedisplayprogramtest {

using namespace gameprogramtest;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr double kStageWidth = 800.0;
constexpr double kStageHeight = 480.0;

// Every frame is this long whatever the machine, so a frame count is a race
// time. The loading state takes 100 frames after loading on the sample data
// (the movie list, thirteen movies, three set-up frames, the town map's 81
// objects and the frame that finds it complete, the hand-off) before it
// hands over to the sample race ("-sample-race"), which pushes the race a
// frame later: the race's first frame comes 103 frames after loading. With
// the sample options' one-second countdown steps it shows the first red
// light from 1 s, the second from 2 s, the third from 3 s and Go from 4 s to
// 5 s; each capture falls in the middle of its second, clear of either end.
constexpr int kFrameMs = 100;
constexpr int kRaceFirstFrame = 103;
constexpr int kTwoRedLightsFrame = kRaceFirstFrame + 25;
constexpr int kGoFrame = kRaceFirstFrame + 45;

constexpr Rgb kRed{230, 30, 30};
constexpr Rgb kOff{60, 60, 60};
constexpr Rgb kGreen{40, 220, 60};
// The speedometer's leading zeros.
constexpr Rgb kSpeedGrey{0x61, 0x61, 0x61};

// A rectangle of the stage, in pixels of the stage.
struct StageRect {
    double x;
    double y;
    double width;
    double height;
};

// "countdown" is placed at (6400, 4000) twips; its lights are 40-pixel
// squares at (200, 200), (1200, 200) and (2200, 200) twips inside it.
constexpr double kCountdownX = 6400 / 20.0;
constexpr double kCountdownY = 4000 / 20.0;
constexpr StageRect Light(int index)
{
    return {kCountdownX + (200 + 1000 * index) / 20.0, kCountdownY + 200 / 20.0, 40.0, 40.0};
}
// "gauge" at (12400, 8000) twips, its 170 x 70 background, and "tf_speed"
// at (200, 80) twips inside it with bounds 120 x 39.
constexpr double kGaugeX = 12400 / 20.0;
constexpr double kGaugeY = 8000 / 20.0;
constexpr StageRect kSpeedText{kGaugeX + 200 / 20.0, kGaugeY + 80 / 20.0, 120.0, 39.0};
// The gauge below the text, where no text is drawn.
constexpr StageRect kGaugeBelowText{kGaugeX + 10.0, kGaugeY + 46.0, 150.0, 20.0};

// The pixels of `rect` on the window, shrunk by `inset` window pixels on
// every side (the edges are blended with what lies beside them).
Count CountColour(const Capture& capture, const StageRect& rect, Rgb colour, int inset, int tolerance)
{
    const double sx = capture.width / kStageWidth;
    const double sy = capture.height / kStageHeight;
    const int x0 = static_cast<int>(rect.x * sx) + inset;
    const int x1 = static_cast<int>((rect.x + rect.width) * sx) - inset;
    const int y0 = static_cast<int>(rect.y * sy) + inset;
    const int y1 = static_cast<int>((rect.y + rect.height) * sy) - inset;
    Count count;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x, ++count.total) {
            count.matching +=
                zktest::Near(capture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// Most of a light's square (inside its blended edge) is its colour.
void ExpectLight(const Capture& capture, int index, Rgb colour)
{
    SCOPED_TRACE("light " + std::to_string(index));
    const Count count = CountColour(capture, Light(index), colour, 2, 3);
    ASSERT_GT(count.total, 0);
    EXPECT_GT(count.matching, count.total * 9 / 10) << count.matching << " of " << count.total;
}

class RaceDisplayProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sGame = std::make_unique<GameProgram>(Tools(), "race_display"); }
    static void TearDownTestSuite() { sGame.reset(); }

    // The game on the sample data for `frames` frames after loading, the
    // last written to `name` and read back into `capture`. Each
    // run has a home of its own, so no run starts on a profile another saved.
    static void Run(int frames, const std::string& name, Capture& capture)
    {
        ASSERT_TRUE(sGame->IsReady()) << sGame->LastError();
        const zktest::CommandOutcome outcome =
            sGame->Run(GameRun(frames)
                           .FrameMs(kFrameMs)
                           .Arguments("-sample-race -capture '" + sGame->CapturePath(name) + "'")
                           .Home("home_" + name));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_EQ(outcome.output.find("cannot read the movie free_ride.swf"), std::string::npos) << outcome.output;
        EXPECT_TRUE(sGame->ReadCapture(name, capture)) << sGame->LastError() << outcome.output;
    }

    static std::unique_ptr<GameProgram> sGame;
};

std::unique_ptr<GameProgram> RaceDisplayProgramTest::sGame;

// Two seconds into the countdown: the first two lights red, the third off;
// the speedometer reads a grey "000".
TEST_F(RaceDisplayProgramTest, TheCountdownShowsTwoRedLightsAndTheSpeedometerOverTheRace)
{
    Capture capture;
    Run(kTwoRedLightsFrame, "red", capture);
    ASSERT_FALSE(HasFailure());
    ExpectLight(capture, 0, kRed);
    ExpectLight(capture, 1, kRed);
    ExpectLight(capture, 2, kOff);
    // Between the lights the countdown's dark box, not a light's colour: the
    // lights are squares at their places, not one patch over the clip.
    const StageRect gap{kCountdownX + 51.0, kCountdownY + 12.0, 8.0, 36.0};
    EXPECT_EQ(CountColour(capture, gap, kRed, 0, 20).matching, 0);

    // The grey digits in the speed text's box, and none of that grey in the
    // gauge below them.
    const Count digits = CountColour(capture, kSpeedText, kSpeedGrey, 0, 3);
    EXPECT_GT(digits.matching, 150) << digits.matching << " of " << digits.total;
    EXPECT_EQ(CountColour(capture, kGaugeBelowText, kSpeedGrey, 0, 3).matching, 0);

    // The race is drawn beneath: road (grey) and grass (green) fill much of
    // the window.
    int scene = 0;
    for (uint32_t y = 0; y < capture.height; ++y) {
        for (uint32_t x = 0; x < capture.width; ++x) {
            const uint8_t* p = capture.At(x, y);
            const int r = p[0];
            const int g = p[1];
            const int b = p[2];
            const bool road = r > 40 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
            const bool grass = g > 90 && r < g - 30 && b < g - 30;
            scene += road || grass ? 1 : 0;
        }
    }
    EXPECT_GT(scene, static_cast<int>(capture.width * capture.height) / 4);
}

// Go: all three lights green, before the countdown fades out.
TEST_F(RaceDisplayProgramTest, GoShowsTheGreenLights)
{
    Capture capture;
    Run(kGoFrame, "go", capture);
    ASSERT_FALSE(HasFailure());

    for (int light = 0; light < 3; ++light) {
        ExpectLight(capture, light, kGreen);
    }
    EXPECT_EQ(CountColour(capture, Light(0), kRed, 0, 20).matching, 0);
}

}  // namespace racedisplayprogramtest

#endif
