// The screens the loading hands over to before their own work lands: the
// town shows itself through its camera with "tycoon.swf" and the status bar;
// the track editor takes the status bar off the screen until it goes.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Game/Actors/TycoonCamera.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_GrandPrixMap.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TrackEditor.h"
#include "KitMovie.h"
#include "NoJoysticks.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"

namespace handoffstatestest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kTownMovie = "tycoon.swf";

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
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    // Owned by the stack.
    PlainState* m_below = nullptr;
};

// The editor takes the status bar off the screen while it is there and
// gives it back as it goes; a tap selects rather than leaving, and the
// wheel zooms its camera by a tenth of the way in or out.
TEST_F(HandOffStatesTest, TheEditorHidesTheStatusBarUntilItGoes)
{
    PlayerHUD::GetInstance()->ShowAll(true);
    GS_TrackEditor* editor = PushOverScreen(new GS_TrackEditor(0));
    EXPECT_FALSE(Flash()->IsVisible(PlayerHUD::kMovie, "money_bar"));
    EXPECT_FALSE(Flash()->IsVisible(PlayerHUD::kMovie, "level_gauge"));
    editor->OnEvent(Touch(zkf::IET_TOUCHPAD_BEGAN, 3));
    editor->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 3));
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), editor);

    editor->GetCamera().setZoom(0.5f);
    zkf::MouseEvent wheel(zkf::IET_MOUSE_WHEEL);
    wheel.mWheelDelta = 1.0f;
    editor->OnEvent(wheel);
    EXPECT_NEAR(editor->GetCamera().getZoom(), 0.55f, 1e-5f);
    wheel.mWheelDelta = -1.0f;
    editor->OnEvent(wheel);
    EXPECT_NEAR(editor->GetCamera().getZoom(), 0.495f, 1e-5f);

    Stack()->Clear();
    EXPECT_TRUE(Flash()->IsVisible(PlayerHUD::kMovie, "money_bar"));
    EXPECT_TRUE(Flash()->IsVisible(PlayerHUD::kMovie, "level_gauge"));
}

// Ctrl+E in the editor the loading opened (nothing to go back to) replaces
// the whole stack by a fresh town, and marks the state change.
TEST_F(HandOffStatesTest, CtrlEFromTheLoadingTimeEditorStartsAFreshTown)
{
    // Framework key numbers and the key state of one released this frame.
    constexpr int kKeyE = 14;
    constexpr int kKeyLeftCtrl = 93;
    constexpr uint16_t kHeld = 0xC000;
    constexpr uint16_t kReleased = 0x4001;
    zkf::InputManager input{std::make_unique<gametest::NoJoysticks>()};
    GS_TrackEditor* editor = PushOverScreen(new GS_TrackEditor(0));
    m_game.SetStateChanging(false);
    input.GetKeyboard(0)->GetButton(kKeyLeftCtrl).mState = kHeld;
    input.GetKeyboard(0)->GetButton(kKeyE).mState = kReleased;
    EXPECT_FALSE(editor->UpdateKeys(16)) << "the editor is gone";
    EXPECT_TRUE(m_game.IsStateChanging());
    ASSERT_EQ(Stack()->GetStateIndex(), 0) << "the screen below went with it";
    auto* town = dynamic_cast<GS_TownTycoon*>(Stack()->GetCurrentState());
    ASSERT_NE(town, nullptr);
    EXPECT_TRUE(Shown(kTownMovie));
}

// The editor must reach every piece wherever it lies, so the bounds the
// builders keep their camera in do not hold its camera.
TEST_F(HandOffStatesTest, TheEditorsCameraKeepsNoBounds)
{
    const char* const bounds[] = {"TY_cam_min_x", "TY_cam_max_x", "TY_cam_min_z", "TY_cam_max_z"};
    const float box[] = {0.0f, 3000.0f, 0.0f, 3000.0f};
    for (size_t i = 0; i < std::size(bounds); ++i) {
        cartestoptions::SetFloat(bounds[i], box[i]);
    }
    const tessel::core::vector3df far(12000.0f, 0.0f, -6000.0f);
    GS_TrackEditor* editor = PushOverScreen(new GS_TrackEditor(0));
    Stack()->Update(16);
    editor->GetCamera().moveTo(far);
    EXPECT_EQ(editor->GetCamera().getTarget(), far);
    // The same options do hold a builder's camera.
    TycoonCamera builders;
    builders.loadBounds();
    builders.moveTo(far);
    EXPECT_EQ(builders.getTarget(), tessel::core::vector3df(3000.0f, 0.0f, 0.0f));
    for (const char* bound : bounds) {
        cartestoptions::SetFloat(bound, 0.0f);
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
