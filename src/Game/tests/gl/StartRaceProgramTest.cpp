// The way into a rival race as a player takes it: the game program on the
// sample data taps the town's race button; the start-race popup comes up over
// the town with its rival panel, and its start button pushes the rival race,
// which runs on the town's loop of track pieces. Without fuel the start opens
// the refuel panel, whose purchase refills the tank when the cash is enough
// and opens the store when it is not.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "MovieDescription.h"
#include "ProgramCapture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)

namespace startraceprogramtest {

using gameprogramtest::Capture;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
constexpr int kTolerance = 8;

// The town is on top well before kTown; the race button is pressed at 151,
// the popup stands from a few frames later; its start is pressed at 182 and
// the cost animation then starts the race on the town's loop, whose display
// stands by kRace.
constexpr int kTown = 150;
constexpr int kPopup = 178;
constexpr int kRace = 270;
constexpr int kLast = 280;

constexpr const char* kScript =
    "# the town's race button, then the popup's start\n"
    "wait 150\n"
    "tap tycoon.swf race_container.btn_race\n"
    "wait 30\n"
    "tap grandprix.swf mc_raceinfo.btn_action\n"
    "wait 90\n";

// The rival race's state type.
constexpr int kRivalRaceType = 4;

struct Box {
    uint32_t left, top, right, bottom;
};
// The middle of the window, where the rival panel stands.
constexpr Box kPanel{kWindowWidth / 4, kWindowHeight / 4, kWindowWidth * 3 / 4, kWindowHeight * 3 / 4};
// The race display's nitro button above its label, bottom left, in the kit's blue.
constexpr Box kNitro{24, 462, 104, 480};
constexpr uint8_t kNitroBlue[3] = {0, 120, 255};

// The pixels of the box within the tolerance of `colour`.
int Matching(const Capture& capture, const Box& box, const uint8_t* colour)
{
    int matching = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            matching += (std::abs(p[0] - colour[0]) <= kTolerance && std::abs(p[1] - colour[1]) <= kTolerance &&
                         std::abs(p[2] - colour[2]) <= kTolerance)
                            ? 1
                            : 0;
        }
    }
    return matching;
}

// The pixels of the box that differ between two captures.
int Changed(const Capture& a, const Capture& b, const Box& box)
{
    int changed = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            changed += (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 3 * kTolerance) ? 1 : 0;
        }
    }
    return changed;
}

TEST(StartRaceProgramTest, TheTownsRaceButtonOpensThePopupWhoseStartPushesTheRivalRace)
{
    zktest::TempFolder folder{"start_race"};
    ASSERT_FALSE(folder.Path().empty());
    zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    folder.MakeDir("index");
    outcome = zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                                 (folder / "index") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    folder.Write("script.txt", kScript);
    const std::string size = std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight);
    outcome = zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + size + " '" +
                                 (folder / "script.txt") + "' '" + (folder / "data/start_macro.txt") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

    struct Shot {
        const char* name;
        int frame;
        Capture capture;
    };
    Shot shots[] = {{"town", kTown, {}}, {"popup", kPopup, {}}, {"race", kRace, {}}};
    std::string command = "cd '" + (folder / "data") +
                          "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + size + " XDG_DATA_HOME='" +
                          (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
                          " -frames " + std::to_string(kLast) + " -startDataMacro start_macro.txt -capture-state " +
                          std::to_string(kRivalRaceType) + " -capture '" + (folder / "race.ppm") + "'";
    for (const Shot& shot : shots) {
        command +=
            " -capture-at " + std::to_string(shot.frame) + " '" + (folder / (std::string(shot.name) + ".ppm")) + "'";
    }
    outcome = zktest::RunCommand(command + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (Shot& shot : shots) {
        ASSERT_TRUE(shot.capture.Read(folder.Read(std::string(shot.name) + ".ppm"))) << shot.name;
        ASSERT_EQ(shot.capture.width, kWindowWidth);
        ASSERT_EQ(shot.capture.height, kWindowHeight);
    }
    // The popup's panel covers the middle of the town.
    const int area = static_cast<int>((kPanel.right - kPanel.left) * (kPanel.bottom - kPanel.top));
    EXPECT_GT(Changed(shots[0].capture, shots[1].capture, kPanel), area / 2) << "no panel over the town";
    EXPECT_NE(outcome.output.find("FlashManager::EnableMovieInput grandprix.swf\n"), std::string::npos)
        << outcome.output;
    // The start pushed the rival race, which runs on the town's loop: its
    // display is drawn, and the town's buttons no longer over it.
    EXPECT_NE(outcome.output.find("Application: state " + std::to_string(kRivalRaceType) + " on top"),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("waypoints, "), std::string::npos) << outcome.output;
    const int nitro = static_cast<int>((kNitro.right - kNitro.left) * (kNitro.bottom - kNitro.top));
    EXPECT_GT(Matching(shots[2].capture, kNitro, kNitroBlue), nitro * 9 / 10) << "no race display";
    EXPECT_LT(Matching(shots[0].capture, kNitro, kNitroBlue), nitro / 10);
    EXPECT_GT(Changed(shots[0].capture, shots[2].capture, kPanel), area / 2) << "the race looks like the town";
}

// The refuel panel's and the store's state types.
constexpr int kNotEnoughType = 24;
constexpr int kStoreType = 14;

constexpr const char* kRefuelScript =
    "# the town's race button, the popup's start without fuel, the panel's purchase\n"
    "wait 150\n"
    "tap tycoon.swf race_container.btn_race\n"
    "wait 30\n"
    "tap grandprix.swf mc_raceinfo.btn_action\n"
    "wait 30\n"
    "tap IAP.swf mc_MoreFuel.btn_buynow\n"
    "wait 40\n";

// The profile the game saved, through the content tool's decoder.
bool ReadProfile(const zktest::TempFolder& folder, Json::Value& profile)
{
    const zktest::CommandOutcome dumped =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + (folder / "home/zkgame/udsf.csv") +
                           "' > '" + (folder / "profile.json") + "'");
    return dumped.exitCode == 0 && moviedescription::ReadJson(folder / "profile.json", profile);
}

// A new player's profile with an empty tank and `cash` starts a rival race
// from the town: the start opens the refuel panel; its purchase costs 5 cash
// and fills the tank, and with less cash it opens the store instead.
TEST(StartRaceProgramTest, WithoutFuelTheStartOpensTheRefuelPanelWhosePurchaseNeedsFiveCash)
{
    struct Case {
        int cash;
        // The state whose arrival on top the run reports.
        int watched;
        int cashAfter;
        bool refilled;
    };
    for (const Case& c : {Case{5, kNotEnoughType, 0, true}, Case{4, kStoreType, 4, false}}) {
        SCOPED_TRACE(c.cash);
        zktest::TempFolder folder{"refuel"};
        ASSERT_FALSE(folder.Path().empty());
        zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        folder.MakeDir("index");
        outcome = zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                                     (folder / "index") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        folder.Write("script.txt", kRefuelScript);
        const std::string size = std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight);
        outcome =
            zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + size + " '" +
                               (folder / "script.txt") + "' '" + (folder / "data/refuel_macro.txt") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        const std::string game = "cd '" + (folder / "data") +
                                 "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + size + " XDG_DATA_HOME='" +
                                 (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " +
                                 std::to_string(kFrameMs);

        // A first start makes the new player's profile; its tank is then
        // emptied and its cash set through the content tool.
        outcome = zktest::RunCommand(game + " -frames 60 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        Json::Value profile;
        ASSERT_TRUE(ReadProfile(folder, profile));
        ASSERT_GT(profile["fuel"].asInt(), 0);
        profile["fuel"] = 0;
        profile["cash"] = c.cash;
        folder.Write("empty.json", profile.toStyledString());
        outcome = zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' save profile '" + (folder / "empty.json") +
                                     "' '" + (folder / "home/zkgame/udsf.csv") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

        // The watched state's arrival is reported; without a capture the run
        // goes on to its last frame.
        outcome = zktest::RunCommand(game + " -frames 260 -startDataMacro refuel_macro.txt -capture-state " +
                                     std::to_string(c.watched) + " 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("FlashManager::EnableMovieInput IAP.swf\n"), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.output.find("Application: state " + std::to_string(c.watched) + " on top"), std::string::npos)
            << outcome.output;
        // No race ran: the start waits for fuel.
        EXPECT_EQ(outcome.output.find("Application: state " + std::to_string(kRivalRaceType) + " on top"),
                  std::string::npos);
        ASSERT_TRUE(ReadProfile(folder, profile));
        EXPECT_EQ(profile["cash"].asInt(), c.cashAfter);
        if (c.refilled) {
            EXPECT_GT(profile["fuel"].asInt(), 0);
        } else {
            EXPECT_EQ(profile["fuel"].asInt(), 0);
        }
    }
}

}  // namespace startraceprogramtest

#endif
