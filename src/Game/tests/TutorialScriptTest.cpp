// The tutorial's step script, one frame at a time against a stage that
// records what each step asks of the game; and the game's own stage on the
// kit movies.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

#include "Game/Flash/FlashManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Game/Tutorial/TutorialStage.h"
#include "KitMovie.h"
#include "TownDataFixture.h"
#include "swfcore/display/CharacterHandle.h"

namespace tutorialscripttest {

using tessel::core::vector3df;

// Each ask as a short line, joined by " | "; the answers are set beforehand.
class RecordingStage : public TutorialStage {
public:
    // The answer to IsLeaving. The tests set it before a frame, and the script may read it in the
    // middle of that frame, between two other asks.
    bool leaving = false;
    bool moving = false;
    // The asks since Frame last cleared them. Their order is part of the expected text, so
    // swapping two calls in a step fails its row.
    std::string asks;

    bool IsLeaving() override
    {
        // Questions are logged with a question mark as well as answered. A step that stops asking,
        // or asks at another point, is noticed even when the answer would not have changed
        // anything.
        Ask("leaving?");
        return leaving;
    }
    void SetHintVisible(const char* clip, bool visible) override
    {
        Ask(std::string("hint ") + clip + (visible ? " 1" : " 0"));
    }
    void ShowDialog(const char* key, int32_t portrait, int32_t slot) override
    {
        // Slot -1 takes the bubble down: "dialog TUTORIAL.Intro_01.text 1 -1" in step 3 is how its
        // first bubble closes. The portrait is still passed, and the hint tests show that it
        // decides on the sound even then.
        Ask(std::string("dialog ") + key + " " + std::to_string(portrait) + " " + std::to_string(slot));
    }
    void HideDialogVehicle() override { Ask("hide vehicle"); }
    void InstallPortraitDisplay() override { Ask("portraits"); }
    void PointAt(const char* movie, const char* clip, int32_t frame) override
    {
        Ask(std::string("point ") + movie + " " + clip + " " + std::to_string(frame));
    }
    void PointAtCentre(int32_t frame) override { Ask("centre " + std::to_string(frame)); }
    void HidePointer() override { Ask("hide pointer"); }
    void SetEnabled(const char* movie, const char* clip, bool enabled) override
    {
        Ask(std::string("enable ") + movie + " " + clip + (enabled ? " 1" : " 0"));
    }
    void SetInputFilter(int32_t code, int32_t expansion) override
    {
        // Shares its first word with the grid form below; the tail tells them apart. "filter 3 1"
        // is a code with an expansion, "filter 2 17.5,0,25" a code with a grid position.
        Ask("filter " + std::to_string(code) + " " + std::to_string(expansion));
    }
    // The grid is the camera target in cells of 300 units: step 35 sends the camera to 5250,0,7500
    // and filters on 17.5,0,25, step 19 uses 6900,0,5550 and 23,0,18.5, and step 55 uses
    // 11550,0,5400 and 38.5,0,18. Moving one of a pair means moving the other.
    void SetInputFilterAt(int32_t code, const vector3df& grid) override
    {
        Ask("filter " + std::to_string(code) + " " + Text(grid));
    }
    void CameraTo(const vector3df& target) override { Ask("camera " + Text(target)); }
    bool IsCameraMoving() override
    {
        Ask("moving?");
        return moving;
    }
    void DeselectObject() override { Ask("deselect"); }
    void RefreshCollectMarkers() override { Ask("collect markers"); }
    void RefreshMarkers() override { Ask("markers"); }
    bool GetExpansionPosition(int32_t index, vector3df& position) override
    {
        Ask("expansion " + std::to_string(index) + "?");
        // A fixed position that is none of the script's own targets. It comes back as "camera
        // 900,0,1200" in step 50, which shows that the camera follows the stage's answer.
        position = vector3df(900.0f, 0.0f, 1200.0f);
        return true;
    }
    // Step 52 asks for this before it asks whether the screen is leaving, so its row with leaving
    // set still expects it, and it is asked again on the next frame while the sub-step stays 0.
    void RememberTown() override { Ask("remember town"); }
    bool GetRememberedPavingVehicle(vector3df& position) override
    {
        Ask("paving?");
        // Comes back as "camera 30,0,60" in each row of step 52. The step asks again on every
        // frame, sub-step 1 included, so the camera keeps following the vehicle.
        position = vector3df(30.0f, 0.0f, 60.0f);
        return true;
    }
    void SetHudCounterVisible(Counter counter, bool visible) override
    {
        Ask("counter " + std::to_string(counter) + (visible ? " 1" : " 0"));
    }
    void StopBoostEffects() override { Ask("stop boost"); }
    void StartRace() override { Ask("start race"); }
    void SetBoostGlowVisible(bool visible) override { Ask(visible ? "glow 1" : "glow 0"); }
    void GarageEnableOnly(const char* clip) override { Ask(std::string("garage only ") + clip); }
    void SetPlayerLevel(int32_t level) override { Ask("level " + std::to_string(level)); }
    void PopCompletedQuest() override { Ask("pop quest"); }
    void SetShopListType(int32_t type) override { Ask("shop list " + std::to_string(type)); }

    static std::string Text(const vector3df& v)
    {
        char text[64];
        // %g drops trailing zeros and keeps fractions, so 5250 prints as "5250" and 17.5 as
        // "17.5". The expected lines depend on that form; %f would print "5250.000000".
        std::snprintf(text, sizeof(text), "%g,%g,%g", v.X, v.Y, v.Z);
        return text;
    }

private:
    // The separator goes in front of each line except the first, so a frame with a single ask
    // compares as the bare line.
    void Ask(const std::string& line) { asks += (asks.empty() ? "" : " | ") + line; }
};

// The profile the steps are stored in lives in the test's folder.
class TutorialScriptTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        // The manager only gets a pointer; the stage stays a member of the fixture. TearDown
        // therefore takes it back before the fixture, and the stage with it, is destroyed.
        Tutorial()->SetStage(&m_stage);
    }
    void TearDown() override
    {
        Tutorial()->SetStage(nullptr);
        // The time waited is kept from step to step, so without a fresh manager one test's wait
        // would shorten the next one's.
        TutorialManager::DestroyInstance();
        TownDataTest::TearDown();
    }
    static TutorialManager* Tutorial() { return TutorialManager::GetInstance(); }
    // The tutorial at `step`, `subStep` as a restored one would be.
    static void Restore(int32_t step, int32_t subStep)
    {
        // SetStep returns the sub-step to 0, so it has to come before the counting. The wait is
        // left as it was, which the clock test below relies on.
        Tutorial()->SetStep(step);
        for (int32_t i = 0; i < subStep; ++i) {
            Tutorial()->NextSubStep();
        }
    }
    // One frame; what it asked.
    std::string Frame(int64_t dt, bool touched, bool& result)
    {
        // Cleared before the update, so the returned text holds this frame's asks and none from
        // Restore or an earlier frame.
        m_stage.asks.clear();
        result = Tutorial()->Update(dt, touched);
        return m_stage.asks;
    }

    RecordingStage m_stage;
};

// One-letter names keep each row of the table on one line with its columns readable.
constexpr bool T = true;
constexpr bool F = false;
// Milliseconds, as the limits show: step 41's two seconds are a count of 2000. A single frame is
// far below every limit, so rows that are not about time can share it.
constexpr int64_t kFrame = 16;

// One row is one frame on a new manager: the state to start from, the stage's answers, then what
// Update must return, leave behind and ask for.
struct Case {
    // Numbers are not the order of play. The building lesson runs 35 to 40, then step 40 goes back
    // to 19 for the road, and 21 leads on to 22. The table follows that order for the lessons, so
    // a neighbour in it need not be a neighbour in number.
    int32_t step;
    // Some sub-steps are not reached by a frame in the table. At step 37 the frame in sub-step 1
    // points again and stays there, and the row for 2 starts from a count that Restore supplies.
    // Such a lesson goes on when something besides Update raises the counter.
    int32_t subStep;
    // The step timer at steps 21 and 38, the shared wait anywhere else.
    int32_t preset;
    // A bubble closes on a fresh press. At step 40, sub-step 1 stays while the finger is down and
    // becomes 2 when it lifts; a touch in 2 then ends the step. Step 3 skips the middle part when
    // its first frame sees no finger, going from 0 straight to 2.
    bool touched;
    // Limits must be passed, not just reached: with 990 waited, 10 more gives 1000 and stays, 11
    // gives 1001 and moves on. Step 21 has 1500 and steps 38 and 41 have 2000 in the same way.
    // Only the low 32 bits of dt count, so the row with 2^32 + 5 adds 5 and stays at 995.
    int64_t dt;
    // What a leaving screen blocks differs by step. Steps 35, 37 and 58 stop at the question and
    // try again next frame. Steps 3, 14 and 16 advance anyway and leave out just the ask meant for
    // that screen, such as "stop boost". Step 44 has already shown its bubble by then, so it asks
    // for the bubble again.
    bool leaving;
    // Matters only in rows whose asks contain "moving?". Steps 35 and 39 hold at sub-step 1 while
    // it is true, so their bubble waits until the camera has arrived.
    bool moving;
    // False does not mean that the step did nothing: step 20 shows its bubble and moves its
    // sub-step while answering false, and step 42 ends the tutorial with a false. Step 45 in
    // sub-step 1 answers with the touch itself.
    bool result;
    // A frame can go further than the next number: 40 leads to 19, and both 42 and 58 lead to 61,
    // the step past the tutorial's end.
    int32_t stepAfter;
    // A new step does not always begin at 0. Step 3 hands over to step 4 at sub-step 1, past its
    // wait of a second, and step 35 enters 36 at 1 because it has shown that step's bubble itself.
    int32_t subStepAfter;
    // The complete text of the frame, compared as a whole, so an extra ask fails the row just as a
    // missing one does.
    const char* asks;
};

// clang-format off
const Case kCases[] = {
    // step sub preset touch dt leaving moving -> result step sub asks
    {1, 0, 0, F, kFrame, F, F, T, 1, 0, ""},
    {2, 0, 0, T, kFrame, F, F, T, 2, 0, ""},
    // The first bubble: without a finger it is ready for the tap at once; a
    // finger still down from the dialog before must lift first.
    {3, 0, 0, F, kFrame, F, F, T, 3, 2, "level 1 | portraits | hide vehicle | hint mc_tutorial 1 | dialog TUTORIAL.Intro_01.text 1 0 | leaving? | stop boost"},
    {3, 0, 0, T, kFrame, F, F, T, 3, 1, "level 1 | portraits | hide vehicle | hint mc_tutorial 1 | dialog TUTORIAL.Intro_01.text 1 0 | leaving? | stop boost"},
    {3, 0, 0, F, kFrame, T, F, T, 3, 2, "level 1 | portraits | hide vehicle | hint mc_tutorial 1 | dialog TUTORIAL.Intro_01.text 1 0 | leaving?"},
    {3, 1, 0, T, kFrame, F, F, T, 3, 1, ""},
    {3, 1, 0, F, kFrame, F, F, T, 3, 2, ""},
    {3, 2, 0, F, kFrame, F, F, T, 3, 2, ""},
    {3, 2, 0, T, kFrame, F, F, T, 4, 1, "dialog TUTORIAL.Intro_01.text 1 -1 | leaving? | start race"},
    {3, 2, 0, T, kFrame, T, F, T, 4, 1, "dialog TUTORIAL.Intro_01.text 1 -1 | leaving?"},
    // Step 4 restored at its first sub-step waits its second.
    {4, 0, 0, T, kFrame, F, F, T, 4, 0, ""},
    {4, 0, 990, F, 10, F, F, T, 4, 0, ""},
    {4, 0, 990, F, 11, F, F, T, 4, 1, ""},
    {4, 0, 990, F, (int64_t{1} << 32) + 5, F, F, T, 4, 0, ""},
    {4, 1, 0, F, kFrame, F, F, T, 4, 1, ""},
    {4, 1, 0, T, kFrame, F, F, T, 5, 0, "hint mc_tutorial 0 | hide vehicle"},
    {5, 0, 0, T, kFrame, F, F, F, 5, 0, ""},
    {6, 0, 0, T, kFrame, F, F, T, 6, 0, ""},
    {6, 0, 0, F, kFrame, F, F, T, 6, 1, ""},
    {6, 1, 0, F, kFrame, F, F, T, 6, 1, ""},
    {6, 1, 0, T, kFrame, F, F, T, 7, 0, "hint mc_tutorial 0 | hide vehicle"},
    {7, 0, 0, T, kFrame, F, F, F, 7, 0, ""},
    {8, 0, 0, T, kFrame, F, F, F, 8, 0, ""},
    {9, 0, 0, T, kFrame, F, F, F, 9, 0, ""},
    {10, 0, 0, T, kFrame, F, F, F, 10, 0, ""},
    {11, 0, 0, T, kFrame, F, F, F, 11, 0, ""},
    {12, 0, 0, T, kFrame, F, F, F, 12, 0, ""},
    {13, 0, 0, T, kFrame, F, F, F, 13, 0, ""},
    {14, 0, 0, T, kFrame, F, F, T, 14, 0, ""},
    {14, 1, 0, F, kFrame, F, F, T, 15, 0, "hint mc_tutorial 0 | leaving? | glow 0 | hide pointer | hide vehicle"},
    {14, 1, 0, F, kFrame, T, F, T, 15, 0, "hint mc_tutorial 0 | leaving? | hide pointer | hide vehicle"},
    {15, 0, 0, T, kFrame, F, F, F, 15, 0, ""},
    {16, 0, 0, F, kFrame, F, F, T, 16, 1, "leaving? | garage only home_container.btn_home"},
    {16, 0, 0, F, kFrame, T, F, T, 16, 1, "leaving?"},
    {16, 1, 0, F, kFrame, F, F, T, 16, 2, "hint mc_tutorial 1 | dialog TUTORIAL.Intro_08.text 1 -1 | point garage.swf home_container.btn_home 2"},
    {16, 2, 0, T, kFrame, F, F, T, 16, 2, ""},
    {18, 0, 0, T, kFrame, F, F, F, 18, 0, ""},
    // The first building; 35 goes on to 36 past the bubble 36 would show.
    {35, 0, 0, F, kFrame, F, F, T, 35, 1, "leaving? | filter 1 0 | hint mc_tutorial 0 | enable tycoon.swf main_container.btn_main 0 | enable tycoon.swf race_container.btn_race 0 | camera 5250,0,7500"},
    {35, 0, 0, F, kFrame, T, F, T, 35, 0, "leaving?"},
    {35, 1, 0, F, kFrame, F, T, T, 35, 1, "leaving? | moving?"},
    {35, 1, 0, F, kFrame, F, F, T, 35, 2, "leaving? | moving?"},
    {35, 2, 0, F, kFrame, F, F, T, 36, 1, "leaving? | filter 2 17.5,0,25 | hint mc_tutorial 1 | centre 0 | dialog TUTORIAL.Intro_09.text 2 3"},
    {36, 0, 0, F, kFrame, F, F, T, 36, 1, "leaving? | filter 1 0 | deselect | hint mc_tutorial 1 | centre 0 | dialog TUTORIAL.Intro_09.text 2 3"},
    {36, 1, 0, T, kFrame, F, F, T, 36, 1, "leaving?"},
    {36, 1, 0, T, kFrame, T, F, T, 36, 1, "leaving?"},
    {37, 0, 0, F, kFrame, F, F, T, 37, 1, "leaving? | enable tycoon_shop.swf shop_dash.anim.info.btn_back 0 | hint mc_tutorial 1 | dialog TUTORIAL.Intro_09.text 2 -1 | counter 1 1"},
    {37, 0, 0, F, kFrame, T, F, T, 37, 0, "leaving?"},
    {37, 1, 0, F, kFrame, F, F, T, 37, 1, "leaving? | point tycoon_shop.swf shop_dash.anim.list.item_0 0"},
    {37, 2, 0, F, kFrame, F, F, T, 37, 3, "leaving? | dialog TUTORIAL.Intro_10.text 2 1"},
    {37, 3, 0, F, kFrame, F, F, T, 37, 3, "leaving? | point tycoon_shop.swf shop_dash.anim.info.btn_buy 4"},
    {38, 0, 0, F, kFrame, F, F, T, 38, 0, "hide pointer | hint mc_tutorial 0 | hide vehicle | enable tycoon_shop.swf shop_dash.anim.info.btn_back 1"},
    {38, 0, 100, F, kFrame, F, F, T, 38, 0, ""},
    {38, 0, 1990, F, 10, F, F, T, 38, 0, ""},
    {38, 0, 1990, F, 11, F, F, T, 39, 0, ""},
    {39, 0, 0, F, kFrame, F, F, T, 39, 1, "leaving? | filter 1 0 | camera 0,0,0"},
    {39, 1, 0, F, kFrame, F, T, T, 39, 1, "leaving? | moving?"},
    {39, 1, 0, F, kFrame, F, F, T, 39, 2, "leaving? | moving?"},
    {39, 2, 0, F, kFrame, F, F, T, 39, 3, "leaving? | collect markers | hint mc_tutorial 1 | centre 1 | dialog TUTORIAL.Intro_11.text 2 3"},
    {39, 3, 0, T, kFrame, F, F, T, 39, 3, "leaving? | filter 2 17.5,0,25 | collect markers"},
    {39, 3, 0, T, kFrame, T, F, T, 39, 3, "leaving?"},
    {40, 0, 0, F, kFrame, F, F, T, 40, 1, "leaving? | filter 1 0 | hint mc_tutorial 1 | dialog TUTORIAL.Intro_12.text 2 3 | hide pointer"},
    {40, 1, 0, T, kFrame, F, F, T, 40, 1, "leaving?"},
    {40, 1, 0, F, kFrame, F, F, T, 40, 2, "leaving?"},
    {40, 2, 0, T, kFrame, F, F, T, 19, 0, "leaving? | hint mc_tutorial 0"},
    {40, 2, 0, T, kFrame, T, F, T, 40, 2, "leaving?"},
    // The road.
    {19, 0, 0, F, kFrame, F, F, T, 19, 1, "leaving? | camera 6900,0,5550 | centre 0 | dialog TUTORIAL.Intro_13.text 1 3 | hint mc_tutorial 1"},
    {19, 1, 0, F, kFrame, F, F, T, 19, 2, "leaving? | moving?"},
    {19, 2, 0, F, kFrame, F, F, T, 19, 3, "leaving? | filter 2 23,0,18.5"},
    {19, 3, 0, T, kFrame, F, F, T, 19, 3, "leaving?"},
    {20, 0, 0, F, kFrame, F, F, F, 20, 1, "leaving? | enable tycoon_shop.swf shop_dash.anim.info.btn_back 0 | hint mc_tutorial 1 | dialog TUTORIAL.Intro_13.text 1 -1"},
    {20, 0, 0, F, kFrame, T, F, F, 20, 0, "leaving?"},
    {20, 1, 0, F, kFrame, F, F, F, 20, 1, "leaving? | point tycoon_shop.swf shop_dash.anim.list.item_0 0"},
    {20, 2, 0, F, kFrame, F, F, F, 20, 3, "leaving?"},
    {20, 3, 0, F, kFrame, F, F, F, 20, 3, "leaving? | point tycoon_shop.swf shop_dash.anim.info.btn_buy 4"},
    {21, 0, 0, F, kFrame, F, F, T, 21, 0, "hint mc_tutorial 0 | hide vehicle"},
    {21, 0, 1490, F, 10, F, F, T, 21, 0, ""},
    {21, 0, 1490, F, 11, F, F, T, 22, 0, ""},
    // The race selection.
    {22, 0, 0, F, kFrame, F, F, T, 22, 1, "leaving? | filter 1 0 | hint mc_tutorial 1 | point tycoon.swf race_container.btn_race 4 | enable tycoon.swf race_container.btn_race 1 | dialog TUTORIAL.Intro_14.text 1 1"},
    {22, 1, 0, T, kFrame, F, F, T, 22, 1, "leaving?"},
    {22, 2, 0, F, kFrame, F, F, T, 22, 3, "leaving? | enable grandprix.swf mc_raceinfo.btn_cancel 0 | dialog TUTORIAL.Intro_14.text 1 -1 | point grandprix.swf mc_raceinfo.btn_action 2 | enable tycoon.swf main_container.btn_main 1 | counter 0 1"},
    {22, 3, 0, F, kFrame, F, F, T, 22, 3, "leaving? | point grandprix.swf mc_raceinfo.btn_action 2"},
    {22, 3, 0, F, kFrame, T, F, T, 22, 3, "leaving?"},
    {23, 0, 0, T, kFrame, F, F, F, 23, 0, ""},
    // The expansion.
    {50, 0, 0, F, kFrame, F, F, T, 50, 1, "leaving? | filter 1 0 | hint mc_tutorial 1 | centre 2 | dialog TUTORIAL.Intro_15.text 2 0 | expansion 1? | camera 900,0,1200 | filter 3 1 | enable tycoon.swf main_container.btn_main 0 | enable tycoon.swf race_container.btn_race 0"},
    {50, 1, 0, T, kFrame, F, F, T, 50, 1, "leaving?"},
    {51, 0, 0, F, kFrame, F, F, T, 51, 1, "leaving? | dialog TUTORIAL.Intro_15.text 2 -1"},
    {51, 1, 0, F, kFrame, F, F, T, 51, 1, "leaving? | point tycoon_popups.swf unlock.anim.btn_yes 2"},
    {52, 0, 0, F, kFrame, F, F, T, 52, 1, "remember town | leaving? | filter 4 0 | centre 2 | dialog TUTORIAL.Intro_16.text 1 1 | paving? | camera 30,0,60"},
    {52, 0, 0, F, kFrame, T, F, T, 52, 0, "remember town | leaving?"},
    {52, 1, 0, T, kFrame, F, F, T, 52, 1, "paving? | camera 30,0,60"},
    {52, 2, 0, F, kFrame, F, F, T, 52, 3, "dialog TUTORIAL.Intro_17.text 1 2 | counter 2 1 | paving? | camera 30,0,60"},
    {52, 3, 0, F, kFrame, F, F, T, 52, 3, "point tycoon_popups.swf unlock.anim.btn_yes 2 | paving? | camera 30,0,60"},
    {52, 4, 0, F, kFrame, F, F, T, 52, 5, "hide pointer | dialog TUTORIAL.Intro_17.text 1 -1 | paving? | camera 30,0,60"},
    {52, 5, 0, F, kFrame, F, F, T, 52, 5, "paving? | camera 30,0,60"},
    {53, 0, 0, F, kFrame, F, F, T, 53, 1, "leaving? | filter 5 0 | centre 2 | dialog TUTORIAL.Intro_18.text 1 3"},
    {53, 1, 0, T, kFrame, F, F, T, 53, 1, "leaving?"},
    {54, 0, 0, T, kFrame, F, F, T, 54, 0, "leaving?"},
    {54, 1, 0, T, kFrame, F, F, T, 54, 2, "leaving? | hide pointer | hint mc_tutorial 1 | dialog TUTORIAL.Intro_19.text 1 3"},
    {54, 2, 0, T, kFrame, F, F, T, 54, 2, "leaving?"},
    {54, 2, 0, F, kFrame, F, F, T, 54, 3, "leaving?"},
    {54, 3, 0, T, kFrame, F, F, T, 55, 0, "leaving? | markers"},
    {55, 0, 0, F, kFrame, F, F, T, 55, 1, "leaving? | filter 6 38.5,0,18 | camera 11550,0,5400 | centre 2 | dialog TUTORIAL.Intro_20.text 1 3"},
    {55, 1, 0, T, kFrame, F, F, T, 55, 1, "leaving?"},
    {55, 2, 0, F, kFrame, F, F, T, 55, 3, "leaving? | enable tycoon.swf race_container.btn_race 1 | hint mc_tutorial 1 | dialog TUTORIAL.Intro_21.text 1 1 | filter 1 0"},
    {55, 3, 0, F, kFrame, F, F, T, 55, 3, "leaving? | point tycoon.swf race_container.btn_race 4"},
    {55, 4, 0, F, kFrame, F, F, T, 55, 5, "leaving? | hint mc_tutorial 1 | dialog TUTORIAL.Intro_21.text 1 -1"},
    {55, 5, 0, F, kFrame, F, F, T, 55, 5, "leaving? | point grandprix.swf mc_raceinfo.btn_action 2"},
    {56, 0, 0, T, kFrame, F, F, F, 56, 0, ""},
    // After the last race nothing is held.
    {32, 0, 0, T, kFrame, F, F, F, 32, 0, ""},
    {32, 0, 0, F, kFrame, T, F, F, 32, 0, ""},
    // Steps the script does not know.
    {0, 0, 0, T, kFrame, F, F, F, 0, 0, ""},
    {57, 0, 0, T, kFrame, T, F, F, 57, 0, ""},
    {61, 1, 0, F, kFrame, F, F, F, 61, 1, ""},
    // The lessons no run reaches.
    {17, 0, 0, T, kFrame, F, F, T, 17, 0, ""},
    {24, 0, 0, T, kFrame, F, F, T, 24, 1, "hide pointer | hint mc_tutorial 1 | dialog TUTORIAL.TutoFPP_20.text 1 0"},
    {24, 1, 0, T, kFrame, F, F, T, 24, 1, ""},
    {24, 1, 0, F, kFrame, F, F, T, 24, 2, ""},
    {24, 2, 0, T, kFrame, F, F, T, 25, 0, "hint mc_tutorial 0 | hide vehicle"},
    {25, 0, 0, T, kFrame, F, F, F, 25, 0, ""},
    {26, 0, 0, F, kFrame, F, F, T, 27, 0, "hint mc_tutorial 1 | hint mc_tutorial.Touch 1 | dialog TUTORIAL.TutoFPP_20.text 1 -1"},
    {27, 0, 990, T, 10, F, F, T, 27, 0, ""},
    {27, 0, 990, T, 11, F, F, T, 27, 1, ""},
    {27, 1, 0, T, kFrame, F, F, T, 28, 0, "hint mc_tutorial 0 | hide vehicle"},
    {28, 0, 0, T, kFrame, F, F, F, 28, 0, ""},
    {29, 0, 0, F, kFrame, F, F, T, 29, 1, ""},
    {29, 1, 0, T, kFrame, F, F, T, 30, 0, "hint mc_tutorial 0 | hide vehicle"},
    {30, 0, 0, T, kFrame, F, F, F, 30, 0, ""},
    {33, 0, 0, T, kFrame, F, F, F, 33, 0, ""},
    {34, 0, 0, F, kFrame, F, F, T, 34, 1, "enable grandprix.swf mc_raceinfo.btn_cancel 1 | enable tycoon.swf main_container.btn_main 0 | enable tycoon.swf race_container.btn_race 0 | hint mc_tutorial 1 | point dialog_bubble.swf mc_quest_icons.btn_quest1 1 | dialog TUTORIAL.TutoFPP_07.text 1 -1"},
    {34, 1, 0, T, kFrame, F, F, T, 34, 1, ""},
    {34, 2, 0, F, kFrame, F, F, T, 34, 3, "enable dialog_bubble.swf mc_quest_icons.btn_quest1 0 | point dialog_bubble.swf mc_quest.mc_intro.mc_intro_anim.btn_ok 2"},
    {34, 3, 0, F, kFrame, F, F, T, 34, 3, "point dialog_bubble.swf mc_quest.mc_intro.mc_intro_anim.btn_ok 2"},
    {34, 4, 0, F, kFrame, F, F, T, 34, 5, "point dialog_bubble.swf mc_quest.mc_tasks.mc_tasks_anim.btn_close 0"},
    {34, 5, 0, F, kFrame, F, F, T, 34, 5, "point dialog_bubble.swf mc_quest.mc_tasks.mc_tasks_anim.btn_close 0"},
    {41, 0, 0, F, kFrame, F, F, T, 41, 1, "hint mc_tutorial 0 | hide vehicle | dialog TUTORIAL.TutoFPP_12.text 1 -1"},
    {41, 1, 1990, F, 10, F, F, T, 41, 1, ""},
    {41, 1, 1990, F, 11, F, F, T, 41, 2, ""},
    {41, 2, 0, F, kFrame, F, F, T, 41, 2, "pop quest"},
    {42, 0, 0, F, kFrame, F, F, T, 42, 1, "point dialog_bubble.swf mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_goto 0 | hint mc_tutorial 1"},
    {42, 1, 0, F, kFrame, F, F, F, 61, 0, ""},
    {43, 0, 0, F, kFrame, F, F, T, 43, 1, "enable tycoon.swf main_container.btn_main 1 | hint mc_tutorial 1 | dialog TUTORIAL.Intro_22.text 1 -1 | point tycoon.swf main_container.btn_main 0"},
    {43, 1, 0, T, kFrame, F, F, T, 43, 1, ""},
    {43, 2, 0, F, kFrame, F, F, T, 43, 3, "enable tycoon.swf main_container.btn_main 0 | enable tycoon.swf radial_nav.container.btn_social 0 | enable tycoon.swf radial_nav.container.btn_grand_prix 0 | enable tycoon.swf radial_nav.container.btn_settings 0 | dialog TUTORIAL.Intro_23.text 1 -1"},
    {43, 3, 0, F, kFrame, F, F, T, 43, 3, "point tycoon.swf radial_nav.container.btn_garage 1"},
    {44, 0, 0, F, kFrame, F, F, F, 44, 1, "hint mc_tutorial 1 | dialog TUTORIAL.Intro_24.text 1 0 | leaving? | garage only unlocked_buttons.btn_upgrade"},
    {44, 0, 0, F, kFrame, T, F, F, 44, 0, "hint mc_tutorial 1 | dialog TUTORIAL.Intro_24.text 1 0 | leaving?"},
    {44, 1, 0, F, kFrame, F, F, F, 44, 1, "point garage.swf unlocked_buttons.btn_upgrade 4"},
    {44, 2, 0, F, kFrame, F, F, F, 44, 3, "dialog TUTORIAL.Intro_25.text 1 0 | leaving? | garage only upgrade_display.anim.btn_buy | point garage.swf upgrade_display.anim.btn_buy 2"},
    {44, 2, 0, F, kFrame, T, F, F, 44, 2, "dialog TUTORIAL.Intro_25.text 1 0 | leaving?"},
    {44, 3, 0, T, kFrame, F, F, F, 44, 3, ""},
    {45, 0, 0, T, kFrame, F, F, T, 45, 1, "hint mc_tutorial 1 | dialog TUTORIAL.Intro_26.text 1 0 | point garage.swf upgrade_display.anim.btn_buy 2"},
    {45, 1, 0, F, kFrame, F, F, F, 45, 1, ""},
    {45, 1, 0, T, kFrame, F, F, T, 45, 1, ""},
    {46, 0, 0, T, kFrame, F, F, F, 46, 0, ""},
    {47, 0, 0, F, kFrame, F, F, F, 47, 1, "leaving? | garage only back_container.btn_back | dialog TUTORIAL.Intro_26.text 1 -1 | hint mc_tutorial 1 | point garage.swf back_container.btn_back 2"},
    {47, 0, 0, F, kFrame, T, F, F, 47, 0, "leaving?"},
    {47, 1, 0, T, kFrame, F, F, F, 47, 1, ""},
    {48, 0, 0, T, kFrame, F, F, F, 48, 0, ""},
    {49, 0, 0, F, kFrame, F, F, T, 49, 1, "point dialog_bubble.swf mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_goto 0 | hint mc_tutorial 1 | dialog TUTORIAL.TutoFPP_15.text 1 -1"},
    {49, 1, 0, F, kFrame, F, F, T, 49, 1, "point dialog_bubble.swf mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_goto 0"},
    {58, 0, 0, F, kFrame, F, F, T, 58, 1, "leaving? | filter 1 0 | shop list -1 | dialog TUTORIAL.Intro_27.text 1 3"},
    {58, 0, 0, F, kFrame, T, F, T, 58, 0, "leaving?"},
    {58, 1, 0, F, kFrame, F, F, T, 58, 2, "leaving? | hint mc_tutorial 1 | point dialog_bubble.swf mc_quest_icons.btn_quest1 1"},
    {58, 2, 0, T, kFrame, F, F, T, 58, 2, "leaving?"},
    {58, 2, 0, F, kFrame, F, F, T, 58, 3, "leaving?"},
    {58, 3, 0, T, kFrame, F, F, T, 61, 0, "leaving? | dialog TUTORIAL.Intro_27.text 1 -1 | hint mc_tutorial 0 | hide vehicle | markers | enable tycoon.swf main_container.btn_main 1"},
};
// clang-format on

TEST_F(TutorialScriptTest, EachStepAndSubStepDoesItsPartAndAnswers)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " sub-step " + std::to_string(c.subStep) + " touched " +
                     std::to_string(c.touched) + " dt " + std::to_string(c.dt) + " leaving " +
                     std::to_string(c.leaving));
        // Camera targets, the chosen expansion and the wait outlive a change of step, so each row
        // gets a new manager. That is why step 39 expects "camera 0,0,0" and step 52 expects
        // "filter 4 0" here, where a run through steps 35 and 50 gives other values.
        TutorialManager::DestroyInstance();
        // The stage is held by the manager just destroyed, so the new one has to be given it again
        // before its first frame.
        Tutorial()->SetStage(&m_stage);
        Restore(c.step, c.subStep);
        // The preset comes after Restore because SetStep clears the step timer. For steps 21 and
        // 38 the timer also marks the first frame: at 0 step 38 sends its opening asks, at 100 it
        // sends none.
        if (c.step == 21 || c.step == 38) {
            Tutorial()->SetStepTimer(c.preset);
        } else {
            Tutorial()->SetWaitTime(c.preset);
        }
        m_stage.leaving = c.leaving;
        m_stage.moving = c.moving;
        // Starts as the opposite of the expected answer, so the check below passes only if the
        // frame has written the result.
        bool result = !c.result;
        EXPECT_EQ(Frame(c.dt, c.touched, result), c.asks);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Tutorial()->GetStep(), c.stepAfter);
        EXPECT_EQ(Tutorial()->GetSubStep(), c.subStepAfter);
    }
}

TEST_F(TutorialScriptTest, TheWaitOfStepsFourTwentySevenAndFortyOneIsOneClock)
{
    bool result = false;
    // Step 4 at sub-step 0 is the one that waits. In a run from step 3 it is skipped, so here it
    // has to be restored.
    Restore(4, 0);
    Frame(600, false, result);
    EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    // A new step keeps the time waited.
    Restore(27, 0);
    EXPECT_EQ(Tutorial()->GetWaitTime(), 600);
    // 600 from step 4 and 401 from here make 1001, just past step 27's limit of 1000. On its own,
    // 401 would not be enough.
    Frame(401, false, result);
    EXPECT_EQ(Tutorial()->GetSubStep(), 1);
    // Step 41's two seconds count what 4 and 27 already waited.
    Restore(41, 1);
    Frame(900, false, result);
    EXPECT_EQ(Tutorial()->GetWaitTime(), 1901);
    EXPECT_EQ(Tutorial()->GetSubStep(), 1);
    Frame(100, false, result);
    EXPECT_EQ(Tutorial()->GetSubStep(), 2);
    EXPECT_EQ(Tutorial()->GetWaitTime(), 2001);
}

TEST_F(TutorialScriptTest, TheStepTimerStartsAgainWithEachStep)
{
    bool result = false;
    Restore(38, 0);
    // Still within step 38's limit of 2000, so the step stays and the timer can be read. The same
    // 1500 carried into step 21 would leave it one millisecond short of ending.
    Frame(1500, false, result);
    EXPECT_EQ(Tutorial()->GetStepTimer(), 1500);
    Restore(21, 0);
    EXPECT_EQ(Tutorial()->GetStepTimer(), 0);
    // The opening asks come again because the timer is back at 0. The next frame asks nothing and
    // brings the timer to 1501, past the limit of 1500.
    EXPECT_EQ(Frame(1000, false, result), "hint mc_tutorial 0 | hide vehicle");
    EXPECT_EQ(Frame(501, false, result), "");
    EXPECT_EQ(Tutorial()->GetStep(), 22);
}

TEST_F(TutorialScriptTest, AHeldFingerSkipsNoBubble)
{
    bool result = false;
    Restore(3, 2);
    Frame(kFrame, true, result);
    ASSERT_EQ(Tutorial()->GetStep(), 4);
    // Step 4 begins at sub-step 1, which takes any touch, even the one that has just closed step
    // 3.
    ASSERT_EQ(Tutorial()->GetSubStep(), 1);
    // The same press closes step 4 at its next frame: it needs no release.
    Frame(kFrame, true, result);
    ASSERT_EQ(Tutorial()->GetStep(), 5);
    // The race's bubble at step 6, with the finger still down, waits for a
    // release and a new press.
    Restore(6, 0);
    // Several frames, because one held frame would not show that the hold is ignored for as long
    // as it lasts. Sub-step 0 of step 6 moves on only when a frame sees no finger.
    for (int i = 0; i < 3; ++i) {
        Frame(kFrame, true, result);
        EXPECT_EQ(Tutorial()->GetStep(), 6);
    }
    // The release alone does not close the bubble; it only brings the sub-step to 1, where the
    // next press counts.
    Frame(kFrame, false, result);
    EXPECT_EQ(Tutorial()->GetStep(), 6);
    Frame(kFrame, true, result);
    EXPECT_EQ(Tutorial()->GetStep(), 7);
}

TEST_F(TutorialScriptTest, TheLessonsKeepTheirCameraTargetsAndExpansion)
{
    bool result = false;
    // Running step 35 stores its camera target in the manager, and step 39 reads it back below.
    // Nothing in this test recreates the manager, so later lessons see what earlier ones stored.
    Restore(35, 0);
    Frame(kFrame, false, result);
    // The coins lesson goes back to where the building went up.
    Restore(39, 0);
    EXPECT_EQ(Frame(kFrame, false, result), "leaving? | filter 1 0 | camera 5250,0,7500");
    Restore(19, 0);
    Frame(kFrame, false, result);
    Restore(50, 0);
    Frame(kFrame, false, result);
    Restore(55, 0);
    Frame(kFrame, false, result);
    // Ordered by target index, not by the order run above: index 0 is from step 19, 1 from step
    // 35, 2 from step 50 and 3 from step 55. The third is the position the recording stage
    // answered with.
    const char* targets[] = {"6900,0,5550", "5250,0,7500", "900,0,1200", "11550,0,5400"};
    // The loop runs to the manager's own count and indexes the array with it, so a target added
    // there needs an entry here too, or the read goes past the end.
    for (int32_t i = 0; i < TutorialManager::kCameraTargetCount; ++i) {
        EXPECT_EQ(RecordingStage::Text(Tutorial()->GetCameraTarget(i)), targets[i]) << i;
    }
    // Step 50 chose this expansion. It is then the second number in the filters of steps 52 and
    // 53, which read "filter 4 1" and "filter 5 1" instead of ending in 0 as in the table.
    EXPECT_EQ(Tutorial()->GetExpansionIndex(), 1);
    // The expansion lessons filter on the expansion step 50 chose.
    Restore(52, 0);
    EXPECT_EQ(Frame(kFrame, false, result),
              "remember town | leaving? | filter 4 1 | centre 2 | dialog TUTORIAL.Intro_16.text 1 1 | paving? | camera "
              "30,0,60");
    Restore(53, 0);
    EXPECT_EQ(Frame(kFrame, false, result), "leaving? | filter 5 1 | centre 2 | dialog TUTORIAL.Intro_18.text 1 3");
}

// The game's own stage over the kit movies, with no screen on the stack.
class GameTutorialStageTest : public TownDataTest {
protected:
    void SetUp() override
    {
        // No SetStage call follows, unlike in the script tests, so GetStage gives the stage the
        // manager comes with.
        TownDataTest::SetUp();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{"dialog_bubble.swf", "tycoon.swf", "grandprix.swf"});
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        m_movies.reset();
        // The last test leaves the manager at step 35, so it is dropped here to keep that out of
        // whatever test runs next.
        TutorialManager::DestroyInstance();
        TownDataTest::TearDown();
    }
    static TutorialStage* Stage() { return TutorialManager::GetInstance()->GetStage(); }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

TEST_F(GameTutorialStageTest, TheButtonsTheLessonsNameExistAndTakeTheirState)
{
    struct Button {
        const char* movie;
        const char* clip;
    };
    // The same movie and clip names as in the script's asks. The recording stage accepts any
    // string, so a renamed clip would pass there and shows up only here.
    const Button buttons[] = {{"tycoon.swf", "main_container.btn_main"},
                              {"tycoon.swf", "race_container.btn_race"},
                              {"grandprix.swf", "mc_raceinfo.btn_cancel"},
                              {"grandprix.swf", "mc_raceinfo.btn_action"},
                              {"dialog_bubble.swf", "mc_quest_icons.btn_quest1"}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(std::string(b.movie) + " " + b.clip);
        // Checked before the state is set, because SetEnabled ignores a clip it cannot find and
        // the cause would otherwise be hard to see.
        ASSERT_TRUE(kitmovie::HostedMovies::Clip(b.movie, b.clip).isValid());
        // Off first, then on, so that both directions are seen to change the button. The movie
        // keeps the opposite sense: not enabled is "disabled" with the value "true".
        Stage()->SetEnabled(b.movie, b.clip, false);
        EXPECT_EQ(kitmovie::HostedMovies::Member(b.movie, b.clip, "disabled"), "true");
        Stage()->SetEnabled(b.movie, b.clip, true);
        EXPECT_EQ(kitmovie::HostedMovies::Member(b.movie, b.clip, "disabled"), "false");
    }
    // A clip the movie lacks is left alone.
    Stage()->SetEnabled("tycoon.swf", "no_container.btn_none", false);
}

TEST_F(GameTutorialStageTest, TheHandStandsOnTheRaceButtonOfTheRacePopup)
{
    swfcore::CharacterHandle target = kitmovie::HostedMovies::Clip("grandprix.swf", "mc_raceinfo.btn_action");
    ASSERT_TRUE(target.isValid());
    float targetX = 0.0f;
    float targetY = 0.0f;
    target.getWorldPosition(targetX, targetY);
    Stage()->PointAt("grandprix.swf", "mc_raceinfo.btn_action", 2);
    swfcore::CharacterHandle pointer =
        kitmovie::HostedMovies::Clip(TutorialManager::kMovie, TutorialManager::kPointerClip);
    ASSERT_TRUE(pointer.isValid());
    float x = -1.0f;
    float y = -1.0f;
    // Both positions are world coordinates here, so equality means the hand is drawn on the button
    // although the two clips are in different movies.
    pointer.getWorldPosition(x, y);
    EXPECT_EQ(x, targetX);
    EXPECT_EQ(y, targetY);
    EXPECT_EQ(kitmovie::HostedMovies::Frame(TutorialManager::kMovie, TutorialManager::kPointerClip), 2);
    EXPECT_TRUE(FlashManager::GetInstance()->IsVisible(TutorialManager::kMovie, TutorialManager::kPointerClip));
    Stage()->HidePointer();
    EXPECT_FALSE(FlashManager::GetInstance()->IsVisible(TutorialManager::kMovie, TutorialManager::kPointerClip));
    Stage()->SetHintVisible(TutorialManager::kLayerClip, true);
    EXPECT_TRUE(FlashManager::GetInstance()->IsVisible(TutorialManager::kMovie, TutorialManager::kLayerClip));
}

TEST_F(GameTutorialStageTest, WithoutAScreenOfItsKindAnAskDoesNothing)
{
    TutorialStage* stage = Stage();
    // With no screen there is nothing to act on, and the answer is true. The script's guarded
    // steps then wait instead of going through their asks with no effect.
    EXPECT_TRUE(stage->IsLeaving());
    // Recognisable values, so the check after the two failed lookups shows that a false answer
    // leaves the caller's position untouched.
    vector3df position(7.0f, 8.0f, 9.0f);
    EXPECT_FALSE(stage->GetExpansionPosition(1, position));
    EXPECT_FALSE(stage->GetRememberedPavingVehicle(position));
    EXPECT_EQ(RecordingStage::Text(position), "7,8,9");
    stage->RememberTown();
    // Nothing was there to remember, so no town state is created, not even an empty one.
    EXPECT_EQ(TutorialManager::GetInstance()->GetTownState(), nullptr);
    EXPECT_FALSE(stage->IsCameraMoving());
    // None of these finds its screen; none may reach past it.
    stage->SetInputFilter(1, 0);
    stage->SetInputFilterAt(2, vector3df(17.5f, 0.0f, 25.0f));
    stage->CameraTo(vector3df(5250.0f, 0.0f, 7500.0f));
    stage->DeselectObject();
    stage->RefreshCollectMarkers();
    stage->RefreshMarkers();
    stage->StopBoostEffects();
    stage->StartRace();
    stage->SetBoostGlowVisible(false);
    stage->GarageEnableOnly("home_container.btn_home");
    // Asked a second time because CameraTo has been called since, with a real target; with no
    // screen to carry it out, no movement may be reported.
    EXPECT_FALSE(stage->IsCameraMoving());

    // The script runs on the game's stage as well: a guarded step with no
    // screen stays where it is.
    TutorialManager::GetInstance()->SetStep(35);
    // Same outcome as the table's row for step 35 with a leaving screen: Update answers true and
    // the sub-step stays 0, so the lesson can still start once its screen is there.
    EXPECT_TRUE(TutorialManager::GetInstance()->Update(kFrame, false));
    EXPECT_EQ(TutorialManager::GetInstance()->GetSubStep(), 0);
}

}  // namespace tutorialscripttest
