// The screens the builder opens over itself: the settings. It shows its
// movie while it is current and keeps the screens below it moving and drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/States/GS_GrandPrixMain.h"
#include "Game/States/GS_Setting.h"
#include "Game/States/GS_StateBase.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"

namespace builderneighbourstest {

using ZKLegacy::System::gxStateStack;

// A screen below the state under test that writes each update and render
// to the trace; also a popup over it.
class ScreenBelow : public GS_StateBase {
public:
    void Update(int64_t dt) override
    {
        ZKLegacy::Api::debug_out("update below %d", static_cast<int>(dt));
        GS_StateBase::Update(dt);
    }
    void Render() override { ZKLegacy::Api::debug_out("render below"); }
};

struct StandIn {
    const char* name;
    std::function<GS_StateBase*()> make;
    int32_t typeId;
    const char* movie;
    const char* screen;
};

const StandIn kStandIns[] = {
    {"settings", [] { return new GS_Setting(); }, 30, "settings.swf", "mc_setting"},
};

class BuilderNeighboursTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{GS_GrandPrixMain::kMovie, GS_Setting::kMovie, PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        // Nothing is on the screen until a state puts it there.
        for (const char* movie : {GS_GrandPrixMain::kMovie, GS_Setting::kMovie}) {
            Flash()->SetMovieVisible(movie, false);
            Flash()->DisableMovieInput(movie);
        }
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
    // A fresh stack: a screen, and `state` opened over it as the builder
    // opens its popups (the screen asked to exit and kept alive below).
    template <typename State>
    State* OpenOverScreen(State* state)
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_below = new ScreenBelow();
        Stack()->PushState(m_below);
        Stack()->Update(16);
        StateUtils::PushOverCurrent(state);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), state);
        return state;
    }
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    // Owned by the stack.
    ScreenBelow* m_below = nullptr;
};

TEST_F(BuilderNeighboursTest, EachAnswersItsOwnTypeAndTheBases)
{
    for (const StandIn& standIn : kStandIns) {
        SCOPED_TRACE(standIn.name);
        std::unique_ptr<GS_StateBase> state(standIn.make());
        EXPECT_TRUE(state->IsType(standIn.typeId));
        EXPECT_TRUE(state->IsType(GS_BASE));
        for (const StandIn& other : kStandIns) {
            if (other.typeId != standIn.typeId) {
                EXPECT_FALSE(state->IsType(other.typeId)) << other.name;
            }
        }
    }
}

// A screen shows its movie and its panel and hears the movie while current;
// a popup over it and its end take them away, and coming back shows them
// again.
TEST_F(BuilderNeighboursTest, PauseAndReleaseTakeOffWhatResumeShowed)
{
    for (const StandIn& standIn : kStandIns) {
        SCOPED_TRACE(standIn.name);
        GS_StateBase* state = OpenOverScreen(standIn.make());
        EXPECT_TRUE(Shown(standIn.movie));
        EXPECT_TRUE(Heard(standIn.movie));
        EXPECT_TRUE(Flash()->IsVisible(standIn.movie, standIn.screen));
        Stack()->PushState(new ScreenBelow());
        Stack()->Update(16);
        EXPECT_FALSE(Shown(standIn.movie));
        EXPECT_FALSE(Heard(standIn.movie));
        EXPECT_FALSE(Flash()->IsVisible(standIn.movie, standIn.screen));
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), state);
        EXPECT_TRUE(Shown(standIn.movie));
        EXPECT_TRUE(Heard(standIn.movie));
        EXPECT_TRUE(Flash()->IsVisible(standIn.movie, standIn.screen));
        Stack()->Clear();
        EXPECT_FALSE(Shown(standIn.movie));
        EXPECT_FALSE(Heard(standIn.movie));
    }
}

// The screen below keeps moving and stays drawn under each of them, at the
// frame's time, once the change of screens has settled.
TEST_F(BuilderNeighboursTest, TheScreensBelowAreUpdatedAndDrawn)
{
    for (const StandIn& standIn : kStandIns) {
        SCOPED_TRACE(standIn.name);
        GS_StateBase* state = OpenOverScreen(standIn.make());
        m_game.SetStateChanging(false);
        TownTraceCatcher trace;
        Stack()->Update(33);
        state->Render();
        EXPECT_EQ(trace.Count("update below 33"), 1);
        EXPECT_EQ(trace.Count("render below"), 1);
    }
}

}  // namespace builderneighbourstest
