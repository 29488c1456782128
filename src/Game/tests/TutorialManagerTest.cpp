// The tutorial's step store: the step kept in the profile and saved when it
// changes, the sub-step counter, the skip switch and the race waypoints; and
// its hints over the kit's "dialog_bubble.swf": bubbles, portrait vehicles,
// the pointing hand and the race events.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"

namespace tutorialmanagertest {

// The version, then the tutorial step, as the profile save starts.
int32_t SavedStep(const std::string& image)
{
    // A profile image shorter than its first two 32-bit fields has no step to read. The -1
    // returned then differs from the steps the tests compare with, 12 and 1, so a truncated save
    // fails the comparison instead of reading out of range.
    if (image.size() < 8) {
        return -1;
    }
    uint32_t value = 0;
    // The step is stored low byte first, so the loop starts at its highest byte, 7, and ends at
    // its lowest, 4. The bytes 0C 00 00 00 at 4 to 7 give 12.
    for (int i = 7; i >= 4; --i) {
        // The cast to uint8_t comes before the widening: where char is signed, a byte of 0x80 or
        // more would otherwise extend its sign over the bytes already gathered.
        value = (value << 8) | static_cast<uint8_t>(image[static_cast<size_t>(i)]);
    }
    return static_cast<int32_t>(value);
}

// The profile is saved in the test's folder (the working directory).
class TutorialManagerTest : public TownDataTest {
protected:
    // The skip switch is static, so it outlives the manager and would carry over into the next
    // test. Restart and SetSkipped(false) both leave it off, while the restart test asserts that
    // it starts on.
    void TearDown() override
    {
        TutorialManager::s_SkipTutorial = true;
        TownDataTest::TearDown();
    }
    // The instance is fetched anew on each call because some tests destroy it halfway. A pointer
    // kept from before DestroyInstance would dangle.
    static TutorialManager* Tutorial() { return TutorialManager::GetInstance(); }
};

TEST_F(TutorialManagerTest, ANewStepSavesTheProfileAtOnceTheStoredOneDoesNot)
{
    // The fixture's profile starts at step 61, which is why setting 61 below counts as no change.
    // With another starting step the first half of the test would see a save.
    ASSERT_EQ(Profile()->GetTutorialStep(), 61);
    // The file is removed first so that its presence afterwards can only come from the SetStep
    // calls below.
    std::filesystem::remove(UserData::kSaveFileName);
    const int32_t requests = Profile()->GetSaveRequestCount();
    Tutorial()->SetStep(61);
    EXPECT_EQ(Profile()->GetSaveRequestCount(), requests);
    EXPECT_FALSE(m_folder.Has(UserData::kSaveFileName));

    Tutorial()->SetStep(12);
    // The request count alone would also rise for a save put off until later. The file read
    // straight after the call, and IsChanged being false, show that the write has already
    // happened.
    EXPECT_EQ(Profile()->GetSaveRequestCount(), requests + 1);
    ASSERT_TRUE(m_folder.Has(UserData::kSaveFileName));
    EXPECT_EQ(SavedStep(m_folder.Read(UserData::kSaveFileName)), 12);
    EXPECT_FALSE(Profile()->IsChanged());
    EXPECT_EQ(Profile()->GetTutorialStep(), 12);
}

TEST_F(TutorialManagerTest, TheTutorialRunsFromStepOneToSixty)
{
    // The rows sit on both edges of the active range, 0 and 1, then 60 and 61. Being active is not
    // enough to be a results step: 8, 12 and 15 are, while 1, 13 and 60 are active without it.
    struct Case {
        int32_t step;
        bool active;
        bool results;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {8, true, true},   {12, true, true},
                          {13, true, false}, {15, true, true}, {60, true, false}, {61, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Tutorial()->SetStep(c.step);
        EXPECT_EQ(Tutorial()->GetStep(), c.step);
        EXPECT_EQ(Tutorial()->IsActive(), c.active);
        EXPECT_EQ(Tutorial()->IsResultsStep(), c.results);
    }
    EXPECT_EQ(TutorialManager::GetFirstStep(), 1);
}

TEST_F(TutorialManagerTest, SubStepsCountUntilTheNextStep)
{
    Tutorial()->SetStep(14);
    EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    // Three different calls, one counter: each adds one to the same value, so both getters read 3
    // afterwards. Code that counts actions or events therefore also moves the step's script along.
    Tutorial()->NextSubStep();
    Tutorial()->CountAction();
    Tutorial()->IncrementEventCounter();
    EXPECT_EQ(Tutorial()->GetSubStep(), 3);
    EXPECT_EQ(Tutorial()->GetEventCounter(), 3);
    // The same step again starts it over too.
    Tutorial()->SetStep(14);
    EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    EXPECT_EQ(Tutorial()->GetStepTimer(), 0);
    // The wait is 0 here because no Update has run yet. SetStep does not clear it, unlike the step
    // timer, as the script tests show with a wait carried from step 4 into step 27.
    EXPECT_EQ(Tutorial()->GetWaitTime(), 0);
}

TEST_F(TutorialManagerTest, RestartClearsTheSkipAndGoesToStepOne)
{
    ASSERT_TRUE(TutorialManager::s_SkipTutorial);
    // The sub-step is moved off 0 first, otherwise the check for 0 after Restart would pass
    // without any reset.
    Tutorial()->NextSubStep();
    Tutorial()->Restart();
    EXPECT_FALSE(TutorialManager::s_SkipTutorial);
    EXPECT_FALSE(TutorialManager::IsSkipped());
    EXPECT_EQ(Tutorial()->GetStep(), 1);
    EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    EXPECT_EQ(Profile()->GetTutorialStep(), 1);
    // Restart stores its step the same way SetStep does: the profile in memory and the file on
    // disk both hold 1.
    EXPECT_EQ(SavedStep(m_folder.Read(UserData::kSaveFileName)), 1);
}

TEST_F(TutorialManagerTest, ANewManagerReadsTheStoredStepUnlessTheTutorialIsSkipped)
{
    Tutorial()->SetStep(37);
    struct Case {
        bool skipped;
        int32_t step;
    };
    // The skipped case runs first on purpose. Its manager reports step 0 while the profile holds
    // 37, and the second case then reads 37, so starting skipped has not overwritten the stored
    // step.
    const Case cases[] = {{true, 0}, {false, 37}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skipped);
        // The switch has to be set before the new manager exists, since the stored step is taken
        // up when the manager is created. The next Tutorial() call after DestroyInstance creates
        // it.
        TutorialManager::SetSkipped(c.skipped);
        TutorialManager::DestroyInstance();
        EXPECT_EQ(Tutorial()->GetStep(), c.step);
        EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    }
}

TEST_F(TutorialManagerTest, ThreeRaceWaypointsHaveEvents)
{
    struct Case {
        int32_t waypoint;
        int32_t event;
    };
    // Event numbers do not follow the order of the waypoints: 185 gives 0, 120 gives 1 and 265
    // gives 2. The neighbours 121 and 264 give -1, so a waypoint must match exactly rather than
    // merely be passed.
    const Case cases[] = {{120, 1}, {185, 0}, {265, 2}, {0, -1}, {121, -1}, {264, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waypoint);
        EXPECT_EQ(Tutorial()->GetWaypointEvent(c.waypoint), c.event);
    }
}

// A windowless driver with the menu design space's screen size, which the
// portrait stage takes for its picture.
class ScreenDriver : public RecordingDriver {
public:
    ScreenDriver() { setScreenArea(tessel::core::vector2di(1136, 640), tessel::core::vector2di(0, 0)); }
};

// The kit's bubble and race movies on the UI host, the tutorial's texts, and
// a scene whose driver gives the portrait stage a 1136 x 640 picture.
class TutorialHintsTest : public TutorialManagerTest {
protected:
    void SetUp() override
    {
        TutorialManagerTest::SetUp();
        // An instance left by an earlier test would still hold that test's state, so it goes
        // before the new scene is set up. The GetInstance call further down then builds one
        // against this scene and driver.
        DialogVehicleManager::DestroyInstance();
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_camera = new tessel::scene::CCameraSceneNode();
        m_scene->setActiveCamera(m_camera.get());
        m_game.SetSceneManager(m_scene.get());
        m_movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(),
                                                            std::initializer_list<const char*>{kMovie, kRaceMovie});
        ASSERT_TRUE(m_movies->written);
        // Each entry is a key, a tab, the text and a line feed. Only these two keys have texts, so
        // a test that reads a bubble has to use one of them.
        m_strings = std::make_unique<GameStringTable>(m_folder, m_game,
                                                      "TUTORIAL.Intro_02.text\tMind the curve\n"
                                                      "TUTORIAL.Intro_06.text\tPress nitro\n");
        const tessel::core::recti& source = DialogVehicleManager::GetInstance()->GetSourceRect();
        // The rectangles expected later are worked out from 1136 by 640. Asserting the size here
        // makes a wrong driver size fail in one place instead of in each rectangle.
        ASSERT_EQ(source.getWidth(), 1136);
        ASSERT_EQ(source.getHeight(), 640);
    }
    void TearDown() override
    {
        m_strings.reset();
        // The vehicle manager was made while this scene was current, so it is destroyed before the
        // movies go and before the scene is taken away from the game.
        DialogVehicleManager::DestroyInstance();
        m_movies.reset();
        m_game.SetSceneManager(nullptr);
        m_scene->setActiveCamera(nullptr);
        m_scene->getRootSceneNode()->removeAll();
        TutorialManagerTest::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static bool Visible(const std::string& clip) { return Flash()->IsVisible(kMovie, clip.c_str()); }
    static std::string Bubble(int slot, const char* rest = "")
    {
        // Slot 2 with ".anim.tf" gives "mc_tutorial.Dialog_2.anim.tf", the bubble's text field.
        // Without the second argument the path names the bubble clip itself.
        return "mc_tutorial.Dialog_" + std::to_string(slot) + rest;
    }
    // The bubbles shown, as their slots.
    static std::vector<int> ShownBubbles()
    {
        // All four slots are collected instead of stopping at the first, so a bubble left up
        // beside the new one makes the list two long and fails the comparison.
        std::vector<int> shown;
        for (int i = 0; i < 4; ++i) {
            if (Visible(Bubble(i))) {
                shown.push_back(i);
            }
        }
        return shown;
    }
    static std::string Text(int slot)
    {
        return kitmovie::HostedMovies::Member(kMovie, Bubble(slot, ".anim.tf").c_str(), "text");
    }
    static void Position(swfcore::CharacterHandle clip, float& x, float& y, bool world)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, and x and y then
        // keep the values they came with. It also requires a void return, hence the reference
        // parameters.
        ASSERT_TRUE(clip.isValid());
        if (world) {
            clip.getWorldPosition(x, y);
        } else {
            clip.getPosition(x, y);
        }
    }

    static constexpr const char* kMovie = "dialog_bubble.swf";
    static constexpr const char* kRaceMovie = "free_ride.swf";
    static constexpr const char* kPointer = "mc_tutorial.ButtonPointer";
    // Members are destroyed in reverse order, so the driver is declared before the scene that is
    // built on it.
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new ScreenDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_camera;
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    std::unique_ptr<GameStringTable> m_strings;
};

TEST_F(TutorialHintsTest, ABubbleShowsAloneWithItsTextIconSoundAndVehicle)
{
    struct Case {
        int32_t portrait;
        int32_t slot;
        // The sound goes with the portrait, not with the bubble: portrait 1 in slot -1 still plays
        // it, and portrait -1 in slot 1 does not. A vehicle needs both a slot and portrait 1 or 2.
        bool sound;
        const char* vehicle;  // the Show line's tail, null for none
        // Left, top, right, bottom. A quarter of the picture is 568 by 320 and a sixth of 1136 is
        // 189.33. On the left that runs from -189.33 to 378.67, rounded to -189 and 379; on the
        // right from 757.33 to 1325.33, rounded to 757 and 1325. Slots 2 and 3 use the lower half.
        const char* rect;     // the display rectangle's line tail
    };
    // W = 1136, H = 640: a quarter of the picture, a sixth of W beyond the
    // bubble's side of the screen.
    const Case cases[] = {
        {1, 0, true, "KORVALE 0 0 50 80 1 1 0", "-189 0 379 320"},
        {2, 1, true, "BRUNDT 0 0 50 10 1 1 0", "757 0 1325 320"},
        {1, 2, true, "KORVALE 0 0 50 80 1 1 0", "-189 320 379 640"},
        {2, 3, true, "BRUNDT 0 0 50 10 1 1 0", "757 320 1325 640"},
        {0, 2, true, nullptr, nullptr},
        {-1, 1, false, nullptr, nullptr},
        {1, -1, true, nullptr, nullptr},
        {2, -1, true, nullptr, nullptr},
        {-1, -1, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("portrait " + std::to_string(c.portrait) + " in slot " + std::to_string(c.slot));
        // Every case starts with a bubble and its vehicle up elsewhere.
        Tutorial()->ShowDialog("TUTORIAL.Intro_06.text", 2, 3);
        ASSERT_TRUE(Tutorial()->IsDialogVehicleShown());
        // The trace starts after the first bubble, whose own sound and vehicle lines would
        // otherwise be counted with those of the call under test.
        TraceLog trace;
        Tutorial()->ShowDialog("TUTORIAL.Intro_02.text", c.portrait, c.slot);
        EXPECT_EQ(ShownBubbles(), c.slot >= 0 ? std::vector<int>{c.slot} : std::vector<int>{});
        if (c.slot >= 0) {
            EXPECT_EQ(Text(c.slot), "Mind the curve");
            if (c.portrait >= 0) {
                EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, Bubble(c.slot, ".anim.Icon").c_str()), c.portrait);
            }
        }
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_popup"), c.sound ? 1 : 0);
        EXPECT_EQ(trace.Starting("DialogVehicleManager::Show "),
                  c.vehicle != nullptr
                      ? std::vector<std::string>{std::string("DialogVehicleManager::Show ") + c.vehicle}
                      : std::vector<std::string>{});
        EXPECT_EQ(trace.Starting("DialogVehicleManager::SetDisplayRect "),
                  c.rect != nullptr
                      ? std::vector<std::string>{std::string("DialogVehicleManager::SetDisplayRect ") + c.rect}
                      : std::vector<std::string>{});
        // Without a vehicle of its own the bubble keeps no other one.
        EXPECT_EQ(trace.Count("DialogVehicleManager::ClearImage"), c.vehicle != nullptr ? 0 : 1);
        EXPECT_EQ(Tutorial()->IsDialogVehicleShown(), c.vehicle != nullptr);
    }
}

TEST_F(TutorialHintsTest, AShownVehicleIsDrawnAndMovedBeforeEachFrame)
{
    struct Case {
        int32_t portrait;
        int drawn;
    };
    const Case cases[] = {{1, 1}, {2, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portrait);
        Tutorial()->ShowDialog("TUTORIAL.Intro_02.text", c.portrait, 1);
        TraceLog trace;
        EXPECT_FALSE(Tutorial()->Update(16, false));
        EXPECT_EQ(trace.Count("DialogVehicleManager::RenderToTexture 1 0"), c.drawn);
        EXPECT_EQ(trace.Count("DialogVehicleManager::Update 16"), c.drawn);
        if (c.drawn > 0) {
            // Drawing comes before moving, so the picture of a frame shows the vehicle as the
            // previous update left it.
            EXPECT_LT(trace.Find("DialogVehicleManager::RenderToTexture"), trace.Find("DialogVehicleManager::Update"));
        }
        // The scene's own camera is back for the scene.
        EXPECT_EQ(m_scene->getActiveCamera().get(), m_camera.get());
    }
    Tutorial()->HideDialogVehicle();
    TraceLog trace;
    Tutorial()->Update(16, true);
    // Count accepts part of a line, so the bare class prefix covers each traced call of the
    // vehicle manager, not just drawing and moving.
    EXPECT_EQ(trace.Count("DialogVehicleManager::"), 0);
}

TEST_F(TutorialHintsTest, ThePointerStandsOnItsTargetInWhicheverMovie)
{
    struct Case {
        const char* movie;
        const char* target;
        int32_t frame;
    };
    const Case cases[] = {
        {kRaceMovie, "mc_nitro.pointer", 1},
        {kMovie, "mc_quest_icons.btn_quest3", 2},
        {kMovie, "mc_tutorial.Dialog_2", 4},
        {kRaceMovie, "mc_nitro", 0},
    };
    swfcore::CharacterHandle pointer = Flash()->GetCharacterHandle(kMovie, kPointer);
    ASSERT_TRUE(pointer.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + " " + c.target);
        // Hiding the hand before each case makes the visibility check at the end prove that
        // PointAt itself shows it.
        Tutorial()->HidePointer();
        ASSERT_FALSE(Visible(kPointer));
        swfcore::CharacterHandle target = Flash()->GetCharacterHandle(c.movie, c.target);
        float targetX = 0.0f;
        float targetY = 0.0f;
        Position(target, targetX, targetY, true);
        Tutorial()->PointAt(target, c.frame);
        float x = -1.0f;
        float y = -1.0f;
        // The target is read in world coordinates and the hand in local ones. PointAt copies the
        // first into the second, which puts the hand on the target only while its parent layer has
        // no offset of its own.
        Position(pointer, x, y, false);
        EXPECT_EQ(x, targetX);
        EXPECT_EQ(y, targetY);
        // The tutorial layer stands at the stage's origin: the hand is where
        // its target is.
        Position(pointer, x, y, true);
        EXPECT_EQ(x, targetX);
        EXPECT_EQ(y, targetY);
        EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, kPointer), c.frame);
        EXPECT_TRUE(Visible(kPointer));
    }
    // Pointed at nothing, the hand shows where it last stood.
    float beforeX = 0.0f;
    float beforeY = 0.0f;
    Position(pointer, beforeX, beforeY, false);
    // The path names no clip, so the handle is invalid. PointAt must then leave the position alone
    // and still show the hand.
    Tutorial()->PointAt(Flash()->GetCharacterHandle(kRaceMovie, "mc_nitro.no_such_clip"), 1);
    float x = 0.0f;
    float y = 0.0f;
    Position(pointer, x, y, false);
    EXPECT_EQ(x, beforeX);
    EXPECT_EQ(y, beforeY);
    EXPECT_TRUE(Visible(kPointer));

    // A screen point is where the hand is drawn, in the hint movie's own
    // stage units.
    Tutorial()->ShowPointerAt(568, 332, 2);
    pointer.getWorldPosition(x, y);
    moviescreenpoint::StageToScreen(Flash()->GetMovie(kMovie), x, y);
    // The earlier positions are copied and compare exactly. This one is converted from screen to
    // stage units and back, so it gets a small tolerance.
    EXPECT_NEAR(x, 568.0f, 1.5f);
    EXPECT_NEAR(y, 332.0f, 1.5f);
    EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, kPointer), 2);
    EXPECT_TRUE(Visible(kPointer));
    Tutorial()->Restart();
    EXPECT_FALSE(Visible(kPointer));
}

TEST_F(TutorialHintsTest, ARaceWaypointMovesOnlyItsOwnStep)
{
    struct Case {
        int32_t waypoint;
        int32_t step;
        // Waypoint 120 moves step 28 to 30 and not to 29; the other two go to the following
        // number. In the rows where nothing should happen, this equals `step`.
        int32_t next;  // the step afterwards; `step` for nothing done
        int bubble;    // the bubble shown afterwards, -1 for none
        const char* text;
        const char* vehicle;
        bool pointer;
        bool hintsHidden;  // the touch and swipe hints
    };
    const Case cases[] = {
        {185, 5, 6, 0, "Mind the curve", "KORVALE", false, false},
        {120, 28, 30, -1, nullptr, nullptr, false, true},
        {265, 13, 14, 0, "Press nitro", "BRUNDT", true, false},
        // Known waypoints in other steps, and other waypoints in the steps
        // that wait for one.
        {185, 13, 13, -1, nullptr, nullptr, false, false},
        {185, 6, 6, -1, nullptr, nullptr, false, false},
        {120, 5, 5, -1, nullptr, nullptr, false, false},
        {120, 29, 29, -1, nullptr, nullptr, false, false},
        {265, 28, 28, -1, nullptr, nullptr, false, false},
        {265, 61, 61, -1, nullptr, nullptr, false, false},
        {184, 5, 5, -1, nullptr, nullptr, false, false},
        {121, 28, 28, -1, nullptr, nullptr, false, false},
        {266, 13, 13, -1, nullptr, nullptr, false, false},
        {0, 13, 13, -1, nullptr, nullptr, false, false},
        {-1, 5, 5, -1, nullptr, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("waypoint " + std::to_string(c.waypoint) + " at step " + std::to_string(c.step));
        Tutorial()->SetStep(c.step);
        // The sub-step is raised to 1 so that the two outcomes differ afterwards: 0 where the step
        // moved, still 1 where the waypoint was ignored.
        Tutorial()->NextSubStep();
        // Slot -1 takes down the bubble of the previous case, and portrait -1 does so without a
        // sound or a vehicle.
        Tutorial()->ShowDialog("", -1, -1);
        Tutorial()->HidePointer();
        Flash()->SetVisible(kMovie, "mc_tutorial", false);
        // Both hints are switched on so that hiding them can be seen. IsVisible reports a clip's
        // own flag: they still count as visible in the ignored rows, although the layer that holds
        // them is hidden.
        Flash()->SetVisible(kMovie, "mc_tutorial.Touch", true);
        Flash()->SetVisible(kMovie, "mc_tutorial.Swipe", true);
        // Taken after SetStep, which may itself have saved, so only a save made by the waypoint is
        // counted.
        const int32_t saves = Profile()->GetSaveRequestCount();
        TraceLog trace;
        Tutorial()->OnRaceWaypoint(c.waypoint);
        const bool moved = c.next != c.step;
        EXPECT_EQ(Tutorial()->GetStep(), c.next);
        EXPECT_EQ(Profile()->GetTutorialStep(), c.next);
        EXPECT_EQ(Profile()->GetSaveRequestCount(), saves + (moved ? 1 : 0));
        EXPECT_EQ(Tutorial()->GetSubStep(), moved ? 0 : 1);
        EXPECT_EQ(ShownBubbles(), c.bubble >= 0 ? std::vector<int>{c.bubble} : std::vector<int>{});
        EXPECT_EQ(Visible("mc_tutorial"), c.bubble >= 0);
        if (c.bubble >= 0) {
            EXPECT_EQ(Text(c.bubble), c.text);
            EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_popup"), 1);
            EXPECT_EQ(trace.Count(std::string("DialogVehicleManager::Show ") + c.vehicle), 1);
        } else {
            EXPECT_EQ(trace.Count("AuloSoundManager::Play"), 0);
            EXPECT_EQ(trace.Count("DialogVehicleManager::"), 0);
        }
        EXPECT_EQ(Visible(kPointer), c.pointer);
        if (c.pointer) {
            float x = 0.0f;
            float y = 0.0f;
            float targetX = 0.0f;
            float targetY = 0.0f;
            Position(Flash()->GetCharacterHandle(kMovie, kPointer), x, y, false);
            Position(Flash()->GetCharacterHandle(kRaceMovie, "mc_nitro.pointer"), targetX, targetY, true);
            EXPECT_EQ(x, targetX);
            EXPECT_EQ(y, targetY);
            EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, kPointer), 1);
        }
        EXPECT_EQ(Visible("mc_tutorial.Touch"), !c.hintsHidden);
        EXPECT_EQ(Visible("mc_tutorial.Swipe"), !c.hintsHidden);
    }
}

TEST_F(TutorialHintsTest, AnEventWithoutAWaypointChangesNothing)
{
    // Events 0 to 2 belong to waypoints; 3 is the first number past them, and -1 is what
    // GetWaypointEvent returns for an unknown waypoint. The steps are the three that do react to
    // an event of their own.
    for (const int32_t event : {3, -1, 100}) {
        for (const int32_t step : {5, 13, 28}) {
            SCOPED_TRACE(std::to_string(event) + " at " + std::to_string(step));
            Tutorial()->SetStep(step);
            const int32_t saves = Profile()->GetSaveRequestCount();
            Tutorial()->OnEvent(event);
            EXPECT_EQ(Tutorial()->GetStep(), step);
            EXPECT_EQ(Profile()->GetSaveRequestCount(), saves);
        }
    }
}

TEST_F(TutorialHintsTest, WithoutABuilderOnTopTheCameraStaysStill)
{
    Tutorial()->CameraTo(tessel::core::vector3df(300.0f, 0.0f, 600.0f));
    // The target lies well away from the origin, so a camera that had accepted it would be under
    // way at this point.
    EXPECT_FALSE(Tutorial()->IsCameraMoving());
}

}  // namespace tutorialmanagertest
