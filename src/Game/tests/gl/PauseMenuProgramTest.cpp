// The race's pause menu as a player uses it: the game program on the sample
// data starts a rival race on track 1's map (reached through the world map)
// from a challenger's panel, taps the race display's pause button and then
// each of the menu's buttons in turn: resume goes back to the race, replay
// runs it again, quit leaves it. While the menu is up the race is drawn
// under it and stands still.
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

namespace pausemenuprogramtest {

using gameprogramtest::Capture;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
constexpr int kTolerance = 8;

// Each line's events start on the frame after the previous line's last;
// a tap takes two frames, a drag its moves and two more. Track 1's map,
// loaded an object a frame behind the clouds, is up by 378; a drag then
// brings its fourth challenger's panel (the profile unlocks every
// challenger) into the window, where its race button rests at (423, 316) by
// frame 454 and is tapped at 455; the rival race starts at 485 and its
// countdown is over well before 701; the pause button is pressed at 721, 795
// and 859, the menu's resume at 763, its replay at 827 and its quit at 891.
constexpr const char* kScript =
    "# into a rival race on track 1\n"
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
    "wait 235\n"
    "# pause, then resume\n"
    "tap free_ride.swf pause_container.btn_back\n"
    "wait 40\n"
    "tap dialog_bubble.swf mc_pause.anim.btn_resume\n"
    "wait 30\n"
    "# pause, then replay\n"
    "tap free_ride.swf pause_container.btn_back\n"
    "wait 30\n"
    "tap dialog_bubble.swf mc_pause.anim.btn_replay\n"
    "wait 30\n"
    "# pause, then quit\n"
    "tap free_ride.swf pause_container.btn_back\n"
    "wait 30\n"
    "tap dialog_bubble.swf mc_pause.anim.btn_quit\n"
    "wait 60\n";

// Two frames of the running race and two of the first pause, as far apart;
// the race after the resume and after the replay; the screen after the
// quit.
constexpr int kRunning = 701;
constexpr int kStillRunning = 720;
constexpr int kPaused = 741;
constexpr int kStillPaused = 760;
constexpr int kResumed = 791;
constexpr int kReplayed = 856;
constexpr int kLeft = 946;
constexpr int kLast = 952;
// The track's challengers: the profile unlocks all four.
constexpr int kUnlockedChallengers = 4;

// The pause menu's state type.
constexpr int kPauseType = 18;

struct Box {
    uint32_t left, top, right, bottom;
};
// The race display's nitro button above its label, bottom left, in the
// kit's blue.
constexpr Box kNitro{24, 462, 104, 480};
constexpr uint8_t kNitroBlue[3] = {0, 120, 255};
// A strip along the left of the menu's panel (stage 250-550 across,
// 70-400 down), clear of its texts and buttons, in its dark blue over the
// race.
constexpr Box kMenu{364, 102, 380, 524};
constexpr uint8_t kMenuBlue[3] = {40, 45, 70};
// The game's frame-rate overlay, right of the middle, which counts on
// whatever state is up.
constexpr Box kRateOverlay{kWindowWidth - 120, kWindowHeight / 2 - 30, kWindowWidth - 70, kWindowHeight / 2};

int Matching(const Capture& capture, const Box& box, const uint8_t* colour, int tolerance)
{
    int matching = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            matching += (std::abs(p[0] - colour[0]) <= tolerance && std::abs(p[1] - colour[1]) <= tolerance &&
                         std::abs(p[2] - colour[2]) <= tolerance)
                            ? 1
                            : 0;
        }
    }
    return matching;
}

// The pixels of the window that differ between two captures, the frame-rate
// overlay aside.
int Changed(const Capture& a, const Capture& b)
{
    int changed = 0;
    for (uint32_t y = 0; y < kWindowHeight; ++y) {
        for (uint32_t x = 0; x < kWindowWidth; ++x) {
            if (x >= kRateOverlay.left && x < kRateOverlay.right && y >= kRateOverlay.top &&
                y < kRateOverlay.bottom + 2) {
                continue;
            }
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            changed += (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ? 1 : 0;
        }
    }
    return changed;
}

// The pixels of the box that two captures show alike.
int Alike(const Capture& a, const Capture& b, const Box& box)
{
    int alike = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            alike += (std::abs(p[0] - q[0]) <= kTolerance && std::abs(p[1] - q[1]) <= kTolerance &&
                      std::abs(p[2] - q[2]) <= kTolerance)
                         ? 1
                         : 0;
        }
    }
    return alike;
}

int Area(const Box& box)
{
    return static_cast<int>((box.right - box.left) * (box.bottom - box.top));
}

size_t Occurrences(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++count;
    }
    return count;
}

TEST(PauseMenuProgramTest, ThePauseButtonOpensTheMenuWhoseButtonsResumeReplayAndQuit)
{
    zktest::TempFolder folder{"pause_menu"};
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
                                 (folder / "script.txt") + "' '" + (folder / "data/pause_macro.txt") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

    // A first start makes the new player's profile, which then unlocks every
    // challenger of the track.
    outcome = zktest::RunCommand("cd '" + (folder / "data") +
                                 "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + size + " XDG_DATA_HOME='" +
                                 (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " +
                                 std::to_string(kFrameMs) + " -frames 60 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    outcome = zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + (folder / "home/zkgame/udsf.csv") +
                                 "' > '" + (folder / "profile.json") + "'");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Json::Value profile;
    ASSERT_TRUE(moviedescription::ReadJson(folder / "profile.json", profile));
    profile["word_2"] = kUnlockedChallengers;
    folder.Write("edited.json", profile.toStyledString());
    outcome = zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' save profile '" + (folder / "edited.json") +
                                 "' '" + (folder / "home/zkgame/udsf.csv") + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

    struct Shot {
        const char* name;
        int frame;
        Capture capture;
    };
    Shot shots[] = {{"running", kRunning, {}}, {"still_running", kStillRunning, {}},
                    {"paused", kPaused, {}},   {"still", kStillPaused, {}},
                    {"resumed", kResumed, {}}, {"replayed", kReplayed, {}},
                    {"left", kLeft, {}}};
    // The menu's arrival is reported; without a capture of that state the
    // run goes on to its last frame.
    std::string command = "cd '" + (folder / "data") +
                          "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + size + " XDG_DATA_HOME='" +
                          (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
                          " -frames " + std::to_string(kLast) + " -startDataMacro pause_macro.txt -capture-state " +
                          std::to_string(kPauseType);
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
    const Capture& running = shots[0].capture;
    const Capture& stillRunning = shots[1].capture;
    const Capture& paused = shots[2].capture;
    const Capture& stillPaused = shots[3].capture;
    const Capture& resumed = shots[4].capture;
    const Capture& replayed = shots[5].capture;
    const Capture& left = shots[6].capture;

    EXPECT_NE(outcome.output.find("Application: state " + std::to_string(kPauseType) + " on top"), std::string::npos)
        << outcome.output;
    // Each trace line comes on both of the program's streams.
    const size_t once = Occurrences(outcome.output, "GS_Pause resume\n");
    EXPECT_GT(once, 0u) << outcome.output;
    EXPECT_EQ(Occurrences(outcome.output, "GS_RaceState::OnPauseTapped\n"), 3 * once);
    EXPECT_EQ(Occurrences(outcome.output, "GS_Pause replay\n"), once);
    EXPECT_EQ(Occurrences(outcome.output, "GS_Pause quit\n"), once);
    EXPECT_LT(outcome.output.find("GS_Pause resume\n"), outcome.output.find("GS_Pause replay\n"));
    EXPECT_LT(outcome.output.find("GS_Pause replay\n"), outcome.output.find("GS_Pause quit\n"));

    // The running race changes from frame to frame; under the menu, as far
    // apart, it does not.
    const int nitro = Area(kNitro);
    const int menu = Area(kMenu);
    EXPECT_GT(Changed(running, stillRunning), 0) << "the race stood still before the pause";
    EXPECT_GT(Matching(paused, kMenu, kMenuBlue, 24), menu * 9 / 10) << "no menu";
    EXPECT_EQ(Changed(paused, stillPaused), 0) << "the race moved under the menu";
    // Resumed and replayed: the race again, without the menu.
    for (const Capture* race : {&resumed, &replayed}) {
        // The strip no longer shows the menu's panel (the road under it may be
        // as dark).
        EXPECT_LT(Alike(paused, *race, kMenu), menu / 4) << "the menu is still up";
        EXPECT_GT(Matching(*race, kNitro, kNitroBlue, kTolerance), nitro * 9 / 10) << "no race display";
    }
    // Quit: the race and its display gone.
    EXPECT_LT(Matching(left, kNitro, kNitroBlue, kTolerance), nitro / 10);
    EXPECT_LT(Alike(paused, left, kMenu), menu / 4);
}

}  // namespace pausemenuprogramtest

#endif
