// The way into a rival race as a player takes it: the game program on the
// sample data taps the town's race button or the race button of a track
// challenger's panel; the start-race popup comes up over the map with its
// rival panel, and its start button pushes the rival race, which runs on the
// circuit of track 1's map. Without fuel the start opens the
// refuel panel, whose purchase refills the tank when the cash is enough and
// opens the store when it is not.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace startraceprogramtest {

using gameprogramtest::Capture;

using namespace gameprogramtest;

constexpr int kTolerance = 8;

// The state types the runs report.
constexpr int kRivalRaceType = 4;
constexpr int kNotEnoughType = 24;
constexpr int kStoreType = 14;

// The middle of a window, where the rival panel stands.
Box Panel(const GameProgram& game)
{
    const int width = static_cast<int>(game.Width());
    const int height = static_cast<int>(game.Height());
    return {width / 4, height / 4, width * 3 / 4, height * 3 / 4};
}
// The race display's nitro button above its label, bottom left, in the kit's
// blue (on the design-size window).
constexpr Box kNitro{24, 462, 104, 480};
constexpr Rgb kNitroBlue{0, 120, 255};
// The model kit's flat colour of the straight track pieces.
constexpr Rgb kRoadGrey{64, 64, 71};

// A first start makes the new player's profile in "home"; `edit` then
// changes it through the content tool. No picture is read of it: a small
// window serves.
void MakeProfile(const GameProgram& game, const std::function<void(Json::Value&)>& edit)
{
    const zktest::CommandOutcome outcome = game.Run(GameRun(60).Window(284, 160));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Json::Value profile;
    ASSERT_TRUE(ReadProfile(game, profile)) << game.LastError();
    edit(profile);
    ASSERT_TRUE(WriteProfile(game, profile)) << game.LastError();
}

// The town is on top well before frame 192 (its loading takes a frame per
// object of the town, 81 of them); the race button is pressed at 193, the
// popup stands from a few frames later; its start is pressed at 224 and the
// cost animation then starts the race.
constexpr const char* kTownScript =
    "# the town's race button, then the popup's start\n"
    "wait 192\n"
    "tap tycoon.swf race_container.btn_race\n"
    "wait 30\n"
    "tap grandprix.swf mc_raceinfo.btn_action\n"
    "wait 90\n";

// The popup's panel is read as a share of the middle of the window, so a
// half-size window serves.
TEST(StartRaceProgramTest, TheTownsRaceButtonOpensThePopupWhoseStartPushesTheRivalRace)
{
    const GameProgram game(Tools(), "start_race", 568, 320);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("macro.txt", kTownScript)) << game.LastError();
    const zktest::CommandOutcome outcome = game.Run(GameRun(322)
                                                        .Macro("macro.txt")
                                                        .CaptureAt(192, "town")
                                                        .CaptureAt(220, "popup")
                                                        .Arguments("-capture-state " + std::to_string(kRivalRaceType)));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture town;
    Capture popup;
    ASSERT_TRUE(game.ReadCapture("town", town)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("popup", popup)) << game.LastError();
    // The popup's panel covers the middle of the town.
    const Box panel = Panel(game);
    EXPECT_GT(zktest::Changed(town, popup, panel, kTolerance), panel.Area() / 2) << "no panel over the town";
    EXPECT_NE(outcome.output.find("FlashManager::EnableMovieInput grandprix.swf\n"), std::string::npos)
        << outcome.output;
    // The start pushed the rival race.
    EXPECT_NE(outcome.output.find("Application: state " + std::to_string(kRivalRaceType) + " on top"),
              std::string::npos)
        << outcome.output;
}

// The world map takes the player to track 1 (its go button pressed where it
// stands once the ribbon has moved to the track), whose map, loaded an
// object a frame behind the clouds, is on top by frame 372, its
// challengers' panels following their vehicles; a drag from frame 373 brings
// the fourth challenger's panel (the profile unlocks every challenger) into
// the window, its race button resting at (423, 316) by frame 454; the button
// is tapped at 455 and the popup's start at 488, and the race's display
// stands by frame 576.
const std::string kTrackScript = kToTrackOneScript + kFourthChallengersRaceScript + "wait 90\n";
constexpr int kChallenger = 3;
constexpr int kUnlockedChallengers = 4;
// The tapped point, and the race button's centre from its panel's corner in
// the design space: (60, 92) on the movie's 800 x 480 stage.
constexpr int kTapX = 423;
constexpr int kTapY = 316;
constexpr int kRaceButtonX = 60 * 1136 / 800;
constexpr int kRaceButtonY = 92 * 640 / 480;

// Where the run last said the panel stood, in window pixels; false when it
// never did.
bool LastPanelPoint(const std::string& output, int panel, int& x, int& y)
{
    const std::string prefix = "GS_TrackTycoon panel " + std::to_string(panel) + " at ";
    bool found = false;
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
        found = std::sscanf(output.c_str() + at + prefix.size(), "%d %d", &x, &y) == 2;
    }
    return found;
}

// On track 1 the town's race button is away and an unlocked challenger's
// panel stands by its vehicle; the panel's race button opens the start-race
// popup against that challenger, whose start runs the rival race on the
// track's circuit (through its two crossings): its display over the road,
// and the map's buttons no longer over it.
TEST(TrackChallengeProgramTest, AChallengersPanelOnTrackOneStartsARivalRaceOnItsLoop)
{
    const GameProgram game(Tools(), "track_challenge", 568, 320);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("macro.txt", kTrackScript)) << game.LastError();
    // The new player's profile then unlocks every challenger.
    MakeProfile(game, [](Json::Value& profile) { profile["word_2"] = kUnlockedChallengers; });
    ASSERT_FALSE(HasFailure());

    const zktest::CommandOutcome outcome =
        game.Run(GameRun(597).Macro("macro.txt").CaptureAt(452, "track").CaptureAt(587, "race"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("GS_WorldMap loaded map_track_1"), std::string::npos) << outcome.output;
    // The tap went where the panel's button stood, as the game says.
    int x = 0;
    int y = 0;
    ASSERT_TRUE(LastPanelPoint(outcome.output, kChallenger, x, y)) << outcome.output;
    // In window pixels, the design space's points scaled to the window.
    const int width = static_cast<int>(game.Width());
    const int height = static_cast<int>(game.Height());
    EXPECT_NEAR(x + kRaceButtonX * width / 1136, kTapX * width / 1136, 2);
    EXPECT_NEAR(y + kRaceButtonY * height / 640, kTapY * height / 640, 2);
    EXPECT_NE(outcome.output.find("FlashManager::EnableMovieInput grandprix.swf\n"), std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("waypoints, "), std::string::npos) << outcome.output;
    Capture track;
    Capture race;
    ASSERT_TRUE(game.ReadCapture("track", track)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("race", race)) << game.LastError();
    const Box nitro = game.FromDesign(kNitro);
    EXPECT_GT(zktest::Matching(race, nitro, kNitroBlue, kTolerance), nitro.Area() * 9 / 10) << "no race display";
    EXPECT_LT(zktest::Matching(track, nitro, kNitroBlue, kTolerance), nitro.Area() / 10);
    const Box panel = Panel(game);
    EXPECT_GT(zktest::Changed(track, race, panel, kTolerance), panel.Area() / 2) << "the race looks like the map";
    // The camera sees the road round the car: nothing of the map stands
    // between them at the start.
    EXPECT_GT(zktest::Matching(race, panel, kRoadGrey, kTolerance), panel.Area() / 10) << "no road in the race's view";
}

constexpr const char* kRefuelScript =
    "# the town's race button, the popup's start without fuel, the panel's purchase\n"
    "wait 192\n"
    "tap tycoon.swf race_container.btn_race\n"
    "wait 30\n"
    "tap grandprix.swf mc_raceinfo.btn_action\n"
    "wait 30\n"
    "tap IAP.swf mc_MoreFuel.btn_buynow\n"
    "wait 40\n";

// A new player's profile with an empty tank and `cash` starts a rival race
// from the town: the start opens the refuel panel; its purchase costs 5 cash
// and fills the tank, and with less cash it opens the store instead.
// No picture is read: the runs take a small window, and both cases start
// from one new player's profile.
TEST(StartRaceProgramTest, WithoutFuelTheStartOpensTheRefuelPanelWhosePurchaseNeedsFiveCash)
{
    struct Case {
        int cash;
        // The state whose arrival on top the run reports.
        int watched;
        int cashAfter;
        bool refilled;
    };
    const GameProgram game(Tools(), "refuel", 284, 160);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("macro.txt", kRefuelScript)) << game.LastError();
    const zktest::CommandOutcome first = game.Run(GameRun(60));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    for (const Case& c : {Case{5, kNotEnoughType, 0, true}, Case{4, kStoreType, 4, false}}) {
        SCOPED_TRACE(c.cash);
        // The new player's tank is emptied and its cash set through the
        // content tool.
        const std::string home = "home_" + std::to_string(c.cash);
        ASSERT_TRUE(game.CopyHome("home", home)) << game.LastError();
        Json::Value profile;
        ASSERT_TRUE(ReadSave(game, "udsf.csv", "", profile, home)) << game.LastError();
        ASSERT_GT(profile["fuel"].asInt(), 0);
        profile["fuel"] = 0;
        profile["cash"] = c.cash;
        ASSERT_TRUE(game.WriteSave("udsf.csv", "profile", profile.toStyledString(), home)) << game.LastError();

        // The watched state's arrival is reported; without a capture the run
        // goes on to its last frame.
        const zktest::CommandOutcome outcome = game.Run(
            GameRun(302).Macro("macro.txt").Arguments("-capture-state " + std::to_string(c.watched)).Home(home));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("FlashManager::EnableMovieInput IAP.swf\n"), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.output.find("Application: state " + std::to_string(c.watched) + " on top"), std::string::npos)
            << outcome.output;
        // No race ran: the start waits for fuel.
        EXPECT_EQ(outcome.output.find("Application: state " + std::to_string(kRivalRaceType) + " on top"),
                  std::string::npos);
        ASSERT_TRUE(ReadSave(game, "udsf.csv", "", profile, home)) << game.LastError();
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
