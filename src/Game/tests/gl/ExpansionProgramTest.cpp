// An expansion of the first track map as a player meets it: the game
// program on the sample data, with every frame's time fixed, boots a new
// player into the town and goes through the world map to track 1, whose
// expansions 1 and 3 hang on the base loop and can be bought. A tap on
// expansion 3 opens the unlock popup; its yes takes the coins and starts the
// road works, and the map and the profile are saved. With construction
// minutes the works wait across a restart of the program; with none the
// road is built at once, the paving vehicle shows the completed icon, and a
// tap on the vehicle whitens the screen and opens the area.
//
// What the player owns is read from the saved profile and map through the
// content tool's decoder rather than from the HUD's glyphs.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace expansionprogramtest {

using namespace gameprogramtest;

// Half the design size: the points and radii below are the design space's,
// halved, and counts found on the design size are taken as the same share.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr double kScale = 0.5;
constexpr int kTolerance = 8;

// The expansion the tap buys (the south and east of the base loop) and the
// profile slot that keeps it; expansion 1 stays available.
constexpr int kBought = 3;
constexpr int kOther = 1;
// The states of an expansion: available, under construction, built and
// waiting for its reveal.
constexpr int kAvailable = 1;
constexpr int kBuilding = 3;
constexpr int kComplete = 5;

// The script's frames, counted as the macro counts them. The town is on top
// by kTown (the town loads an object a frame, 81 of them); the world
// button at 193/194, track 1 at 220/221 and its go button (a press without
// a move) at 227 to 229. Track 1's map loads an object a frame behind the
// clouds and its builder has parted them by kOnTrack. The tap on expansion
// 3 goes at 380 to 382, its popup stands by kPopup, and the popup's yes
// goes at 403/404.
constexpr int kOnTrack = 379;
constexpr int kPopup = 397;
constexpr int kConfirmed = 405;
// Where the tap on expansion 3 goes, in design space: the ground of its
// south side, outside the base loop's area.
constexpr int kExpansionX = 904;
constexpr int kExpansionY = 240;
// With no construction time the road is done on the frame after the yes and
// the paving vehicle waits at its end; it is tapped at 435 to 437 (in
// design space, on the vehicle) and the flash rises and falls over the
// next frames.
constexpr int kBuilt = 432;
// The completed icon spins about the vertical at 1 to 2 radians a second
// from a random phase: over these frames (more than 0.7 s) it turns its face
// to the camera on some.
constexpr int kIconFrames[] = {410, 414, 418, 422, 426, 430};
constexpr int kVehicleX = 818;
constexpr int kVehicleY = 462;
constexpr int kFlashFirst = 438;
constexpr int kFlashLast = 482;

// The model kit's flat colours: the paving vehicle's body ("Tarla.json",
// 0.95, 0.7, 0.1) and the completed icon's green ("FX_RoadCompleted.json",
// 0.15, 0.7, 0.25).
constexpr Rgb kVehicleBody{242, 179, 26};
constexpr Rgb kCompletedIcon{38, 179, 64};

// The pixels of the box with every channel at 240 or more.
int White(const Capture& capture, const Box& box)
{
    int white = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            white += p[0] >= 240 && p[1] >= 240 && p[2] >= 240 ? 1 : 0;
        }
    }
    return white;
}

// The window's square of half-side `radius` about (x, y), clipped to it.
Box Around(double x, double y, double radius)
{
    auto clip = [](double value, uint32_t size) {
        return static_cast<int>(std::lround(std::fmin(std::fmax(value, 0.0), static_cast<double>(size))));
    };
    return {clip(x - radius, kWindowWidth), clip(y - radius, kWindowHeight), clip(x + radius, kWindowWidth),
            clip(y + radius, kWindowHeight)};
}

// An expansion slot of a dumped profile or map: state, construction start
// and end (seconds of the game's wall clock).
struct Slot {
    int state = -1;
    double start = 0.0;
    double end = 0.0;
};

Slot SlotOf(const Json::Value& saved, int index)
{
    const Json::Value& slot = saved["expansion"]["slots"][index];
    if (!slot.isArray() || slot.size() != 3) {
        return {};
    }
    return {slot[0].asInt(), slot[1].asDouble(), slot[2].asDouble()};
}

// The sample data with the expansion list replaced by `csv`'s records.
bool WriteExpansionList(const GameProgram& game, const std::string& csv)
{
    game.Folder().Write("expansions.csv", csv);
    return game.Mkdata("list expansionList expansions.csv data/expansionList.data");
}

// The new player's coins, from the HUD's load line.
int StartingCoins(const std::string& output)
{
    const std::string load = "PlayerHUD::Load ";
    const size_t loaded = output.find(load);
    return loaded == std::string::npos ? -1 : std::atoi(output.c_str() + loaded + load.size());
}

std::string BuyExpansionThree()
{
    return kToTrackOneScript + "# expansion 3, then the popup's yes\n" + "drag " + std::to_string(kExpansionX) + " " +
           std::to_string(kExpansionY) + " " + std::to_string(kExpansionX) + " " + std::to_string(kExpansionY) +
           " 1\n" + "wait 20\n" + "tap tycoon_popups.swf unlock.anim.btn_yes\n";
}

// With an hour of construction the bought expansion is under construction,
// its times saved in the profile and in the map; a second run on the same
// home goes to the map again and keeps them.
TEST(ExpansionProgramTest, ABoughtExpansionTakesItsCostAndKeepsItsWorksAcrossARestart)
{
    constexpr int kCost = 500;
    constexpr int kMinutes = 60;
    const GameProgram game(Tools(), "expansion_program", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(WriteExpansionList(game, "name,level_value,value\nus_expansion_1," + std::to_string(kMinutes) + "," +
                                             std::to_string(kCost) +
                                             "\nus_expansion_2,1,1500\nus_expansion_3,60,3000\n"))
        << game.LastError();
    ASSERT_TRUE(game.WriteMacro("buy.txt", BuyExpansionThree() + "wait 60\n")) << game.LastError();
    const int frames = kConfirmed + 60;
    zktest::CommandOutcome outcome =
        game.Run(GameRun(frames).Macro("buy.txt").CaptureAt(kOnTrack, "track").CaptureAt(kPopup, "popup"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("GS_WorldMap loaded map_track_1 in 97 steps\n"), std::string::npos) << outcome.output;
    const int coins = StartingCoins(outcome.output);
    ASSERT_GE(coins, kCost) << outcome.output;

    // The tap opened the unlock popup over the builder; its panel covers
    // the middle of the map.
    EXPECT_NE(outcome.output.find("FlashManager::EnableMovieInput tycoon_popups.swf\n"), std::string::npos)
        << outcome.output;
    Capture track;
    Capture popup;
    ASSERT_TRUE(game.ReadCapture("track", track)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("popup", popup)) << game.LastError();
    const Box middle{kWindowWidth / 3, kWindowHeight / 3, kWindowWidth * 2 / 3, kWindowHeight * 2 / 3};
    EXPECT_GT(zktest::Changed(track, popup, middle, kTolerance), middle.Area() / 2) << "no popup over the map";

    // The yes took the cost and started the works: an hour from the
    // purchase, on the profile and on the saved map alike.
    Json::Value profile;
    ASSERT_TRUE(ReadSave(game, "udsf.csv", "profile", profile)) << game.LastError();
    EXPECT_EQ(profile["coins"].asInt(), coins - kCost);
    EXPECT_EQ(profile["expansion"]["level"].asInt(), 1);
    const Slot bought = SlotOf(profile, kBought);
    EXPECT_EQ(bought.state, kBuilding);
    EXPECT_GT(bought.start, 0.0);
    EXPECT_DOUBLE_EQ(bought.end - bought.start, kMinutes * 60.0);
    EXPECT_EQ(SlotOf(profile, kOther).state, kAvailable);
    Json::Value map;
    ASSERT_TRUE(ReadSave(game, "map_track_1.dat", "map", map)) << "the map was not saved: " << game.LastError();
    const Slot mapped = SlotOf(map, kBought);
    EXPECT_EQ(mapped.state, bought.state);
    EXPECT_EQ(mapped.start, bought.start);
    EXPECT_EQ(mapped.end, bought.end);

    // Again on the same home: the map is entered anew, the works go on, and
    // the profile the run leaves holds the same state and times. No picture
    // is read of it: a small window serves.
    ASSERT_TRUE(game.WriteMacro("again.txt", kToTrackOneScript + "wait 20\n", 284, 160)) << game.LastError();
    outcome = game.Run(GameRun(kOnTrack + 20).Macro("again.txt").Window(284, 160));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("GS_WorldMap loaded map_track_1 in "), std::string::npos) << outcome.output;
    Json::Value after;
    ASSERT_TRUE(ReadSave(game, "udsf.csv", "profile", after)) << game.LastError();
    EXPECT_EQ(after["coins"].asInt(), coins - kCost);
    const Slot kept = SlotOf(after, kBought);
    EXPECT_EQ(kept.state, kBuilding);
    EXPECT_EQ(kept.start, bought.start);
    EXPECT_EQ(kept.end, bought.end);
    EXPECT_EQ(SlotOf(after, kOther).state, kAvailable);
}

// The sample's first record takes no time: the road is built at once, the
// paving vehicle waits at its end with the completed icon, and a tap on it
// flashes the screen white and reveals the area, one more expansion level.
TEST(ExpansionProgramTest, ARoadOfNoTimeIsBuiltAtOnceAndTheVehicleRevealsIt)
{
    const GameProgram game(Tools(), "expansion_program", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    std::string script = BuyExpansionThree() + "wait " + std::to_string(kBuilt + 2 - kConfirmed) + "\n" +
                         "# the paving vehicle\n" + "drag " + std::to_string(kVehicleX) + " " +
                         std::to_string(kVehicleY) + " " + std::to_string(kVehicleX) + " " + std::to_string(kVehicleY) +
                         " 1\n" + "wait 60\n";
    ASSERT_TRUE(game.WriteMacro("reveal.txt", script)) << game.LastError();
    GameRun run = GameRun(kBuilt + 3 + 60).Macro("reveal.txt");
    for (int frame : kIconFrames) {
        run.captures.emplace_back(frame, "reveal-" + std::to_string(frame));
    }
    run.captures.emplace_back(kBuilt, "reveal-" + std::to_string(kBuilt));
    for (int frame = kFlashFirst; frame <= kFlashLast; frame += 2) {
        run.captures.emplace_back(frame, "reveal-" + std::to_string(frame));
    }
    const zktest::CommandOutcome outcome = game.Run(run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const int coins = StartingCoins(outcome.output);
    ASSERT_GT(coins, 0) << outcome.output;

    // The vehicle stands under the tap with the completed icon by it.
    Capture built;
    ASSERT_TRUE(game.ReadCapture("reveal-" + std::to_string(kBuilt), built)) << game.LastError();
    const Box underTap = Around(kVehicleX * kScale, kVehicleY * kScale, 12.0 * kScale);
    EXPECT_GT(zktest::Matching(built, underTap, kVehicleBody, kTolerance), 0)
        << "the paving vehicle is not under the tap";
    const Box nearVehicle = Around(kVehicleX * kScale, kVehicleY * kScale, 100.0 * kScale);
    int icon = zktest::Matching(built, nearVehicle, kCompletedIcon, kTolerance);
    for (int frame : kIconFrames) {
        Capture turning;
        ASSERT_TRUE(game.ReadCapture("reveal-" + std::to_string(frame), turning)) << game.LastError();
        icon = std::max(icon, zktest::Matching(turning, nearVehicle, kCompletedIcon, kTolerance));
    }
    EXPECT_GT(icon, OfDesign(game, 30)) << "no completed icon near the vehicle";
    const Box whole{0, 0, kWindowWidth, kWindowHeight};
    EXPECT_LT(White(built, whole), whole.Area() / 20) << "white before the tap";

    // The flash: one of the frames after the tap is mostly white.
    int whitest = 0;
    for (int frame = kFlashFirst; frame <= kFlashLast; frame += 2) {
        Capture flash;
        ASSERT_TRUE(game.ReadCapture("reveal-" + std::to_string(frame), flash)) << game.LastError();
        whitest = std::max(whitest, White(flash, whole));
    }
    EXPECT_GT(whitest, whole.Area() / 2) << "no flash";

    // The purchase took the sample's cost, and the reveal raised the
    // expansion level and moved the expansion past its completion.
    Json::Value profile;
    ASSERT_TRUE(ReadSave(game, "udsf.csv", "profile", profile)) << game.LastError();
    EXPECT_EQ(profile["coins"].asInt(), coins - 500);
    EXPECT_EQ(profile["expansion"]["level"].asInt(), 2);
    const Slot revealed = SlotOf(profile, kBought);
    EXPECT_GT(revealed.state, kComplete);
    EXPECT_EQ(revealed.end, revealed.start);
    EXPECT_EQ(SlotOf(profile, kOther).state, kAvailable);
}

}  // namespace expansionprogramtest

#endif
