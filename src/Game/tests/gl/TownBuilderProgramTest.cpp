// The town builder played whole: the game program on the sample data, with
// every frame's time fixed, plays an input macro written by ui-macro from a
// script of gestures on the interface movies, and writes the window at
// chosen frames. It boots to the town; a drag moves the scene's pixels, the
// wheel zooms, a tap on the main button opens the radial menu, the world
// button covers the screen with the clouds and hands over to the world map.
// There track 1's go button closes the clouds over track map 1 and its
// builder; that builder's world button brings the map back, and the town's
// go button brings the town back from the cache behind the clouds.
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace townbuilderprogramtest {

using namespace gameprogramtest;

// Half the design size: every check reads a share of the window.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr int kTolerance = 8;

// The script's frames, counted from the framework's first frame as the
// macro counts them (each gesture's frames follow the script below). On the
// sample data at this frame time the town is on top about 132 frames after
// the start; its clouds have parted and the camera's opening flight has
// ended well before kTown.
constexpr int kTown = 192;
// The drag: down at 193, ten moves, up at 204.
constexpr int kDragged = 207;
// The wheel at 215; the zoom has eased by 225.
constexpr int kZoomed = 225;
// The main button down at 226, up at 227; the menu takes ten frames.
constexpr int kMenuOpen = 247;
// The world button down at 248, up at 249: the clouds' "intro" grows over
// five frames of the movie and covers the screen on its last, the frame
// before the world map takes over and starts parting them. The frames
// around it are written; one of them is covered.
constexpr int kCovered[] = {252, 253, 254};
constexpr int kOnMap = 267;
// Track 1 tapped at 275/276; its go button (a press without a move) down
// at 282, up at 284. The clouds cover the screen within the next frames;
// the track map loads an object a frame behind them (its 96 objects and
// the end, about 100 frames) and its builder parts them.
constexpr int kToTrack[] = {288, 289, 290, 291, 292};
constexpr int kOnTrack = 422;
// The track's world button at 435/436: its clouds close, the builder pops
// and the map parts them again.
constexpr int kMapAgain = 452;
// The town tapped at 467/468, its go button at 474/475.
constexpr int kToTown[] = {478, 479, 480, 481, 482};
constexpr int kBack = 515;

// The flat colours of the model kit's town ground, track-map ground and
// straight track piece.
constexpr Rgb kGround{77, 191, 77};
constexpr Rgb kTrackGround{166, 133, 77};
constexpr Rgb kTrackPiece{64, 64, 71};

int CountColour(const Capture& capture, const Rgb& colour)
{
    return gameprogramtest::CountColour(capture, colour, kTolerance);
}

// Pixels of the middle of the window (the scene, clear of the HUD's edges)
// that differ between two captures.
int ChangedInTheMiddle(const Capture& a, const Capture& b)
{
    const int width = static_cast<int>(a.width);
    const int height = static_cast<int>(a.height);
    return zktest::Changed(a, b, {width / 4, height / 4, width * 3 / 4, height * 3 / 4}, kTolerance);
}

// Track 1's go button is pressed where it stands once the ribbon has moved
// to the track (the layout index knows the ribbon at the town), as a press
// and release without a move.
constexpr const char* kScript =
    "# the town, dragged, zoomed, its menu opened, left for the world map, track 1\n"
    "# and back to the town\n"
    "wait 192\n"
    "drag 700 320 450 320 10\n"
    "wait 10\n"
    "wheel 1\n"
    "wait 10\n"
    "tap tycoon.swf main_container.btn_main\n"
    "wait 20\n"
    "tap tycoon.swf world_container.btn_world\n"
    "wait 25\n"
    "tap worldmap.swf mc_worldmap.anim.btn_track1\n"
    "wait 5\n"
    "drag 659 169 659 169 1\n"
    "wait 150\n"
    "tap tycoon.swf world_container.btn_world\n"
    "wait 30\n"
    "tap worldmap.swf mc_worldmap.anim.btn_town\n"
    "wait 5\n"
    "tap worldmap.swf mc_worldmap.anim.TownInfo.btn_goto\n"
    "wait 40\n";

TEST(TownBuilderProgramTest, TheTownPansZoomsOpensItsMenuAndGoesToTrackOneAndBackThroughTheWorldMap)
{
    const GameProgram game(Tools(), "town_builder", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    Json::Value description;
    ASSERT_TRUE(moviedescription::ReadJson(UI_MOVIES_DESCRIPTION, description));
    ASSERT_TRUE(game.WriteMacro("town_macro.txt", kScript)) << game.LastError();
    struct Shot {
        std::string name;
        int frame;
        Capture capture;
    };
    std::vector<Shot> shots = {{"town", kTown, {}},     {"dragged", kDragged, {}},  {"zoomed", kZoomed, {}},
                               {"menu", kMenuOpen, {}}, {"map", kOnMap, {}},        {"back", kBack, {}},
                               {"track", kOnTrack, {}}, {"mapagain", kMapAgain, {}}};
    // The frames around each hand-off, each set with one covered frame.
    const std::vector<std::pair<std::string, std::vector<int>>> handOffs = {
        {"covered", std::vector<int>(std::begin(kCovered), std::end(kCovered))},
        {"totrack", std::vector<int>(std::begin(kToTrack), std::end(kToTrack))},
        {"totown", std::vector<int>(std::begin(kToTown), std::end(kToTown))}};
    const size_t firstHandOff = shots.size();
    for (const auto& [name, frames] : handOffs) {
        for (int frame : frames) {
            shots.push_back({name + std::to_string(frame), frame, {}});
        }
    }
    GameRun run = GameRun(kBack).Macro("town_macro.txt");
    for (const Shot& shot : shots) {
        run.captures.emplace_back(shot.frame, shot.name);
    }
    const zktest::CommandOutcome outcome = game.Run(run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (Shot& shot : shots) {
        ASSERT_TRUE(game.ReadCapture(shot.name, shot.capture)) << game.LastError();
    }
    const Capture& town = shots[0].capture;
    const Capture& dragged = shots[1].capture;
    const Capture& zoomed = shots[2].capture;
    const Capture& menu = shots[3].capture;
    const Capture& map = shots[4].capture;
    const Capture& back = shots[5].capture;
    const int total = static_cast<int>(kWindowWidth * kWindowHeight);
    const int middle = total / 4;

    EXPECT_GT(CountColour(town, kGround), total / 10);
    EXPECT_GT(ChangedInTheMiddle(town, dragged), middle / 10) << "the drag moved nothing";
    EXPECT_GT(ChangedInTheMiddle(dragged, zoomed), middle / 20) << "the wheel zoomed nothing";

    Rgb radial;
    ASSERT_TRUE(ClipColour(description, "tycoon.swf", {"radial_nav", "container", "btn_grand_prix"}, radial));
    EXPECT_EQ(CountColour(zoomed, radial), 0) << "the menu showed before the tap";
    EXPECT_GT(CountColour(menu, radial), OfDesign(game, 4000)) << "the radial menu did not open";

    const Capture& track = shots[6].capture;
    const Capture& mapAgain = shots[7].capture;
    Rgb clouds;
    ASSERT_TRUE(ClipColour(description, "hud.swf", {"mc_clouds"}, clouds));
    size_t next = firstHandOff;
    for (const auto& [name, frames] : handOffs) {
        int covered = 0;
        for (size_t i = 0; i < frames.size(); ++i, ++next) {
            covered = std::max(covered, CountColour(shots[next].capture, clouds));
        }
        EXPECT_GT(covered, total * 3 / 4) << "the clouds did not cover the screen: " << name;
    }
    Rgb sea;
    ASSERT_TRUE(ClipColour(description, "worldmap.swf", {"mc_worldmap", "bkg"}, sea));
    for (const Capture* shot : {&map, &mapAgain}) {
        EXPECT_GT(CountColour(*shot, sea), total / 20) << "no world map";
        EXPECT_EQ(CountColour(*shot, kGround), 0) << "the town shows through the world map";
        EXPECT_EQ(CountColour(*shot, kTrackGround), 0) << "the track map shows through the world map";
        EXPECT_LT(CountColour(*shot, clouds), total / 100);
    }

    // Track map 1 under its builder, its clouds parted: its ground and its
    // circuit, no town.
    EXPECT_GT(CountColour(track, kTrackGround), total / 4);
    EXPECT_GT(CountColour(track, kTrackPiece), OfDesign(game, 1000)) << "no circuit";
    EXPECT_EQ(CountColour(track, kGround), 0);
    EXPECT_LT(CountColour(track, clouds), total / 100);

    // The map loaded track 1 an object a frame (96 and the end) and found
    // the town in the cache, reading no map file for it.
    for (const char* line : {"GS_WorldMap loads map_track_1", "GS_WorldMap loaded map_track_1 in 97 steps",
                             "GS_WorldMap loads map_town from the cache", "GS_WorldMap loaded map_town in 1 steps"}) {
        EXPECT_NE(outcome.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << outcome.output;
    }

    // Back from the map: the town shows again, the clouds and the menu gone.
    EXPECT_GT(CountColour(back, kGround), total / 10);
    EXPECT_LT(CountColour(back, clouds), total / 100);
    EXPECT_EQ(CountColour(back, radial), 0);
}

}  // namespace townbuilderprogramtest

#endif
