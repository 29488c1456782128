/*
 * Drives the tutorial one frame at a time from a constant table: RunStep() looks up the row of the
 * manager's current step, runs the sub-step its counter points at, and answers whether the scene
 * is held. Two things move that counter, m_subStep: the sub-step's own condition (a tap, a still
 * camera, a passed wait) and NextSubStep() calls from outside the script. An action may also set
 * another step, whose row then starts on the next frame. A Frame hands the manager, the stage, the
 * frame time and the touch state to the actions, which capture nothing and so keep no state of
 * their own.
 */
#include <cstdint>
#include <iterator>

#include "Game/Game.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Game/Tutorial/TutorialStage.h"
#include "tessel/video/IVideoDriver.h"

// The tutorial's step script: every step the tutorial runs as a row of
// sub-steps, each a small action and what moves it on. Whatever a step shows
// or does goes through the TutorialStage; the script itself only keeps the
// manager's counters, timers and camera targets.

namespace tutorialscript {

using tessel::core::vector3df;

// The stage takes a movie name and a clip path as a pair, so each path below has to go with the
// movie that holds it.
constexpr const char* kHints = TutorialManager::kMovie;
constexpr const char* kTown = "tycoon.swf";
constexpr const char* kGarage = "garage.swf";
constexpr const char* kRaces = "grandprix.swf";
constexpr const char* kShop = "tycoon_shop.swf";
constexpr const char* kPopups = "tycoon_popups.swf";

constexpr const char* kLayer = TutorialManager::kLayerClip;
constexpr const char* kMainButton = "main_container.btn_main";
constexpr const char* kRaceButton = "race_container.btn_race";
constexpr const char* kRaceGo = "mc_raceinfo.btn_action";
constexpr const char* kRaceCancel = "mc_raceinfo.btn_cancel";
constexpr const char* kShopBack = "shop_dash.anim.info.btn_back";
constexpr const char* kShopItem = "shop_dash.anim.list.item_0";
constexpr const char* kShopBuy = "shop_dash.anim.info.btn_buy";
constexpr const char* kUnlockYes = "unlock.anim.btn_yes";
constexpr const char* kQuestIcon = "mc_quest_icons.btn_quest1";
constexpr const char* kQuestGoto = "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_goto";

// Camera targets kept by the manager, one per camera lesson.
constexpr int32_t kRoadTarget = 0;
// Step 35 stores this target and step 39 pans back to it after the shop has been open, so the two
// steps have to use the same slot.
constexpr int32_t kBuildingTarget = 1;
constexpr int32_t kExpansionTarget = 2;
// 3 is the last valid slot: the manager keeps kCameraTargetCount (4) targets and CameraTo()
// indexes them without a check.
constexpr int32_t kRouteTarget = 3;

// The hand is drawn a little below the middle so that its tip, not its
// wrist, marks the spot.
constexpr int32_t kCentreDrop = 12;

// One frame of the script: the manager, where its asks go, and the frame.
struct Frame {
    // Both references are borrowed for one RunStep() call; the Frame lives on that call's stack,
    // so nothing may hold on to it.
    TutorialManager& m;
    TutorialStage& s;
    int64_t dt;
    bool touching;
    // A sub-step found its screen leaving and stopped half way.
    bool stopped = false;

    // Milliseconds to add: a frame longer than 32 bits of them keeps its
    // low bits only.
    int32_t Milliseconds() const { return static_cast<int32_t>(static_cast<uint32_t>(dt)); }

    // The wait that steps share: true once past `ms`.
    bool Wait(int32_t ms)
    {
        // A new step does not clear this total, so waits in different steps add up: if step 4 left
        // it at 1008, the 2000 ms wait of step 41 would have 992 ms to go. The sum is made
        // unsigned because signed overflow would be undefined, while this wraps.
        m.m_waitTime = static_cast<int32_t>(static_cast<uint32_t>(m.m_waitTime) + static_cast<uint32_t>(dt));
        return m.m_waitTime > ms;
    }
    // Holds until Timer() has added something, so a step has to ask this before it calls Timer().
    // After a frame of 0 ms it is still true, and the first-frame actions run again.
    bool FirstFrame() const { return m.m_stepTimer == 0; }
    // The step's own timer: true once past `ms`.
    bool Timer(int32_t ms)
    {
        // SetStep() puts this timer back to 0, so unlike the shared wait it measures the current
        // step alone.
        m.m_stepTimer = static_cast<int32_t>(static_cast<uint32_t>(m.m_stepTimer) + static_cast<uint32_t>(dt));
        return m.m_stepTimer > ms;
    }

    // Stops the sub-step when the screen is leaving; the step then answers
    // its result.
    bool Leaving()
    {
        // The flag outlives the action: RunSubStep() then keeps the sub-step where it is and
        // RunStep() skips the row's `after`. Actions that ask the stage's IsLeaving() directly do
        // not set it and still move on.
        stopped = s.IsLeaving();
        return stopped;
    }

    // Takes effect at once in the manager, but the new step's row is not looked up until the next
    // frame.
    void Set(int32_t step) { m.SetStep(step); }
    // A step whose first sub-step belongs only to a restored tutorial.
    void Enter(int32_t step)
    {
        // SetStep() resets the sub-step to 0, so the extra step forward has to come after it.
        // Enter(4) lands on sub-step 1, the press, past the one-second wait; Enter(36) lands on an
        // empty slot, because step 35 has already put up the same bubble.
        m.SetStep(step);
        m.NextSubStep();
    }

    // The pointing hand is a child clip of this layer, so hiding the layer takes the hand away
    // too, and a hand placed while it is hidden shows only after Show().
    void Show() { s.SetHintVisible(kLayer, true); }
    void Hide() { s.SetHintVisible(kLayer, false); }
    // The hint layer and the portrait vehicle go.
    void Close()
    {
        Hide();
        s.HideDialogVehicle();
    }
    void Bubble(const char* key, int32_t portrait, int32_t slot) { s.ShowDialog(key, portrait, slot); }
    // Slot -1 closes the bubbles but leaves the layer as it is, which lets a step drop its text
    // and still show the hand.
    void CloseBubbles(const char* key, int32_t portrait) { s.ShowDialog(key, portrait, -1); }

    void ComputeCentre()
    {
        Game* game = Game::GetInstance();
        tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
        // Without a driver the centre keeps its old value; if that is still (0, 0), the next
        // Centre() call measures again.
        if (driver == nullptr) {
            return;
        }
        const tessel::core::vector2di screen = driver->getScreenSize();
        m.m_pointerCentreX = screen.X / 2;
        // A 1024 by 768 screen gives (512, 396). The added drop also keeps y above 0 for a
        // measured screen, so (0, 0) can stand for "not measured yet" in Centre().
        m.m_pointerCentreY = screen.Y / 2 + kCentreDrop;
    }
    // A tutorial restored past the step that measures the screen has no
    // centre yet.
    void Centre(int32_t frame)
    {
        if (m.m_pointerCentreX == 0 && m.m_pointerCentreY == 0) {
            ComputeCentre();
        }
        s.PointAtCentre(frame);
    }

    // Code 1 goes out with 0, any other code with the current expansion index, so the index has to
    // be set before such a filter is asked for.
    void Filter(int32_t code) { s.SetInputFilter(code, code == 1 ? 0 : m.m_expansionIndex); }
    void FilterAt(int32_t code, float x, float z) { s.SetInputFilterAt(code, vector3df(x, 0.0f, z)); }
    void CameraTo(int32_t target, float x, float z)
    {
        // The target is kept as well as sent, so that a later step can read it back through
        // GetCameraTarget().
        m.m_cameraTargets[target] = vector3df(x, 0.0f, z);
        s.CameraTo(m.m_cameraTargets[target]);
    }
    void LockTownButtons()
    {
        s.SetEnabled(kTown, kMainButton, false);
        s.SetEnabled(kTown, kRaceButton, false);
    }

    // ---- Steps whose actions are more than a line or two ----

    void ExpansionLesson()
    {
        // Set before the position is asked for and before step 50 calls Filter(3), since both use
        // it.
        m.m_expansionIndex = 1;
        vector3df position;
        // When the stage knows no position, the stored target and the camera both stay as they
        // were.
        if (s.GetExpansionPosition(m.m_expansionIndex, position)) {
            m.m_cameraTargets[kExpansionTarget] = position;
            s.CameraTo(position);
        }
    }
    // The camera follows the paving vehicle while the expansion is built.
    void FollowPaving()
    {
        vector3df position;
        // Asked anew each frame, so the camera keeps up with a moving vehicle; without a vehicle
        // it is left alone.
        if (s.GetRememberedPavingVehicle(position)) {
            s.CameraTo(position);
        }
    }
};

using Action = void (*)(Frame&);

// What moves a sub-step on.
enum class On : uint8_t {
    // Nothing: the action (if any) runs every frame; others move the step.
    kEvery,
    // The action runs once, then the next sub-step (unless it set a step).
    kDo,
    // As kDo, and the next sub-step runs in the same frame.
    kDoThen,
    // A frame without touch: the first half of a tap.
    kReleased,
    // A frame with touch runs the action: the second half of a tap.
    kPressed,
    // The town camera has stopped.
    kCameraStill,
    // The shared wait has passed `ms`.
    kWait,
};

// A default Sub is an Every with no action. The slots a row leaves empty are therefore resting
// places: the step stays there until something outside counts an event or sets a step.
struct Sub {
    On on = On::kEvery;
    Action act = nullptr;
    int32_t ms = 0;
};

constexpr Sub Every(Action act = nullptr)
{
    return {On::kEvery, act, 0};
}
constexpr Sub Do(Action act = nullptr)
{
    return {On::kDo, act, 0};
}
constexpr Sub DoThen(Action act)
{
    return {On::kDoThen, act, 0};
}
constexpr Sub Released()
{
    return {On::kReleased, nullptr, 0};
}
// The action is required here: RunSubStep() calls it without the null check that the other kinds
// get.
constexpr Sub Pressed(Action act)
{
    return {On::kPressed, act, 0};
}
constexpr Sub CameraStill()
{
    return {On::kCameraStill, nullptr, 0};
}
constexpr Sub Wait(int32_t ms)
{
    return {On::kWait, nullptr, ms};
}

// Where the step checks that its screen is leaving: never, before any
// sub-step, or inside its sub-steps. A leaving screen gets the step's result.
enum class Guard : uint8_t { kNone, kEntry, kInside };

// What Update() answers, true meaning the scene is held. kTouched holds it while a finger is down,
// and kFirstSubStep only on a frame that began at sub-step 0.
enum class Result : uint8_t { kFalse, kTrue, kTouched, kFirstSubStep };

// The longest rows, steps 34 and 55, fill all six slots. A row with a seventh would not compile
// until this is raised.
constexpr int32_t kMaxSubSteps = 6;

struct Row {
    // Rows are found by this number, not by their place, so the table can follow the order of
    // play: step 40 leads to 19, for example.
    int32_t step;
    Guard guard;
    Result result;
    Sub subs[kMaxSubSteps];
    // Runs after every sub-step.
    Action after = nullptr;
};

using G = Guard;
using R = Result;

// clang-format off
const Row kSteps[] = {
    // ---- The first races ----
    {1, G::kNone, R::kTrue, {}},
    {2, G::kNone, R::kTrue, {}},
    {3, G::kNone, R::kTrue, {
        DoThen([](Frame& f) {
            // As a DoThen, this set-up is followed by the Released check in the same frame, so a
            // frame without touch already completes the first half of the tap.
            f.s.SetPlayerLevel(1);
            f.s.InstallPortraitDisplay();
            f.s.HideDialogVehicle();
            f.ComputeCentre();
            f.Show();
            f.Bubble("TUTORIAL.Intro_01.text", 1, 0);
            // Asks the stage directly instead of through Leaving(), so a leaving screen loses just
            // this one ask and the step still moves on.
            if (!f.s.IsLeaving()) f.s.StopBoostEffects();
        }),
        Released(),
        Pressed([](Frame& f) {
            f.CloseBubbles("TUTORIAL.Intro_01.text", 1);
            if (!f.s.IsLeaving()) f.s.StartRace();
            f.Enter(4);
        })}},
    {4, G::kNone, R::kTrue, {Wait(1000), Pressed([](Frame& f) { f.Close(); f.Set(5); })}},
    {5, G::kNone, R::kFalse, {}},
    {6, G::kNone, R::kTrue, {Released(), Pressed([](Frame& f) { f.Close(); f.Set(7); })}},
    {7, G::kNone, R::kFalse, {}},
    {8, G::kNone, R::kFalse, {}},
    {9, G::kNone, R::kFalse, {}},
    {10, G::kNone, R::kFalse, {}},
    {11, G::kNone, R::kFalse, {}},
    {12, G::kNone, R::kFalse, {}},
    {13, G::kNone, R::kFalse, {}},
    {14, G::kNone, R::kTrue, {
        Every(),
        Do([](Frame& f) {
            // Reached once an outside event has moved the counter off the empty Every before it;
            // clears the hints of the nitro lesson in one frame and goes on.
            f.Hide();
            if (!f.s.IsLeaving()) f.s.SetBoostGlowVisible(false);
            f.s.HidePointer();
            f.s.HideDialogVehicle();
            f.Set(15);
        })}},
    {15, G::kNone, R::kFalse, {}},
    // ---- The garage's way home ----
    {16, G::kNone, R::kTrue, {
        Do([](Frame& f) { if (!f.s.IsLeaving()) f.s.GarageEnableOnly("home_container.btn_home"); }),
        Do([](Frame& f) {
            f.Show();
            f.CloseBubbles("TUTORIAL.Intro_08.text", 1);
            f.s.PointAt(kGarage, "home_container.btn_home", 2);
        })}},
    {18, G::kNone, R::kFalse, {}},
    // ---- The first building ----
    {35, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.Filter(1);
            f.Hide();
            f.LockTownButtons();
            // The camera target is the filter point below times 300: 17.5 * 300 = 5250 and 25 *
            // 300 = 7500. Steps 19 and 55 keep the same ratio, so change both values together.
            f.CameraTo(kBuildingTarget, 5250.0f, 7500.0f);
        }),
        CameraStill(),
        Do([](Frame& f) {
            // The narrower filter waits for the camera to stop; until then Filter(1) from the
            // first sub-step is in force.
            f.FilterAt(2, 17.5f, 25.0f);
            f.Show();
            f.Centre(0);
            f.Bubble("TUTORIAL.Intro_09.text", 2, 3);
            f.Enter(36);
        })}},
    {36, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            // Repeats what the end of step 35 set up, for a tutorial that starts here; coming from
            // step 35, Enter(36) has skipped it.
            f.Filter(1);
            f.s.DeselectObject();
            f.Show();
            f.Centre(0);
            f.Bubble("TUTORIAL.Intro_09.text", 2, 3);
        })}},
    {37, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.s.SetEnabled(kShop, kShopBack, false);
            f.Show();
            f.CloseBubbles("TUTORIAL.Intro_09.text", 2);
            f.s.SetHudCounterVisible(TutorialStage::kCoins, true);
        }),
        Every([](Frame& f) { f.s.PointAt(kShop, kShopItem, 0); }),
        Do([](Frame& f) { f.Bubble("TUTORIAL.Intro_10.text", 2, 1); }),
        Every([](Frame& f) { f.s.PointAt(kShop, kShopBuy, 4); })}},
    {38, G::kNone, R::kTrue, {
        Every([](Frame& f) {
            // Has to come before Timer(), which makes the timer non-zero. With 16 ms frames the
            // step ends on the 126th frame: 125 * 16 is exactly 2000, which is not yet past the
            // limit.
            if (f.FirstFrame()) {
                f.s.HidePointer();
                f.Close();
                f.s.SetEnabled(kShop, kShopBack, true);
            }
            if (f.Timer(2000)) f.Set(39);
        })}},
    {39, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.Filter(1);
            f.s.CameraTo(f.m.GetCameraTarget(kBuildingTarget));
        }),
        CameraStill(),
        Do([](Frame& f) {
            f.s.RefreshCollectMarkers();
            f.Show();
            f.Centre(1);
            f.Bubble("TUTORIAL.Intro_11.text", 2, 3);
        }),
        Every([](Frame& f) {
            // Asked again on every frame until something outside moves the step on.
            f.FilterAt(2, 17.5f, 25.0f);
            f.s.RefreshCollectMarkers();
        })}},
    {40, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.Filter(1);
            f.Show();
            f.Bubble("TUTORIAL.Intro_12.text", 2, 3);
            f.s.HidePointer();
        }),
        Released(),
        Pressed([](Frame& f) { f.Hide(); f.Set(19); })}},
    // ---- The road ----
    {19, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            // The filter set by step 40 stays in force during this pan; the one for the road spot
            // follows when the camera is still.
            f.CameraTo(kRoadTarget, 6900.0f, 5550.0f);
            f.Centre(0);
            f.Bubble("TUTORIAL.Intro_13.text", 1, 3);
            f.Show();
        }),
        CameraStill(),
        Do([](Frame& f) { f.FilterAt(2, 23.0f, 18.5f); })}},
    {20, G::kEntry, R::kFalse, {
        Do([](Frame& f) {
            // Same layout as step 37: the empty Do further down spends one frame so that the hand
            // on the buy button sits at sub-step 3 in both.
            f.s.SetEnabled(kShop, kShopBack, false);
            f.Show();
            f.CloseBubbles("TUTORIAL.Intro_13.text", 1);
        }),
        Every([](Frame& f) { f.s.PointAt(kShop, kShopItem, 0); }),
        Do(),
        Every([](Frame& f) { f.s.PointAt(kShop, kShopBuy, 4); })}},
    {21, G::kNone, R::kTrue, {
        Every([](Frame& f) {
            if (f.FirstFrame()) f.Close();
            if (f.Timer(1500)) f.Set(22);
        })}},
    // ---- The race selection ----
    {22, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.Filter(1);
            f.Show();
            f.s.PointAt(kTown, kRaceButton, 4);
            f.s.SetEnabled(kTown, kRaceButton, true);
            f.Bubble("TUTORIAL.Intro_14.text", 1, 1);
        }),
        Every(),
        Do([](Frame& f) {
            // Runs after an outside event has ended the empty Every. The cancel button stays off
            // until step 34 or other code turns it on again.
            f.s.SetEnabled(kRaces, kRaceCancel, false);
            f.CloseBubbles("TUTORIAL.Intro_14.text", 1);
            f.s.PointAt(kRaces, kRaceGo, 2);
            f.s.SetEnabled(kTown, kMainButton, true);
            f.s.SetHudCounterVisible(TutorialStage::kFuel, true);
        }),
        Every([](Frame& f) { f.s.PointAt(kRaces, kRaceGo, 2); })}},
    {23, G::kNone, R::kFalse, {}},
    // ---- The expansion ----
    {50, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.Filter(1);
            f.Show();
            f.Centre(2);
            f.Bubble("TUTORIAL.Intro_15.text", 2, 0);
            // Has to stand between the two filters: it sets the expansion index to 1, which
            // Filter(3) passes on.
            f.ExpansionLesson();
            f.Filter(3);
            f.LockTownButtons();
        })}},
    {51, G::kEntry, R::kTrue, {
        Do([](Frame& f) { f.CloseBubbles("TUTORIAL.Intro_15.text", 2); }),
        Every([](Frame& f) { f.s.PointAt(kPopups, kUnlockYes, 2); })}},
    {52, G::kInside, R::kTrue, {
        Do([](Frame& f) {
            // Comes before the leaving check and is repeated each frame while the screen leaves,
            // because a stopped sub-step does not advance.
            f.s.RememberTown();
            if (f.Leaving()) return;
            f.Filter(4);
            f.Centre(2);
            f.Bubble("TUTORIAL.Intro_16.text", 1, 1);
        }),
        Every(),
        Do([](Frame& f) {
            f.Bubble("TUTORIAL.Intro_17.text", 1, 2);
            f.s.SetHudCounterVisible(TutorialStage::kCash, true);
        }),
        Every([](Frame& f) { f.s.PointAt(kPopups, kUnlockYes, 2); }),
        Do([](Frame& f) {
            f.s.HidePointer();
            f.CloseBubbles("TUTORIAL.Intro_17.text", 1);
        })},
        [](Frame& f) { f.FollowPaving(); }},
    {53, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.Filter(5);
            f.Centre(2);
            f.Bubble("TUTORIAL.Intro_18.text", 1, 3);
        })}},
    {54, G::kEntry, R::kTrue, {
        Every(),
        Do([](Frame& f) {
            f.s.HidePointer();
            f.Show();
            f.Bubble("TUTORIAL.Intro_19.text", 1, 3);
        }),
        Released(),
        Pressed([](Frame& f) { f.s.RefreshMarkers(); f.Set(55); })}},
    {55, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.FilterAt(6, 38.5f, 18.0f);
            // 38.5 * 300 = 11550 and 18 * 300 = 5400, the spot the filter above lets through.
            f.CameraTo(kRouteTarget, 11550.0f, 5400.0f);
            f.Centre(2);
            f.Bubble("TUTORIAL.Intro_20.text", 1, 3);
        }),
        Every(),
        Do([](Frame& f) {
            f.s.SetEnabled(kTown, kRaceButton, true);
            f.Show();
            f.Bubble("TUTORIAL.Intro_21.text", 1, 1);
            f.Filter(1);
        }),
        Every([](Frame& f) { f.s.PointAt(kTown, kRaceButton, 4); }),
        Do([](Frame& f) {
            f.Show();
            f.CloseBubbles("TUTORIAL.Intro_21.text", 1);
        }),
        Every([](Frame& f) { f.s.PointAt(kRaces, kRaceGo, 2); })}},
    {56, G::kNone, R::kFalse, {}},
    // The last race's step: nothing holds a later race.
    {32, G::kNone, R::kFalse, {}},

    // ---- Lessons no run reaches ----
    {17, G::kNone, R::kTrue, {}},
    {24, G::kNone, R::kTrue, {
        Do([](Frame& f) {
            f.s.HidePointer();
            f.Show();
            f.Bubble("TUTORIAL.TutoFPP_20.text", 1, 0);
        }),
        Released(),
        Pressed([](Frame& f) { f.Close(); f.Set(25); })}},
    {25, G::kNone, R::kFalse, {}},
    {26, G::kNone, R::kTrue, {
        Do([](Frame& f) {
            f.Show();
            f.s.SetHintVisible(TutorialManager::kTouchClip, true);
            f.CloseBubbles("TUTORIAL.TutoFPP_20.text", 1);
            // Setting the step inside a Do is safe for the counter: RunSubStep() sees the new step
            // and does not advance, otherwise step 27 would start past its wait.
            f.Set(27);
        })}},
    {27, G::kNone, R::kTrue, {Wait(1000), Pressed([](Frame& f) { f.Close(); f.Set(28); })}},
    {28, G::kNone, R::kFalse, {}},
    {29, G::kNone, R::kTrue, {Released(), Pressed([](Frame& f) { f.Close(); f.Set(30); })}},
    {30, G::kNone, R::kFalse, {}},
    {33, G::kNone, R::kFalse, {}},
    {34, G::kNone, R::kTrue, {
        Do([](Frame& f) {
            f.s.SetEnabled(kRaces, kRaceCancel, true);
            f.LockTownButtons();
            f.Show();
            f.s.PointAt(kHints, kQuestIcon, 1);
            f.CloseBubbles("TUTORIAL.TutoFPP_07.text", 1);
        }),
        Every(),
        Do([](Frame& f) {
            f.s.SetEnabled(kHints, kQuestIcon, false);
            f.s.PointAt(kHints, "mc_quest.mc_intro.mc_intro_anim.btn_ok", 2);
        }),
        Every([](Frame& f) { f.s.PointAt(kHints, "mc_quest.mc_intro.mc_intro_anim.btn_ok", 2); }),
        Do([](Frame& f) { f.s.PointAt(kHints, "mc_quest.mc_tasks.mc_tasks_anim.btn_close", 0); }),
        Every([](Frame& f) { f.s.PointAt(kHints, "mc_quest.mc_tasks.mc_tasks_anim.btn_close", 0); })}},
    {41, G::kNone, R::kTrue, {
        Do([](Frame& f) {
            f.Close();
            f.CloseBubbles("TUTORIAL.TutoFPP_12.text", 1);
        }),
        Wait(2000),
        Every([](Frame& f) { f.s.PopCompletedQuest(); })}},
    {42, G::kNone, R::kFirstSubStep, {
        Do([](Frame& f) {
            // This step lasts two frames: the first shows the hand and holds the scene, the second
            // sets step 61 and answers false.
            f.s.PointAt(kHints, kQuestGoto, 0);
            f.Show();
        }),
        Do([](Frame& f) { f.Set(61); })}},
    {43, G::kNone, R::kTrue, {
        Do([](Frame& f) {
            f.s.SetEnabled(kTown, kMainButton, true);
            f.Show();
            f.CloseBubbles("TUTORIAL.Intro_22.text", 1);
            f.s.PointAt(kTown, kMainButton, 0);
        }),
        Every(),
        Do([](Frame& f) {
            f.s.SetEnabled(kTown, kMainButton, false);
            f.s.SetEnabled(kTown, "radial_nav.container.btn_social", false);
            f.s.SetEnabled(kTown, "radial_nav.container.btn_grand_prix", false);
            f.s.SetEnabled(kTown, "radial_nav.container.btn_settings", false);
            f.CloseBubbles("TUTORIAL.Intro_23.text", 1);
        }),
        Every([](Frame& f) { f.s.PointAt(kTown, "radial_nav.container.btn_garage", 1); })}},
    {44, G::kInside, R::kFalse, {
        Do([](Frame& f) {
            f.Show();
            f.Bubble("TUTORIAL.Intro_24.text", 1, 0);
            // The layer and bubble above are asked for again on each frame that stops here, since
            // the sub-step starts over.
            if (f.Leaving()) return;
            f.s.GarageEnableOnly("unlocked_buttons.btn_upgrade");
        }),
        Every([](Frame& f) { f.s.PointAt(kGarage, "unlocked_buttons.btn_upgrade", 4); }),
        Do([](Frame& f) {
            f.Bubble("TUTORIAL.Intro_25.text", 1, 0);
            if (f.Leaving()) return;
            f.s.GarageEnableOnly("upgrade_display.anim.btn_buy");
            f.s.PointAt(kGarage, "upgrade_display.anim.btn_buy", 2);
        })}},
    {45, G::kNone, R::kTouched, {
        Do([](Frame& f) {
            f.Show();
            f.Bubble("TUTORIAL.Intro_26.text", 1, 0);
            f.s.PointAt(kGarage, "upgrade_display.anim.btn_buy", 2);
        })}},
    {46, G::kNone, R::kFalse, {}},
    {47, G::kInside, R::kFalse, {
        Do([](Frame& f) {
            if (f.Leaving()) return;
            f.s.GarageEnableOnly("back_container.btn_back");
            f.CloseBubbles("TUTORIAL.Intro_26.text", 1);
            f.Show();
            f.s.PointAt(kGarage, "back_container.btn_back", 2);
        })}},
    {48, G::kNone, R::kFalse, {}},
    {49, G::kNone, R::kTrue, {
        Do([](Frame& f) {
            f.s.PointAt(kHints, kQuestGoto, 0);
            f.Show();
            f.CloseBubbles("TUTORIAL.TutoFPP_15.text", 1);
        }),
        Every([](Frame& f) { f.s.PointAt(kHints, kQuestGoto, 0); })}},
    {58, G::kEntry, R::kTrue, {
        Do([](Frame& f) {
            f.Filter(1);
            f.s.SetShopListType(-1);
            f.Bubble("TUTORIAL.Intro_27.text", 1, 3);
        }),
        Do([](Frame& f) {
            f.Show();
            f.s.PointAt(kHints, kQuestIcon, 1);
        }),
        Released(),
        Pressed([](Frame& f) {
            f.CloseBubbles("TUTORIAL.Intro_27.text", 1);
            f.Close();
            // The marker refresh and the button below run with the step already at 61, when
            // IsActive() is false.
            f.Set(61);
            f.s.RefreshMarkers();
            f.s.SetEnabled(kTown, kMainButton, true);
        })}},
};
// clang-format on

const Row* FindStep(int32_t step)
{
    for (const Row& row : kSteps) {
        if (row.step == step) {
            return &row;
        }
    }
    // Steps 31, 57, 59 and 60 have no row, nor do 0 and 61; RunStep() then changes nothing and
    // answers false.
    return nullptr;
}

bool ResultOf(const Row& row, int32_t firstSubStep, bool touching)
{
    switch (row.result) {
    case Result::kTrue:
        return true;
    case Result::kTouched:
        return touching;
    case Result::kFirstSubStep:
        // Uses the sub-step from before the frame ran, as the action may have moved the counter
        // since.
        return firstSubStep == 0;
    case Result::kFalse:
    default:
        return false;
    }
}

// Runs the current sub-step of `row`; true when the next one is to run in
// the same frame.
bool RunSubStep(Frame& f, const Row& row)
{
    const int32_t index = f.m.GetSubStep();
    // Outside events can count past the last slot, for example repeated actions in a step with no
    // sub-steps. The row then idles, and its result still applies.
    if (index < 0 || index >= kMaxSubSteps) {
        return false;
    }
    const Sub& sub = row.subs[index];
    bool advance = false;
    switch (sub.on) {
    case On::kEvery:
        if (sub.act != nullptr) {
            sub.act(f);
        }
        // An Every never advances by itself, even when its action has run; an outside event or a
        // new step has to end it.
        return false;
    case On::kDo:
    case On::kDoThen:
        if (sub.act != nullptr) {
            sub.act(f);
        }
        advance = !f.stopped;
        break;
    case On::kReleased:
        // Waiting for a frame without touch keeps a finger that was already down when the step
        // began from counting as the tap.
        advance = !f.touching;
        break;
    case On::kPressed:
        if (f.touching) {
            sub.act(f);
        }
        return false;
    case On::kCameraStill:
        advance = !f.s.IsCameraMoving();
        break;
    case On::kWait:
        advance = f.Wait(sub.ms);
        break;
    }
    // An action that set a step has left this row.
    if (!advance || f.m.GetStep() != row.step || f.m.GetSubStep() != index) {
        // The sub-step is compared too, so if the action itself caused an event to be counted, the
        // counter does not move twice.
        return false;
    }
    f.m.NextSubStep();
    return sub.on == On::kDoThen;
}

}  // namespace tutorialscript

bool TutorialManager::RunStep(int64_t dt, bool touching)
{
    // Looked up once and kept for the whole frame, so when an action sets another step the answer
    // is still the old step's.
    const tutorialscript::Row* row = tutorialscript::FindStep(m_step);
    TutorialStage* stage = GetStage();
    if (row == nullptr || stage == nullptr) {
        return false;
    }
    const int32_t first = m_subStep;
    tutorialscript::Frame frame{*this, *stage, dt, touching};
    // Nothing runs and the counter stays put, so the same sub-step is tried again on the next
    // frame.
    if (row->guard == tutorialscript::Guard::kEntry && frame.Leaving()) {
        return tutorialscript::ResultOf(*row, first, touching);
    }
    bool sameFrame = true;
    // Ends for certain: each repeat follows a DoThen that moved the counter forward, and past the
    // last slot RunSubStep() answers false.
    while (sameFrame) {
        sameFrame = tutorialscript::RunSubStep(frame, *row);
    }
    // Runs in whatever sub-step the row is, even an idle one, but not on a frame that stopped half
    // way or left the step. Step 52 uses it to follow the vehicle.
    if (!frame.stopped && row->after != nullptr && m_step == row->step) {
        row->after(frame);
    }
    return tutorialscript::ResultOf(*row, first, touching);
}
