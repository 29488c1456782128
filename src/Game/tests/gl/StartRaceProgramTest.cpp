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

// The state types the runs report.
constexpr int kRivalRaceType = 4;
constexpr int kNotEnoughType = 24;
constexpr int kStoreType = 14;

struct Box {
    uint32_t left, top, right, bottom;
};
// The middle of the window, where the rival panel stands.
constexpr Box kPanel{kWindowWidth / 4, kWindowHeight / 4, kWindowWidth * 3 / 4, kWindowHeight * 3 / 4};
// The race display's nitro button above its label, bottom left, in the kit's
// blue.
constexpr Box kNitro{24, 462, 104, 480};
constexpr uint8_t kNitroBlue[3] = {0, 120, 255};
// The model kit's flat colour of the straight track pieces.
constexpr uint8_t kRoadGrey[3] = {64, 64, 71};

int Area(const Box& box)
{
    return static_cast<int>((box.right - box.left) * (box.bottom - box.top));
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

// A folder with the sample data, the kit's layout index and the macro of
// `script` written into the data as "macro.txt"; `Run` starts the game on it
// with the profile under "home".
class ProgramRun {
public:
    explicit ProgramRun(const char* script) : m_folder("start_race") { m_ready = Prepare(script); }

    bool IsReady() const { return m_ready; }
    const zktest::TempFolder& Folder() const { return m_folder; }

    // The game for `frames` frames after loading with further arguments.
    zktest::CommandOutcome Run(int frames, const std::string& arguments) const
    {
        return zktest::RunCommand(
            "cd '" + (m_folder / "data") + "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + Size() +
            " XDG_DATA_HOME='" + (m_folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " +
            std::to_string(kFrameMs) + " -frames " + std::to_string(frames) + " " + arguments + " 2>&1");
    }

    // The profile the game saved, through the content tool's decoder.
    bool ReadProfile(Json::Value& profile) const
    {
        const zktest::CommandOutcome dumped =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + (m_folder / "home/zkgame/udsf.csv") +
                               "' > '" + (m_folder / "profile.json") + "'");
        return dumped.exitCode == 0 && moviedescription::ReadJson(m_folder / "profile.json", profile);
    }
    bool WriteProfile(const Json::Value& profile) const
    {
        m_folder.Write("edited.json", profile.toStyledString());
        return zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' save profile '" + (m_folder / "edited.json") +
                                  "' '" + (m_folder / "home/zkgame/udsf.csv") + "' 2>&1")
                   .exitCode == 0;
    }

private:
    static std::string Size() { return std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight); }

    bool Prepare(const char* script) const
    {
        if (m_folder.Path().empty()) {
            return false;
        }
        zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (m_folder / "data") + "' 2>&1");
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        m_folder.MakeDir("index");
        const zktest::CommandOutcome index =
            zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                               (m_folder / "index") + "' 2>&1");
        EXPECT_EQ(index.exitCode, 0) << index.output;
        m_folder.Write("script.txt", script);
        const zktest::CommandOutcome macro =
            zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (m_folder / "index") + "' " + Size() +
                               " '" + (m_folder / "script.txt") + "' '" + (m_folder / "data/macro.txt") + "' 2>&1");
        EXPECT_EQ(macro.exitCode, 0) << macro.output;
        return outcome.exitCode == 0 && index.exitCode == 0 && macro.exitCode == 0;
    }

    zktest::TempFolder m_folder;
    bool m_ready = false;
};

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

TEST(StartRaceProgramTest, TheTownsRaceButtonOpensThePopupWhoseStartPushesTheRivalRace)
{
    const ProgramRun run(kTownScript);
    ASSERT_TRUE(run.IsReady());
    struct Shot {
        const char* name;
        int frame;
        Capture capture;
    };
    Shot shots[] = {{"town", 192, {}}, {"popup", 220, {}}};
    std::string arguments = "-startDataMacro macro.txt -capture-state " + std::to_string(kRivalRaceType);
    for (const Shot& shot : shots) {
        arguments += " -capture-at " + std::to_string(shot.frame) + " '" +
                     (run.Folder() / (std::string(shot.name) + ".ppm")) + "'";
    }
    const zktest::CommandOutcome outcome = run.Run(322, arguments);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (Shot& shot : shots) {
        ASSERT_TRUE(shot.capture.Read(run.Folder().Read(std::string(shot.name) + ".ppm"))) << shot.name;
        ASSERT_EQ(shot.capture.width, kWindowWidth);
        ASSERT_EQ(shot.capture.height, kWindowHeight);
    }
    // The popup's panel covers the middle of the town.
    EXPECT_GT(Changed(shots[0].capture, shots[1].capture, kPanel), Area(kPanel) / 2) << "no panel over the town";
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
constexpr const char* kTrackScript =
    "# the world map, track 1, a drag towards the challengers, the fourth's\n"
    "# race button, then the popup's start\n"
    "wait 192\n"
    "tap tycoon.swf world_container.btn_world\n"
    "wait 25\n"
    "tap worldmap.swf mc_worldmap.anim.btn_track1\n"
    "wait 5\n"
    "drag 659 169 659 169 1\n"
    "wait 150\n"
    "drag 900 550 400 255 10\n"
    "wait 60\n"
    "drag 423 316 423 316 1\n"
    "wait 30\n"
    "tap grandprix.swf mc_raceinfo.btn_action\n"
    "wait 90\n";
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
    const ProgramRun run(kTrackScript);
    ASSERT_TRUE(run.IsReady());
    // A first start makes the new player's profile, which then unlocks
    // every challenger.
    zktest::CommandOutcome outcome = run.Run(60, "");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Json::Value profile;
    ASSERT_TRUE(run.ReadProfile(profile));
    profile["word_2"] = kUnlockedChallengers;
    ASSERT_TRUE(run.WriteProfile(profile));

    outcome = run.Run(597, "-startDataMacro macro.txt -capture-at 452 '" + (run.Folder() / "track.ppm") +
                               "' -capture-at 587 '" + (run.Folder() / "race.ppm") + "'");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("GS_WorldMap loaded map_track_1"), std::string::npos) << outcome.output;
    // The tap went where the panel's button stood, as the game says.
    int x = 0;
    int y = 0;
    ASSERT_TRUE(LastPanelPoint(outcome.output, kChallenger, x, y)) << outcome.output;
    EXPECT_NEAR(x + kRaceButtonX, kTapX, 2);
    EXPECT_NEAR(y + kRaceButtonY, kTapY, 2);
    EXPECT_NE(outcome.output.find("FlashManager::EnableMovieInput grandprix.swf\n"), std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("waypoints, "), std::string::npos) << outcome.output;
    Capture track;
    Capture race;
    ASSERT_TRUE(track.Read(run.Folder().Read("track.ppm")));
    ASSERT_TRUE(race.Read(run.Folder().Read("race.ppm")));
    EXPECT_GT(Matching(race, kNitro, kNitroBlue), Area(kNitro) * 9 / 10) << "no race display";
    EXPECT_LT(Matching(track, kNitro, kNitroBlue), Area(kNitro) / 10);
    EXPECT_GT(Changed(track, race, kPanel), Area(kPanel) / 2) << "the race looks like the map";
    // The camera sees the road round the car: nothing of the map stands
    // between them at the start.
    EXPECT_GT(Matching(race, kPanel, kRoadGrey), Area(kPanel) / 10) << "no road in the race's view";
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
        const ProgramRun run(kRefuelScript);
        ASSERT_TRUE(run.IsReady());
        // A first start makes the new player's profile; its tank is then
        // emptied and its cash set through the content tool.
        zktest::CommandOutcome outcome = run.Run(60, "");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        Json::Value profile;
        ASSERT_TRUE(run.ReadProfile(profile));
        ASSERT_GT(profile["fuel"].asInt(), 0);
        profile["fuel"] = 0;
        profile["cash"] = c.cash;
        ASSERT_TRUE(run.WriteProfile(profile));

        // The watched state's arrival is reported; without a capture the run
        // goes on to its last frame.
        outcome = run.Run(302, "-startDataMacro macro.txt -capture-state " + std::to_string(c.watched));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("FlashManager::EnableMovieInput IAP.swf\n"), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.output.find("Application: state " + std::to_string(c.watched) + " on top"), std::string::npos)
            << outcome.output;
        // No race ran: the start waits for fuel.
        EXPECT_EQ(outcome.output.find("Application: state " + std::to_string(kRivalRaceType) + " on top"),
                  std::string::npos);
        ASSERT_TRUE(run.ReadProfile(profile));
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
