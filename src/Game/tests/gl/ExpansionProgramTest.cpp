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
#include <iterator>
#include <string>
#include <vector>

#include "MovieDescription.h"
#include "ProgramCapture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)

namespace expansionprogramtest {

using gameprogramtest::Capture;

// The design size: the window's pixels are the macro's.
constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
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

constexpr const char* kToTrackOne =
    "# to track 1 through the world map\n"
    "wait 192\n"
    "tap tycoon.swf world_container.btn_world\n"
    "wait 25\n"
    "tap worldmap.swf mc_worldmap.anim.btn_track1\n"
    "wait 5\n"
    "drag 659 169 659 169 1\n"
    "wait 150\n";

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Box {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;

    int Area() const { return static_cast<int>((right - left) * (bottom - top)); }
};

// The model kit's flat colours: the paving vehicle's body ("Tarla.json",
// 0.95, 0.7, 0.1) and the completed icon's green ("FX_RoadCompleted.json",
// 0.15, 0.7, 0.25).
constexpr Colour kVehicleBody{242, 179, 26};
constexpr Colour kCompletedIcon{38, 179, 64};

bool Near(const uint8_t* p, const Colour& colour, int tolerance)
{
    return std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
           std::abs(p[2] - colour.b) <= tolerance;
}

int Matching(const Capture& capture, const Box& box, const Colour& colour)
{
    int matching = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            matching += Near(capture.At(x, y), colour, kTolerance) ? 1 : 0;
        }
    }
    return matching;
}

// The pixels of the box with every channel at 240 or more.
int White(const Capture& capture, const Box& box)
{
    int white = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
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
        return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(value, 0.0), static_cast<double>(size))));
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

class ExpansionProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        folder.MakeDir("index");
        outcome = zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                                     (folder / "index") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }

    // The expansion list of the data replaced by `csv`'s records.
    bool WriteExpansionList(const std::string& csv) const
    {
        folder.Write("expansions.csv", csv);
        const zktest::CommandOutcome written =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' list expansionList '" +
                               (folder / "expansions.csv") + "' '" + (folder / "data/expansionList.data") + "' 2>&1");
        EXPECT_EQ(written.exitCode, 0) << written.output;
        return written.exitCode == 0;
    }

    bool WriteMacro(const std::string& name, const std::string& script) const
    {
        folder.Write(name + ".txt", script);
        const zktest::CommandOutcome macro =
            zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + Size() + " '" +
                               (folder / (name + ".txt")) + "' '" + (folder / ("data/" + name + ".txt")) + "' 2>&1");
        EXPECT_EQ(macro.exitCode, 0) << macro.output;
        return macro.exitCode == 0;
    }

    // The game on the data with the profile under "home", playing the macro
    // `name` for `frames` frames and writing the window at `captures` into
    // "<name>-<frame>.ppm".
    zktest::CommandOutcome Run(const std::string& name, int frames, const std::vector<int>& captures) const
    {
        std::string command = "cd '" + (folder / "data") +
                              "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + Size() + " XDG_DATA_HOME='" +
                              (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
                              " -frames " + std::to_string(frames) + " -startDataMacro " + name + ".txt";
        for (int frame : captures) {
            command += " -capture-at " + std::to_string(frame) + " '" + CapturePath(name, frame) + "'";
        }
        return zktest::RunCommand(command + " 2>&1");
    }

    std::string CapturePath(const std::string& name, int frame) const
    {
        return folder / (name + "-" + std::to_string(frame) + ".ppm");
    }

    bool ReadCapture(const std::string& name, int frame, Capture& capture) const
    {
        return capture.Read(folder.Read(name + "-" + std::to_string(frame) + ".ppm")) &&
               capture.width == kWindowWidth && capture.height == kWindowHeight;
    }

    // A save of the home folder through the content tool's decoder.
    bool Dump(const std::string& file, const char* as, Json::Value& value) const
    {
        const std::string json = folder / (file + ".json");
        const zktest::CommandOutcome dumped =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + (folder / ("home/zkgame/" + file)) +
                               "' --as " + as + " > '" + json + "'");
        return dumped.exitCode == 0 && moviedescription::ReadJson(json, value);
    }

    // The new player's coins, from the HUD's load line.
    static int StartingCoins(const std::string& output)
    {
        const std::string load = "PlayerHUD::Load ";
        const size_t loaded = output.find(load);
        return loaded == std::string::npos ? -1 : std::atoi(output.c_str() + loaded + load.size());
    }

    static std::string Size() { return std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight); }

    static std::string BuyExpansionThree()
    {
        return std::string(kToTrackOne) + "# expansion 3, then the popup's yes\n" + "drag " +
               std::to_string(kExpansionX) + " " + std::to_string(kExpansionY) + " " + std::to_string(kExpansionX) +
               " " + std::to_string(kExpansionY) + " 1\n" + "wait 20\n" + "tap tycoon_popups.swf unlock.anim.btn_yes\n";
    }

    zktest::TempFolder folder{"expansion_program"};
};

// With an hour of construction the bought expansion is under construction,
// its times saved in the profile and in the map; a second run on the same
// home goes to the map again and keeps them.
TEST_F(ExpansionProgramTest, ABoughtExpansionTakesItsCostAndKeepsItsWorksAcrossARestart)
{
    constexpr int kCost = 500;
    constexpr int kMinutes = 60;
    ASSERT_TRUE(WriteExpansionList("name,level_value,value\nus_expansion_1," + std::to_string(kMinutes) + "," +
                                   std::to_string(kCost) + "\nus_expansion_2,1,1500\nus_expansion_3,60,3000\n"));
    ASSERT_TRUE(WriteMacro("buy", BuyExpansionThree() + "wait 60\n"));
    const int frames = kConfirmed + 60;
    zktest::CommandOutcome outcome = Run("buy", frames, {kOnTrack, kPopup});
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
    ASSERT_TRUE(ReadCapture("buy", kOnTrack, track));
    ASSERT_TRUE(ReadCapture("buy", kPopup, popup));
    const Box middle{kWindowWidth / 3, kWindowHeight / 3, kWindowWidth * 2 / 3, kWindowHeight * 2 / 3};
    int changed = 0;
    for (uint32_t y = middle.top; y < middle.bottom; ++y) {
        for (uint32_t x = middle.left; x < middle.right; ++x) {
            const uint8_t* p = track.At(x, y);
            const uint8_t* q = popup.At(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 3 * kTolerance ? 1 : 0;
        }
    }
    EXPECT_GT(changed, middle.Area() / 2) << "no popup over the map";

    // The yes took the cost and started the works: an hour from the
    // purchase, on the profile and on the saved map alike.
    Json::Value profile;
    ASSERT_TRUE(Dump("udsf.csv", "profile", profile));
    EXPECT_EQ(profile["coins"].asInt(), coins - kCost);
    EXPECT_EQ(profile["expansion"]["level"].asInt(), 1);
    const Slot bought = SlotOf(profile, kBought);
    EXPECT_EQ(bought.state, kBuilding);
    EXPECT_GT(bought.start, 0.0);
    EXPECT_DOUBLE_EQ(bought.end - bought.start, kMinutes * 60.0);
    EXPECT_EQ(SlotOf(profile, kOther).state, kAvailable);
    Json::Value map;
    ASSERT_TRUE(Dump("map_track_1.dat", "map", map)) << "the map was not saved";
    const Slot mapped = SlotOf(map, kBought);
    EXPECT_EQ(mapped.state, bought.state);
    EXPECT_EQ(mapped.start, bought.start);
    EXPECT_EQ(mapped.end, bought.end);

    // Again on the same home: the map is entered anew, the works go on, and
    // the profile the run leaves holds the same state and times.
    ASSERT_TRUE(WriteMacro("again", std::string(kToTrackOne) + "wait 20\n"));
    outcome = Run("again", kOnTrack + 20, {});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("GS_WorldMap loaded map_track_1 in "), std::string::npos) << outcome.output;
    Json::Value after;
    ASSERT_TRUE(Dump("udsf.csv", "profile", after));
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
TEST_F(ExpansionProgramTest, ARoadOfNoTimeIsBuiltAtOnceAndTheVehicleRevealsIt)
{
    std::string script = BuyExpansionThree() + "wait " + std::to_string(kBuilt + 2 - kConfirmed) + "\n" +
                         "# the paving vehicle\n" + "drag " + std::to_string(kVehicleX) + " " +
                         std::to_string(kVehicleY) + " " + std::to_string(kVehicleX) + " " + std::to_string(kVehicleY) +
                         " 1\n" + "wait 60\n";
    ASSERT_TRUE(WriteMacro("reveal", script));
    std::vector<int> captures(std::begin(kIconFrames), std::end(kIconFrames));
    captures.push_back(kBuilt);
    const size_t firstFlash = captures.size();
    for (int frame = kFlashFirst; frame <= kFlashLast; frame += 2) {
        captures.push_back(frame);
    }
    const int frames = kBuilt + 3 + 60;
    const zktest::CommandOutcome outcome = Run("reveal", frames, captures);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const int coins = StartingCoins(outcome.output);
    ASSERT_GT(coins, 0) << outcome.output;

    // The vehicle stands under the tap with the completed icon by it.
    Capture built;
    ASSERT_TRUE(ReadCapture("reveal", kBuilt, built));
    const Box underTap = Around(kVehicleX, kVehicleY, 12.0);
    EXPECT_GT(Matching(built, underTap, kVehicleBody), 0) << "the paving vehicle is not under the tap";
    const Box nearVehicle = Around(kVehicleX, kVehicleY, 100.0);
    int icon = Matching(built, nearVehicle, kCompletedIcon);
    for (int frame : kIconFrames) {
        Capture turning;
        ASSERT_TRUE(ReadCapture("reveal", frame, turning)) << frame;
        icon = std::max(icon, Matching(turning, nearVehicle, kCompletedIcon));
    }
    EXPECT_GT(icon, 30) << "no completed icon near the vehicle";
    const Box whole{0, 0, kWindowWidth, kWindowHeight};
    EXPECT_LT(White(built, whole), whole.Area() / 20) << "white before the tap";

    // The flash: one of the frames after the tap is mostly white.
    int whitest = 0;
    for (size_t i = firstFlash; i < captures.size(); ++i) {
        Capture flash;
        ASSERT_TRUE(ReadCapture("reveal", captures[i], flash)) << captures[i];
        whitest = std::max(whitest, White(flash, whole));
    }
    EXPECT_GT(whitest, whole.Area() / 2) << "no flash";

    // The purchase took the sample's cost, and the reveal raised the
    // expansion level and moved the expansion past its completion.
    Json::Value profile;
    ASSERT_TRUE(Dump("udsf.csv", "profile", profile));
    EXPECT_EQ(profile["coins"].asInt(), coins - 500);
    EXPECT_EQ(profile["expansion"]["level"].asInt(), 2);
    const Slot revealed = SlotOf(profile, kBought);
    EXPECT_GT(revealed.state, kComplete);
    EXPECT_EQ(revealed.end, revealed.start);
    EXPECT_EQ(SlotOf(profile, kOther).state, kAvailable);
}

}  // namespace expansionprogramtest

#endif
