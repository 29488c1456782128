// The expansion purchase's yes/no popup over the kit's movie on the game's
// UI host without a window: its panel while it is up, the texts of the
// builder's two requests with the live time left of a rush, the answer each
// button leaves in the state below, the tutorial's lesson that opens it and
// allows no "no", and its listeners once its release has begun.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Flash/FlashManager.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonShop.h"
#include "Game/States/GS_TycoonUnlock.h"
#include "Game/States/TycoonModeTypes.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "TownCameraTestOptions.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/Player.h"
#include "tessel/scene/CSceneManager.h"

namespace tycoonunlocktest {

using tycoonbuilderfixture::ClearStack;
using tycoonbuilderfixture::PlainState;
using tycoonbuilderfixture::Stack;

// Lets a test write the builder's purchase request.
class RequestTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_PurchaseCost;
    using GS_TycoonMode::m_PurchaseExpansion;
    using GS_TycoonMode::m_PurchaseKind;
};

class TycoonUnlockTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{"tycoon.swf", "dialog_bubble.swf", "tycoon_popups.swf"});
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        ClearStack();
        if (m_scene) {
            m_game.SetSceneManager(nullptr);
        }
        m_movies.reset();
        TownDataTest::TearDown();
        if (m_scene) {
            m_scene->getRootSceneNode()->removeAll();
        }
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static const char* Movie() { return GS_TycoonUnlock::kMovie; }
    static std::string Text(const char* path) { return kitmovie::HostedMovies::Member(Movie(), path, "text"); }
    static int Frame(const char* path) { return kitmovie::HostedMovies::Frame(Movie(), path); }
    // A tap on a clip of the popup's movie, then a frame of the stack.
    static void TapClip(const char* clip)
    {
        kitmovie::HostedMovies::TapClip(GS_TycoonUnlock::kMovie, clip);
        Stack()->Update(16);
    }

    // The town over a plain screen, its request written as the builder
    // writes it before it opens the popup: expansion 0 under construction
    // (state 3) or not, ending `left` seconds from now.
    RequestTown* PushTown(int32_t kind, int32_t price, int32_t slotState, double left)
    {
        if (!m_scene) {
            towncameratestoptions::SetTownCameraOptions();
            m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
            m_game.SetSceneManager(m_scene.get());
        }
        auto* town = tycoonbuilderfixture::PushOverPlainState<RequestTown>();
        town->m_Expansions.assign(1, ExpansionRecord());
        town->m_Expansions[0].State = slotState;
        town->m_Expansions[0].StartTime = GS_StateBase::GetWallTime() - 100.0;
        town->m_Expansions[0].EndTime = GS_StateBase::GetWallTime() + left;
        town->m_PurchaseKind = kind;
        town->m_PurchaseCost = price;
        town->m_PurchaseExpansion = 0;
        return town;
    }
    static GS_TycoonUnlock* OpenPopup()
    {
        auto* popup = new GS_TycoonUnlock(nullptr);
        StateUtils::PushOverCurrent(popup);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        return popup;
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// The popup shares the shop's type id and its kind rule; the builder's
// older constructor makes the same popup.
TEST_F(TycoonUnlockTest, ItIsOfTheShopsTypeAndKeepsItsCamera)
{
    TycoonCamera camera;
    GS_TycoonUnlock popup(3, &camera);
    GS_TycoonShop shop(nullptr, &camera);
    struct Row {
        int32_t id;
        bool kind;
        bool type;
    };
    const Row rows[] = {
        {28, true, true}, {19, false, false}, {GS_BASE, false, true}, {GS_TOWNTYCOON, false, false}, {0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(popup.isKindOf(row.id), row.kind);
        EXPECT_EQ(shop.isKindOf(row.id), row.kind);
        EXPECT_EQ(popup.IsType(row.id), row.type);
        EXPECT_EQ(shop.IsType(row.id), row.type);
    }
    EXPECT_EQ(GS_TycoonUnlock::kTypeId, GS_TycoonShop::kTypeId);
    EXPECT_EQ(popup.GetCamera(), &camera);
    GS_TycoonUnlock plain(&camera);
    EXPECT_TRUE(plain.isKindOf(28));
    EXPECT_EQ(plain.GetCamera(), &camera);
}

// "Yes" answers 2 and "no" 1, each closing the popup; while the tutorial's
// expansion lesson runs (steps 50 to 52) "no" does nothing, and the popup
// opened at step 50 moves the lesson to 51.
TEST_F(TycoonUnlockTest, EachButtonLeavesItsAnswerUnlessTheLessonForbidsIt)
{
    struct Row {
        int32_t step;
        const char* button;
        int32_t result;  // 0: still open
        int32_t stepAfter;
    };
    const Row rows[] = {
        {61, GS_TycoonUnlock::kYesButton, 2, 61}, {61, GS_TycoonUnlock::kNoButton, 1, 61},
        {50, GS_TycoonUnlock::kNoButton, 0, 51},  {51, GS_TycoonUnlock::kNoButton, 0, 51},
        {52, GS_TycoonUnlock::kNoButton, 0, 52},  {52, GS_TycoonUnlock::kYesButton, 2, 52},
        {53, GS_TycoonUnlock::kNoButton, 1, 53},  {49, GS_TycoonUnlock::kNoButton, 1, 49},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.step << " " << row.button);
        TutorialManager::GetInstance()->SetStep(row.step);
        auto* below = new PlainState();
        Stack()->PushState(below);
        Stack()->Update(16);
        auto* popup = new GS_TycoonUnlock(0, nullptr);
        Stack()->PushState(popup);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), popup);
        EXPECT_TRUE(Flash()->IsVisible(GS_TycoonUnlock::kMovie, GS_TycoonUnlock::kPanel));
        m_game.SetStateChanging(false);

        TapClip(row.button);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.stepAfter);
        if (row.result == 0) {
            EXPECT_EQ(Stack()->GetCurrentState(), popup);
            EXPECT_EQ(below->TakePopupResult(), 0);
        } else {
            EXPECT_EQ(Stack()->GetCurrentState(), below);
            EXPECT_EQ(below->TakePopupResult(), row.result);
            EXPECT_TRUE(m_game.IsStateChanging()) << "the states below are not drawn half-way";
        }
        ClearStack();
    }
}

// ClosePopupWithResult leaves its answer in the parent of the current state
// and pops that state, whatever the popup.
TEST_F(TycoonUnlockTest, ClosePopupWithResultAnswersTheParent)
{
    for (const int32_t answer : {1, 2}) {
        SCOPED_TRACE(answer);
        auto* below = new PlainState();
        Stack()->PushState(below);
        Stack()->Update(16);
        auto* popup = new PlainState();
        Stack()->PushState(popup);
        Stack()->Update(16);
        m_game.SetStateChanging(false);
        ClosePopupWithResult(answer);
        EXPECT_TRUE(m_game.IsStateChanging());
        EXPECT_EQ(below->popupResult(), answer);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), below);
        EXPECT_EQ(below->TakePopupResult(), answer);
        EXPECT_EQ(below->popupResult(), 0);
        ClearStack();
    }
}

// The two requests: buying the next expansion in coins with its build
// time, and rushing the one under construction in cash with the time left;
// any other request leaves the labels as the movie holds them.
TEST_F(TycoonUnlockTest, TheRequestGivesTheTextsAndTheCurrency)
{
    LoadList(DataManager::kExpansions, "expansionList", "name,level_value,value\nus_expansion_1,45,500\n");
    struct Row {
        const char* name;
        int32_t kind;
        int32_t slotState;
        const char* info;
        const char* label;
        const char* title;
        int currency;
    };
    const Row rows[] = {
        {"expand", 1, 1, "Built in 45 min. Buy", "EXPAND", "Grow your town", 0},
        {"rush", 2, 3, "Finished in 2:5 s. Rush", "FINISH", "Under Construction", 1},
        {"rush of a finished slot", 2, 4, "", "(movie)", "(movie)", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Flash()->SetText(Movie(), "unlock.anim.btn_yes.mc_enable.tf_label", "(movie)");
        Flash()->SetText(Movie(), "unlock.anim.tf_title", "(movie)");
        PushTown(row.kind, 37, row.slotState, 125.5);
        OpenPopup();
        EXPECT_TRUE(Flash()->IsVisible(Movie(), GS_TycoonUnlock::kPanel));
        EXPECT_FALSE(Flash()->IsVisible("dialog_bubble.swf", "mc_quest_icons"));
        EXPECT_EQ(Text("unlock.anim.tf_info"), row.info);
        EXPECT_EQ(Text("unlock.anim.tf_info_shadow"), row.info);
        EXPECT_EQ(Text("unlock.anim.btn_yes.mc_enable.tf_label"), row.label);
        EXPECT_EQ(Text("unlock.anim.tf_title"), row.title);
        EXPECT_EQ(Text("unlock.anim.btn_yes.mc_enable.tf_text"), "37");
        EXPECT_EQ(Text("unlock.anim.btn_yes.mc_enable.tf_shadow"), "37");
        EXPECT_EQ(Frame("unlock.anim.btn_yes.mc_enable.mc_currency"), row.currency);
        EXPECT_EQ(Frame("unlock.anim.btn_yes.mc_enable.bkg"), row.currency);
        ClearStack();
    }
}

// The rush's time left follows the clock every frame: seconds alone under
// a minute, minutes and seconds, and whole minutes within five seconds of
// one. The price stays as it was.
TEST_F(TycoonUnlockTest, TheRushTimeIsKeptUpToDate)
{
    const struct {
        double left;
        const char* text;
    } rows[] = {
        {59.5, "Finished in 59 s. Rush"},    {125.5, "Finished in 2:5 s. Rush"}, {184.5, "Finished in 3 mins. Rush"},
        {236.5, "Finished in 3 mins. Rush"}, {185.5, "Finished in 3:5 s. Rush"}, {235.5, "Finished in 3:55 s. Rush"},
        {0.5, "Finished in 0 s. Rush"},
    };
    RequestTown* town = PushTown(2, 3, 3, 600.0);
    OpenPopup();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.left);
        town->m_Expansions[0].EndTime = GS_StateBase::GetWallTime() + row.left;
        Stack()->Update(16);
        EXPECT_EQ(Text("unlock.anim.tf_info"), row.text);
        EXPECT_EQ(Text("unlock.anim.tf_info_shadow"), row.text);
        EXPECT_EQ(Text("unlock.anim.btn_yes.mc_enable.tf_text"), "3");
    }
}

// Every listener does nothing once the popup's release has begun: late
// events from the movie leave no answer and pop nothing.
TEST_F(TycoonUnlockTest, ListenersDoNothingWhileThePopupIsReleased)
{
    const struct {
        const char* name;
        swfcore::NativeEventCallback callback;
    } rows[] = {
        {"yes", &OnTycoonUnlockYesTapped},
        {"no", &OnTycoonUnlockNoTapped},
        {"stage", &OnTycoonUnlockStageClicked},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* below = new PlainState();
        Stack()->PushState(below);
        Stack()->Update(16);
        GS_TycoonUnlock* popup = OpenPopup();
        popup->Release();
        ASSERT_TRUE(popup->IsStateBeingReleased());
        swfcore::NativeEventCall call;
        call.userData = reinterpret_cast<uintptr_t>(popup);
        row.callback(call);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        EXPECT_EQ(below->popupResult(), 0);
        ClearStack();
    }
}

}  // namespace tycoonunlocktest
