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
#include <utility>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace pausemenuprogramtest {

using namespace gameprogramtest;

// Half the design size: the checks read shares of boxes, which the window
// scales.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr int kTolerance = 8;

// Each line's events start on the frame after the previous line's last;
// a tap takes two frames, a drag its moves and two more. Track 1's map,
// loaded an object a frame behind the clouds, is up by 378; a drag then
// brings its fourth challenger's panel (the profile unlocks every
// challenger) into the window, where its race button rests at (423, 316) by
// frame 454 and is tapped at 455; the rival race starts at 485 and its
// countdown is over well before 701; the pause button is pressed at 721, 795
// and 859, the menu's resume at 763, its replay at 827 and its quit at 891.
const std::string kScript = kToTrackOneScript + kFourthChallengersRaceScript +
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

// The race display's nitro button above its label, bottom left, in the
// kit's blue (boxes in the design size's pixels).
constexpr Box kNitro{24, 462, 104, 480};
constexpr Rgb kNitroBlue{0, 120, 255};
// A strip along the left of the menu's panel (stage 250-550 across,
// 70-400 down), clear of its texts and buttons, in its dark blue over the
// race.
constexpr Box kMenu{364, 102, 380, 524};
constexpr Rgb kMenuBlue{40, 45, 70};
// The game's frame-rate overlay, right of the middle, which counts on
// whatever state is up; it keeps its size in window pixels.
constexpr Box kRateOverlay{kWindowWidth - 120, kWindowHeight / 2 - 30, kWindowWidth - 70, kWindowHeight / 2};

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
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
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

TEST(PauseMenuProgramTest, ThePauseButtonOpensTheMenuWhoseButtonsResumeReplayAndQuit)
{
    const GameProgram game(Tools(), "pause_menu", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("pause_macro.txt", kScript)) << game.LastError();

    // A first start makes the new player's profile, which then unlocks every
    // challenger of the track.
    zktest::CommandOutcome outcome = game.Run(GameRun(60).Window(284, 160));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Json::Value profile;
    ASSERT_TRUE(ReadProfile(game, profile)) << game.LastError();
    profile["word_2"] = kUnlockedChallengers;
    ASSERT_TRUE(WriteProfile(game, profile)) << game.LastError();

    // The menu's arrival is reported; without a capture of that state the
    // run goes on to its last frame.
    outcome = game.Run(GameRun(kLast)
                           .Macro("pause_macro.txt")
                           .CaptureAt(kRunning, "running")
                           .CaptureAt(kStillRunning, "still_running")
                           .CaptureAt(kPaused, "paused")
                           .CaptureAt(kStillPaused, "still")
                           .CaptureAt(kResumed, "resumed")
                           .CaptureAt(kReplayed, "replayed")
                           .CaptureAt(kLeft, "left")
                           .Arguments("-capture-state " + std::to_string(kPauseType)));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture running;
    Capture stillRunning;
    Capture paused;
    Capture stillPaused;
    Capture resumed;
    Capture replayed;
    Capture left;
    for (auto [name, capture] :
         {std::pair{"running", &running}, std::pair{"still_running", &stillRunning}, std::pair{"paused", &paused},
          std::pair{"still", &stillPaused}, std::pair{"resumed", &resumed}, std::pair{"replayed", &replayed},
          std::pair{"left", &left}}) {
        ASSERT_TRUE(game.ReadCapture(name, *capture)) << game.LastError();
    }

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
    const Box nitroBox = game.FromDesign(kNitro);
    const Box menuBox = game.FromDesign(kMenu);
    const int nitro = nitroBox.Area();
    const int menu = menuBox.Area();
    EXPECT_GT(Changed(running, stillRunning), 0) << "the race stood still before the pause";
    EXPECT_GT(zktest::Matching(paused, menuBox, kMenuBlue, 24), menu * 9 / 10) << "no menu";
    EXPECT_EQ(Changed(paused, stillPaused), 0) << "the race moved under the menu";
    // Resumed and replayed: the race again, without the menu.
    for (const Capture* race : {&resumed, &replayed}) {
        // The strip no longer shows the menu's panel (the road under it may be
        // as dark).
        EXPECT_LT(Alike(paused, *race, menuBox), menu / 4) << "the menu is still up";
        EXPECT_GT(zktest::Matching(*race, nitroBox, kNitroBlue, kTolerance), nitro * 9 / 10) << "no race display";
    }
    // Quit: the race and its display gone.
    EXPECT_LT(zktest::Matching(left, nitroBox, kNitroBlue, kTolerance), nitro / 10);
    EXPECT_LT(Alike(paused, left, menuBox), menu / 4);
}

}  // namespace pausemenuprogramtest

#endif
