// The screens the loading hands over to before their own work lands: the
// town shows itself through its camera with "tycoon.swf" and the status bar;
// the track editor shows its movie and goes back to the town
// through a loading on the next tap; each takes off the screen what it put
// there when something covers it or it goes.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_GrandPrixMap.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TrackEditor.h"
#include "Game/States/TapToTownState.h"
#include "KitMovie.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace handoffstatestest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kTownMovie = "tycoon.swf";

zkf::MouseEvent Mouse(int type, int button)
{
    zkf::MouseEvent event(type);
    event.mButton = button;
    event.mX = 40;
    event.mY = 30;
    return event;
}

zkf::TouchEvent Touch(int type, int32_t id)
{
    zkf::TouchEvent event(type);
    event.mTouchId = id;
    event.mX = 40;
    event.mY = 30;
    return event;
}

// A screen below, and a popup over, the state under test.
class PlainState : public GS_StateBase {};

// How each stand-in that goes back to the town is made.
struct StandIn {
    const char* name;
    std::function<TapToTownState*()> make;
    // Its movie; null for none.
    const char* movie;
};

const StandIn kStandIns[] = {
    {"track editor from the loading", [] { return new GS_TrackEditor(0); }, nullptr},
    {"track editor from the builder", [] { return new GS_TrackEditor(1); }, nullptr},
};

class HandOffStatesTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{GS_GarageMode::kMovie, GS_GrandPrixMap::kMovie,
                                                                kTownMovie, PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        // Nothing is on the screen until a state puts it there.
        for (const char* movie : {GS_GarageMode::kMovie, GS_GrandPrixMap::kMovie, kTownMovie}) {
            Flash()->SetMovieVisible(movie, false);
            Flash()->DisableMovieInput(movie);
        }
        PlayerHUD::GetInstance()->HideAll();
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_movies.reset();
        TownDataTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static bool Shown(const char* movie)
    {
        const CFlashFX* fx = Flash()->GetMovie(movie);
        return fx != nullptr && fx->IsVisible();
    }
    static bool Heard(const char* movie)
    {
        const CFlashFX* fx = Flash()->GetMovie(movie);
        return fx != nullptr && fx->IsInputActive();
    }

    // `state` pushed over a plain screen and current.
    template <typename State>
    State* PushOverScreen(State* state)
    {
        m_below = new PlainState();
        Stack()->PushState(m_below);
        Stack()->Update(16);
        Stack()->PushState(state);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), state);
        return state;
    }
    // The whole stack is one loading that goes to the town.
    static void ExpectTownLoadingAlone()
    {
        EXPECT_EQ(Stack()->GetStateIndex(), 0);
        EXPECT_NE(dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState()), nullptr);
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    // Owned by the stack.
    PlainState* m_below = nullptr;
};

// A press and its release, by touch or by the mouse's left button, take
// the whole game to a loading of the town, whichever stand-in it is; until
// the next update the stand-in is still current.
TEST_F(HandOffStatesTest, ATapChangesTheWholeStackToALoadingOfTheTown)
{
    struct Press {
        const char* name;
        zkf::CoreEvent* down;
        zkf::CoreEvent* up;
    };
    zkf::MouseEvent mouseDown = Mouse(zkf::IET_MOUSE_BTN_DOWN, 0);
    zkf::MouseEvent mouseUp = Mouse(zkf::IET_MOUSE_BTN_UP, 0);
    zkf::TouchEvent touchDown = Touch(zkf::IET_TOUCHPAD_BEGAN, 3);
    zkf::TouchEvent touchUp = Touch(zkf::IET_TOUCHPAD_ENDED, 3);
    const Press presses[] = {{"mouse", &mouseDown, &mouseUp}, {"touch", &touchDown, &touchUp}};
    for (const StandIn& standIn : kStandIns) {
        for (const Press& press : presses) {
            SCOPED_TRACE(std::string(standIn.name) + " by " + press.name);
            Stack()->Clear();
            Stack()->DeleteDeferred();
            TapToTownState* state = PushOverScreen(standIn.make());
            state->OnEvent(*press.down);
            state->OnEvent(*press.up);
            EXPECT_TRUE(state->IsLeaving());
            EXPECT_EQ(Stack()->GetCurrentState(), state);
            Stack()->Update(16);
            ExpectTownLoadingAlone();
            EXPECT_EQ(Stack()->GetDeferredDeleteCount(), 2) << "the stand-in and the screen below go";
        }
    }
}

// Releases of presses that began elsewhere, other mouse buttons and presses
// begun while something covered the stand-in are no taps; a tap heard while
// covered waits for the stand-in to be current again.
TEST_F(HandOffStatesTest, OnlyAPressBegunWhileCurrentIsATap)
{
    for (const StandIn& standIn : kStandIns) {
        SCOPED_TRACE(standIn.name);
        Stack()->Clear();
        Stack()->DeleteDeferred();
        TapToTownState* state = PushOverScreen(standIn.make());
        state->OnEvent(Mouse(zkf::IET_MOUSE_BTN_UP, 0));
        state->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 1));
        state->OnEvent(Mouse(zkf::IET_MOUSE_BTN_DOWN, 1));
        state->OnEvent(Mouse(zkf::IET_MOUSE_BTN_UP, 1));
        // A touch begun while a popup covers it.
        auto* popup = new PlainState();
        Stack()->PushState(popup);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), popup);
        state->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 2));
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), state);
        state->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 2));
        Stack()->Update(16);
        EXPECT_FALSE(state->IsLeaving());
        EXPECT_EQ(Stack()->GetCurrentState(), state);
        EXPECT_EQ(Stack()->GetStateIndex(), 1);

        // The next real tap still leaves.
        state->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 4));
        state->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 4));
        Stack()->Update(16);
        ExpectTownLoadingAlone();
    }
}

// A stand-in shows its movie and hears it while current; a popup over it
// and its end take both away, and coming back shows them again.
TEST_F(HandOffStatesTest, PauseAndReleaseTakeOffWhatResumeShowed)
{
    for (const StandIn& standIn : kStandIns) {
        if (standIn.movie == nullptr) {
            continue;
        }
        SCOPED_TRACE(standIn.name);
        Stack()->Clear();
        Stack()->DeleteDeferred();
        TapToTownState* state = PushOverScreen(standIn.make());
        EXPECT_TRUE(Shown(standIn.movie));
        EXPECT_TRUE(Heard(standIn.movie));
        Stack()->PushState(new PlainState());
        Stack()->Update(16);
        EXPECT_FALSE(Shown(standIn.movie));
        EXPECT_FALSE(Heard(standIn.movie));
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), state);
        EXPECT_TRUE(Shown(standIn.movie));
        EXPECT_TRUE(Heard(standIn.movie));
        Stack()->Clear();
        EXPECT_FALSE(Shown(standIn.movie));
        EXPECT_FALSE(Heard(standIn.movie));
    }
    // The track editor has no movie and touches none of the others.
    GS_TrackEditor* editor = PushOverScreen(new GS_TrackEditor(0));
    EXPECT_EQ(editor->GetMovie(), nullptr);
    for (const char* movie : {GS_GarageMode::kMovie, GS_GrandPrixMap::kMovie, kTownMovie}) {
        EXPECT_FALSE(Shown(movie)) << movie;
    }
}

// The grand-prix map and the track editor answer their own types and keep
// where the editor was opened from.
TEST_F(HandOffStatesTest, TheMapAndTheEditorAnswerTheirTypes)
{
    GS_GrandPrixMap map;
    EXPECT_TRUE(map.IsType(GS_GrandPrixMap::kTypeId));
    EXPECT_TRUE(map.IsType(GS_BASE));
    GS_TrackEditor fromTown(1);
    EXPECT_EQ(fromTown.GetMode(), 1);
    EXPECT_FALSE(fromTown.IsOpenedFromTown());
    fromTown.SetOpenedFromTown(true);
    EXPECT_TRUE(fromTown.IsOpenedFromTown());
}

// The town shows "tycoon.swf", hears it, and shows the money bar and the
// level gauge over it; a popup over it leaves them drawn (it shows over the
// town) but takes the town's input and a pending cloud opening; its end
// gives the input back; the town's end takes them off. It answers both
// builder type ids and looks through its camera in town mode.
TEST_F(HandOffStatesTest, TheTownShowsItsMovieAndTheStatusBarWhileCurrent)
{
    GS_TownTycoon* town = PushOverScreen(new GS_TownTycoon());
    EXPECT_TRUE(town->IsType(GS_TownTycoon::kTycoonTypeId));
    EXPECT_TRUE(town->IsType(GS_TownTycoon::kTypeId));
    EXPECT_TRUE(town->IsType(GS_BASE));
    EXPECT_FALSE(town->IsType(GS_GarageMode::kTypeId));
    EXPECT_TRUE(town->GetCamera().isTownMode());
    EXPECT_FALSE(town->m_CloudsOutPending);
    town->m_CloudsOutPending = true;

    const auto expectShown = [&](bool shown, bool heard) {
        EXPECT_EQ(Shown(kTownMovie), shown);
        EXPECT_EQ(Heard(kTownMovie), heard);
        EXPECT_EQ(Flash()->IsVisible(PlayerHUD::kMovie, "money_bar"), shown);
        EXPECT_EQ(Flash()->IsVisible(PlayerHUD::kMovie, "level_gauge"), shown);
    };
    {
        SCOPED_TRACE("current");
        expectShown(true, true);
        EXPECT_TRUE(Shown(PlayerHUD::kMovie));
        EXPECT_TRUE(Heard(PlayerHUD::kMovie));
        const std::vector<std::string>& order = Flash()->GetDrawOrder();
        const auto at = [&](const char* movie) { return std::find(order.begin(), order.end(), movie); };
        EXPECT_LT(at(kTownMovie), at(PlayerHUD::kMovie)) << "the status bar over the town's movie";
    }
    Stack()->PushState(new PlainState());
    Stack()->Update(16);
    {
        SCOPED_TRACE("covered");
        expectShown(true, false);
        EXPECT_FALSE(town->m_CloudsOutPending);
    }
    Stack()->PopState();
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), town);
    {
        SCOPED_TRACE("back");
        expectShown(true, true);
    }
    Stack()->Clear();
    {
        SCOPED_TRACE("gone");
        expectShown(false, false);
    }
}

// A tap on the town is no way out of it, and each wheel step zooms its
// camera by a tenth, in (up) toward 1 or out (down) toward 0, within the
// camera's own range whatever the delta.
TEST_F(HandOffStatesTest, TheTownStaysOnATapAndTheWheelZoomsItsCamera)
{
    GS_TownTycoon* town = PushOverScreen(new GS_TownTycoon());
    town->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 1));
    town->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 1));
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), town);

    TycoonCamera& camera = town->GetCamera();
    camera.setZoom(0.5f);
    zkf::MouseEvent wheel(zkf::IET_MOUSE_WHEEL);
    wheel.mWheelDelta = 1.0f;
    town->OnEvent(wheel);
    EXPECT_NEAR(camera.getZoom(), 0.55f, 1e-5f);
    wheel.mWheelDelta = -2.0f;
    town->OnEvent(wheel);
    EXPECT_NEAR(camera.getZoom(), 0.495f, 1e-5f);
    camera.setZoom(1.0f);
    wheel.mWheelDelta = 20.0f;
    town->OnEvent(wheel);
    EXPECT_FLOAT_EQ(camera.getZoom(), 1.0f);
    camera.setZoom(0.0f);
    wheel.mWheelDelta = -40.0f;
    town->OnEvent(wheel);
    EXPECT_FLOAT_EQ(camera.getZoom(), 0.0f);
}

}  // namespace handoffstatestest
