// The tutorial steps that the screens themselves move on, each on the real
// screen through the event that moves it: the cinematic's release, the
// results' own bubble and their leaving, the town builder's resume, its race
// button and its tap on a finished expansion, and the start-race popup's
// race start. One table per kind of screen; the rows of the screens whose
// own tests already drive them (garage, quest book, notification popup, the
// expansion purchase) are named at the end.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Cinematic.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_ProgressPopup.h"
#include "Game/States/GS_RaceState.h"
#include "Game/States/GS_Results.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/States/GS_StartRace.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "MovieScreenPoint.h"
#include "ResultsNatives.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CSceneManager.h"

namespace tutorialtransitionstest {

using tessel::core::vector2di;
using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

constexpr const char* kHints = TutorialManager::kMovie;
constexpr const char* kPointer = TutorialManager::kPointerClip;

gxStateStack* Stack()
{
    return gxStateStack::GetInstance();
}

FlashManager* Flash()
{
    return FlashManager::GetInstance();
}

TutorialManager* Tutorial()
{
    return TutorialManager::GetInstance();
}

// The screen the tested one comes up over.
class Below : public GS_StateBase {
public:
    void Render() override {}
};

// The key of the dialog on top of the stack, "" when no dialog is.
std::string TopDialog()
{
    auto* dialog = dynamic_cast<GS_Dialog*>(Stack()->GetCurrentState());
    return dialog != nullptr ? dialog->GetScriptKey() : "";
}

// A press and release at the centre of `clip` of `movie`, through the
// movie's cursor.
void ClickClip(const char* movie, const char* clip)
{
    swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(movie, clip);
    ASSERT_TRUE(handle.isValid()) << clip;
    swfcore::Rect bounds;
    handle.getWorldBounds(bounds);
    for (bool pressed : {false, true, false}) {
        swfcore::RenderFX::CursorInput cursor;
        cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
        cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
        cursor.pressed = pressed;
        moviescreenpoint::StageToScreen(Flash()->GetMovie(movie), cursor.x, cursor.y);
        Flash()->GetMovie(movie)->updateCursor(cursor, 0);
        Flash()->Update(0);
    }
}

// ---- The cinematic: its release moves step 1 to 3 and 17 to 18 ----

class CinematicTransitionsTest : public TownDataTest {
protected:
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        TownDataTest::TearDown();
    }
};

TEST_F(CinematicTransitionsTest, TheReleaseMovesTheTutorialOn)
{
    const struct {
        int32_t step;
        int32_t stepAfter;
    } rows[] = {{1, 3}, {17, 18}, {2, 2}, {16, 16}, {61, 61}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        auto* below = new Below();
        Stack()->PushState(below);
        Stack()->Update(16);
        Tutorial()->SetStep(row.step);
        Stack()->PushState(new GS_Cinematic("cine_01.mp4"));
        Stack()->Update(16);
        // Its first frame pops it; the release comes with the pop.
        for (int frame = 0; frame < 3 && Stack()->GetCurrentState() != below; ++frame) {
            Stack()->Update(16);
        }
        EXPECT_EQ(Stack()->GetCurrentState(), below);
        EXPECT_EQ(Tutorial()->GetStep(), row.stepAfter);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// ---- The results: their bubble at 8, 12 and 15, and their leaving ----

class ResultsTransitionsTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        Data()->SetRaceCommand(GS_RaceState::kCommandNone);
        Profile()->SetRaceTargetTimes(40000.0f);
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{GS_Results::kMovie, "grandprix.swf", kHints});
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_movies.reset();
        TownDataTest::TearDown();
    }

    // The results of a won race pushed over a race and current.
    GS_Results* Push()
    {
        m_race = new Below();
        Stack()->PushState(m_race);
        Stack()->Update(0);
        auto* results = new GS_Results(true, 37000, 30000, 0, 1, 0);
        Stack()->PushState(results);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), results);
        return results;
    }
    static bool BubbleShown() { return Flash()->IsVisible(kHints, "mc_tutorial.Dialog_3"); }

    resultsnatives::PlayerLibraryScope m_player;
    Below* m_race = nullptr;
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// The bubble needs a frame without a finger and then a touch; this long
// after it closed the step moves on and the results end: at 9 and 12 with
// their dialog over the results, after which the race runs again, at 16
// handing the race over to the garage.
TEST_F(ResultsTransitionsTest, TheClosedBubbleMovesTheTutorialOnAndEndsTheResults)
{
    enum How { kBubble, kContinue };
    const struct {
        const char* what;
        int32_t step;
        How how;
        bool fingerFromRace;
        int32_t waited;
        int32_t stepAfter;
        const char* dialog;
        bool resultsStay;
        int32_t raceCommand;
    } rows[] = {
        {"8: bubble closed", 8, kBubble, false, 250, 10, "DIALOG.IntroFPP_02.text", true, 0},
        {"8: a finger held from the race", 8, kBubble, true, 250, 10, "DIALOG.IntroFPP_02.text", true, 0},
        {"8: not yet", 8, kBubble, false, 249, 8, "", true, 0},
        {"12: bubble closed", 12, kBubble, false, 250, 13, "DIALOG.IntroFPP_03.text", true, 0},
        {"15: bubble closed", 15, kBubble, false, 250, 16, "", false, GS_RaceState::kCommandContinue},
        {"9: left", 9, kContinue, false, 0, 10, "DIALOG.IntroFPP_02.text", true, GS_RaceState::kCommandQuit},
        {"12: left", 12, kContinue, false, 0, 13, "DIALOG.IntroFPP_03.text", true, GS_RaceState::kCommandQuit},
        {"61: no bubble", 61, kBubble, false, 250, 61, "", true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Tutorial()->SetStep(row.step);
        Data()->SetRaceCommand(GS_RaceState::kCommandNone);
        Flash()->SetVisible(kHints, "mc_tutorial", false);
        GS_Results* results = Push();
        if (row.how == kContinue) {
            results->Continue();
        } else {
            if (row.fingerFromRace) {
                results->OnTouchBegan(1, 10, 10);
            }
            Stack()->Update(16);
            const bool tutorial = row.step != 61;
            EXPECT_EQ(Flash()->IsVisible(kHints, "mc_tutorial"), tutorial);
            EXPECT_EQ(BubbleShown(), tutorial);
            if (row.fingerFromRace) {
                // Held on, the finger closes nothing.
                Stack()->Update(16);
                Stack()->Update(16);
                EXPECT_EQ(BubbleShown(), tutorial);
                results->OnTouchEnded(1, 10, 10);
            }
            Stack()->Update(16);
            results->OnTouchBegan(1, 10, 10);
            Stack()->Update(16);
            EXPECT_FALSE(BubbleShown());
            results->OnTouchEnded(1, 10, 10);
            EXPECT_EQ(Tutorial()->GetStep(), row.step) << "not before the wait";
            // The wait in frames of uneven length, the last one a single
            // millisecond.
            for (int32_t left = row.waited; left > 0;) {
                const int32_t frame = left > 1 ? (left - 1 < 100 ? left - 1 : 100) : 1;
                Stack()->Update(frame);
                left -= frame;
            }
        }
        EXPECT_EQ(Tutorial()->GetStep(), row.stepAfter);
        EXPECT_EQ(Data()->GetRaceCommand(), row.raceCommand);
        Stack()->Update(16);
        EXPECT_EQ(TopDialog(), row.dialog);
        const bool resultsOnStack =
            Stack()->GetCurrentState() == results || Stack()->GetState(Stack()->GetStateIndex() - 1) == results;
        EXPECT_EQ(resultsOnStack, row.resultsStay);
        if (!row.resultsStay) {
            EXPECT_EQ(Stack()->GetCurrentState(), m_race);
        }
        if (row.dialog[0] != '\0') {
            // The dialog gone, the results leave and the race runs again
            // for the next lesson.
            Stack()->PopState();
            Stack()->Update(16);
            Stack()->Update(16);
            EXPECT_EQ(Stack()->GetCurrentState(), m_race);
            EXPECT_EQ(Data()->GetRaceCommand(), GS_RaceState::kCommandReplay);
            EXPECT_EQ(Tutorial()->GetStep(), row.stepAfter);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// ---- The town builder: its resume, its race button, a finished expansion ----

class TownProbe : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_PavingVehicleModel;
};

class TownTransitionsTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        DataManager::SetWallClock(&tycoonbuilderfixture::FixedClock);
        towncameratestoptions::SetTownCameraOptions();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{"tycoon.swf", PlayerHUD::kMovie, kHints, GS_StartRace::kMovie,
                                               GS_NotEnough::kMovie, GS_ProgressPopup::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        tycoonbuilderfixture::ClearStack();
        m_game.SetSceneManager(nullptr);
        m_movies.reset();
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    static TownProbe* PushTown()
    {
        auto* town = tycoonbuilderfixture::PushOverPlainState<TownProbe>();
        town->GetCamera().clearBounds();
        return town;
    }
    static bool HudShows(const char* clip) { return Flash()->IsVisible(PlayerHUD::kMovie, clip); }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// Back in the town after the garage, after a race and after the quest
// lesson's race, the builder's resume moves the tutorial on, with its
// dialog and the HUD counters of the lesson; after the last race it ends
// the tutorial.
TEST_F(TownTransitionsTest, TheBuildersResumeMovesTheTutorialOn)
{
    const struct {
        int32_t step;
        int32_t stepAfter;
        const char* dialog;
        bool fuel, coins, cash;
    } rows[] = {
        {18, 35, "DIALOG.IntroFPP_04.text", false, false, false},
        {23, 50, "", true, true, false},
        {33, 34, "DIALOG.IntroFPP_05.text", true, true, true},
        {32, 61, "", true, true, true},
        {35, 35, "", true, true, true},
        {61, 61, "", true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        PlayerHUD* hud = PlayerHUD::GetInstance();
        hud->SetFuelVisible(true);
        hud->SetCoinsVisible(true);
        hud->SetCashVisible(true);
        Tutorial()->SetStep(row.step);
        TownProbe* town = PushTown();
        EXPECT_EQ(Tutorial()->GetStep(), row.stepAfter);
        EXPECT_EQ(HudShows("money_bar.mc_fuel"), row.fuel);
        EXPECT_EQ(HudShows("money_bar.mc_coins"), row.coins);
        EXPECT_EQ(HudShows("money_bar.mc_cash"), row.cash);
        Stack()->Update(16);
        EXPECT_EQ(TopDialog(), row.dialog);
        if (row.dialog[0] != '\0') {
            EXPECT_EQ(ZKLegacy::System::gxGameState::GetParent(0, Stack()->GetCurrentState()), town);
        }
        tycoonbuilderfixture::ClearStack();
    }
}

// The HUD's race button raises the sub-step of the two race lessons and
// opens the rival race's start popup.
TEST_F(TownTransitionsTest, TheRaceButtonRaisesTheRaceLessonsSubStep)
{
    const struct {
        int32_t step;
        int32_t raised;
    } rows[] = {{22, 1}, {55, 1}, {61, 0}, {50, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        Tutorial()->SetStep(61);
        TownProbe* town = PushTown();
        Tutorial()->SetStep(row.step);
        Tutorial()->NextSubStep();
        const int32_t before = Tutorial()->GetSubStep();
        ClickClip("tycoon.swf", "race_container.btn_race");
        EXPECT_EQ(Tutorial()->GetSubStep(), before + row.raised);
        EXPECT_EQ(Tutorial()->GetStep(), row.step);
        Stack()->Update(16);
        auto* popup = dynamic_cast<GS_StartRace*>(Stack()->GetCurrentState());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->GetMode(), GS_StartRace::kRivalRaceMode);
        EXPECT_EQ(ZKLegacy::System::gxGameState::GetParent(0, popup), town);
        tycoonbuilderfixture::ClearStack();
    }
}

// At step 53 a tap on the paving vehicle of a finished expansion hides the
// hints, opens the progress popup and sets step 54, whose next sub-step
// comes with the popup's release; the expansion is revealed at any step.
TEST_F(TownTransitionsTest, ATapOnAFinishedExpansionOpensTheProgressPopupAtStep53)
{
    const struct {
        int32_t step;
        int32_t stepAfter;
        bool popup;
    } rows[] = {{53, 54, true}, {52, 52, false}, {61, 61, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        Tutorial()->SetStep(61);
        TownProbe* town = PushTown();
        // Expansion 1 built, its paving vehicle standing on grid (9, 0, 9).
        town->m_Expansions.assign(2, ExpansionRecord{});
        town->m_Expansions[1].State = 5;
        boost::intrusive_ptr<tessel::scene::CMesh> mesh = new tessel::scene::CMesh();
        mesh->setBoundingBox(tessel::core::aabbox3df(-150.0f, 0.0f, -150.0f, 150.0f, 300.0f, 150.0f));
        town->m_PavingVehicleModel =
            new tessel::scene::CMeshSceneNode(mesh.get(), -1, TycoonObject::GridToWorld(vector3df(9.0f, 0.0f, 9.0f)));
        town->m_PavingVehicleModel->updateAbsolutePosition();
        const vector2di finger = tycoonbuilderfixture::Aim(*town, vector3df(9.0f, 0.0f, 9.0f));
        Flash()->SetVisible(kHints, "mc_tutorial", true);
        Tutorial()->SetStep(row.step);

        town->HandleTap(finger, 16.0f);
        EXPECT_EQ(Tutorial()->GetStep(), row.stepAfter);
        EXPECT_EQ(Flash()->IsVisible(kHints, "mc_tutorial"), !row.popup);
        EXPECT_EQ(town->m_Expansions[1].State, 6) << "revealing";
        Stack()->Update(16);
        auto* popup = dynamic_cast<GS_ProgressPopup*>(Stack()->GetCurrentState());
        EXPECT_EQ(popup != nullptr, row.popup);
        if (popup != nullptr) {
            // Its release, once closed, raises step 54's sub-step.
            const int32_t before = Tutorial()->GetSubStep();
            for (int frame = 0; frame < 8; ++frame) {
                Flash()->Update(33);
                Stack()->Update(33);
            }
            ClickClip(GS_ProgressPopup::kMovie, "popup.anim.btn_close");
            for (int frame = 0; frame < 20 && Stack()->GetCurrentState() != town; ++frame) {
                Flash()->Update(33);
                Stack()->Update(33);
            }
            EXPECT_EQ(Stack()->GetCurrentState(), town);
            EXPECT_EQ(Tutorial()->GetStep(), 54);
            // The release's raise, then in the town's own frame the step's
            // next sub-step brings its bubble.
            EXPECT_EQ(Tutorial()->GetSubStep(), before + 2);
        }
        town->m_PavingVehicleModel = nullptr;
        tycoonbuilderfixture::ClearStack();
    }
}

// ---- The start-race popup: the race start at 22 and 55 ----

int64_t sNow = 0;
int64_t Clock()
{
    return sNow;
}

class StartRaceTransitionsTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        sNow = 1000000;
        UserData::SetWallClock(&Clock);
        LoadList(DataManager::kSystemParameters, "sysParams",
                 "name,value\nFuel_Base,3\nFuel_PerCar,0\nFuel_RefillRate,10\n");
        LoadList(DataManager::kRaces, "racingList", "name,vehicle,required_tier\nUS_RACE01,BRUNDT,2\n");
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{GS_StartRace::kMovie, GS_NotEnough::kMovie, PlayerHUD::kMovie, kHints});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        Profile()->ClearOwnedVehicles();
        UserData::CarRecord car;
        car.id = "KORVALE";
        car.level = 12;
        Profile()->UpdateOwnedCar(car);
        Data()->SetRivalName("BRUNDT");
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        SelectionVehicleManager::DestroyInstance();
        m_movies.reset();
        UserData::SetWallClock(nullptr);
        TownDataTest::TearDown();
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// Starting the rival race from the popup hides the pointing hand at the two
// race lessons and moves the second one on to its race; the first one the
// race itself moves on as it comes up.
TEST_F(StartRaceTransitionsTest, TheRaceStartHidesThePointerAndMovesStep55On)
{
    const struct {
        int32_t step;
        int32_t stepAfter;
        bool pointerHidden;
    } rows[] = {{22, 23, true}, {55, 56, true}, {61, 61, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        Profile()->SetFuel(1);
        auto* town = new Below();
        Stack()->PushState(town);
        Stack()->Update(0);
        Tutorial()->SetStep(row.step);
        auto* popup = new GS_StartRace(GS_StartRace::kRivalRaceMode);
        StateUtils::PushOverCurrent(popup);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), popup);
        Flash()->SetVisible(kHints, kPointer, true);

        ClickClip(GS_StartRace::kMovie, "mc_raceinfo.btn_action");
        Stack()->Update(16);
        // The paid start's animation plays on, then the race starts.
        for (int i = 0; i < 40; ++i) {
            Flash()->Update(34);
        }
        Stack()->Update(16);
        EXPECT_NE(dynamic_cast<GS_RivalRace*>(Stack()->GetCurrentState()), nullptr);
        EXPECT_EQ(Tutorial()->GetStep(), row.stepAfter);
        EXPECT_EQ(Flash()->IsVisible(kHints, kPointer), !row.pointerHidden);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// While the popup is current the screen under it runs no tutorial frame:
// the popup runs it, so the race lesson's sub-step over the race selection
// locks its cancel button and puts the hand on its start button.
TEST_F(StartRaceTransitionsTest, ThePopupRunsTheRaceLessonsFrame)
{
    Profile()->SetFuel(1);
    Stack()->PushState(new Below());
    Stack()->Update(0);
    Tutorial()->SetStep(22);
    Tutorial()->NextSubStep();
    Tutorial()->NextSubStep();
    auto* popup = new GS_StartRace(GS_StartRace::kRivalRaceMode);
    StateUtils::PushOverCurrent(popup);
    Stack()->Update(0);
    ASSERT_EQ(Stack()->GetCurrentState(), popup);
    Flash()->SetVisible(kHints, kPointer, false);
    Stack()->Update(16);
    EXPECT_EQ(Tutorial()->GetSubStep(), 3);
    EXPECT_TRUE(Flash()->IsVisible(kHints, kPointer));

    ClickClip(GS_StartRace::kMovie, "mc_raceinfo.btn_cancel");
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), popup) << "the locked cancel button closed the popup";
    EXPECT_EQ(Tutorial()->GetStep(), 22);
}

// The other screens' rows, each driven through the same event by that
// screen's own test:
//   16, garage home button -> 18, pointer hidden:
//       GarageStateTest.TheHomeButtonReturnsToTheBuilderBehindTheClouds
//   47, garage back button -> 48, a new loading of the town:
//       GarageDashboardsTest.TheBackButtonAtTheTutorialsExitReplacesTheStackWithALoading
//   34, quest book resumed, intro OK, tasks closed -> sub-steps, 43:
//       QuestPopupTest.TheQuestLessonFollowsTheBooksButtons
//   48, quest book's done OK -> 58: QuestPopupTest.TheDoneOkEndsTheTutorialsQuestLesson
//   49, quest task's go-to an expansion -> 50: QuestGoToTest (the expansion lesson's row)
//   46, garage notification released -> 47:
//       GarageNotificationTest.AtTheTutorialsStep46TheBubbleHidesAndClosingMovesItOn
//   51, expansion purchase confirmed -> 52; 52, construction ended -> 53:
//       TycoonExpansionsTest.TheTutorialMovesOnWithThePurchaseAndTheConstruction

}  // namespace tutorialtransitionstest
