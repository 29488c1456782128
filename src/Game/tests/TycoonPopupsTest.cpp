// The popups the builder opens over itself and its quest buttons, over the
// kit's movies on the game's UI host without a window: the shop or edit
// popup a tap opens (and the tutorial's shop lessons), the busy message,
// not-enough popup and store, the affordability tests, and the quest
// buttons over the sample's quests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestEntry.h"
#include "Game/Quests/QuestManager.h"
#include "Game/States/GS_Edit.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_Quest.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonShop.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "SampleData.h"
#include "TownCameraTestOptions.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CSceneManager.h"

namespace tycoonpopupstest {

using namespace tycoonbuilderfixture;
using tessel::core::vector2df;
using tessel::core::vector2di;
using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

class TycoonPopupsTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{"tycoon.swf", "dialog_bubble.swf", "tycoon_shop.swf",
                                                                "tycoon_popups.swf", "IAP.swf"});
        ASSERT_TRUE(movies->written);
        cartestoptions::SetBool("TY_dbg_nomoney", false);
        // A camera looking down at 45 degrees, without bounds, so that a
        // finger on the screen's centre lands where the test aims.
        towncameratestoptions::SetTownCameraOptions();
        // A house (making twenty coins every five minutes, as every building
        // whose popup shows a collection bar does), its empty slot and the
        // shop's one offer for both.
        LoadList(DataManager::kElementTemplates, "element_templates", "name,type\nBDG_HOUSE,2\nSLOT_BDG,2\n");
        LoadList(DataManager::kElementUpgrades, "element_upgrades",
                 "name,level_required,price,currency,xp,period_minutes,period_amount\nBDG_HOUSE_00,0,50,0,0,5,20\n");
        LoadList(DataManager::kMarketPrices, "market_prices", "name,price_offset\nBDG_HOUSE,0\n");
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        ClearStack();
        m_game.SetSceneManager(nullptr);
        movies.reset();
        cartestoptions::SetBool("TY_dbg_nomoney", false);
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static GS_StateBase* Current() { return dynamic_cast<GS_StateBase*>(Stack()->GetCurrentState()); }

    // The town pushed over a plain screen, created and resumed.
    GS_TownTycoon* PushTown()
    {
        auto* town = PushOverPlainState<GS_TownTycoon>();
        town->GetCamera().clearBounds();
        return town;
    }
    // An object of `templateName` at grid cell `grid`, in a box of one cell
    // a side.
    TycoonObject* Put(const std::string& templateName, const vector3df& grid)
    {
        auto object = std::make_unique<TycoonObject>(templateName, grid, 0);
        object->SetLevel(0);
        AttachBox(*object, *m_scene->getRootSceneNode());
        return TycoonObjectManager::GetInstance()->AddObject(std::move(object));
    }
    // A tap on a clip of `movie`, then a frame of the stack.
    static void TapClip(const char* movie, const char* clip)
    {
        kitmovie::HostedMovies::TapClip(movie, clip);
        Stack()->Update(16);
    }
    // The quest and task lists of the sample data the content tool writes.
    void LoadSampleQuests()
    {
        ASSERT_NO_FATAL_FAILURE(zkgametest::SampleData::CopyTo(m_folder / "sample"));
        const struct {
            int32_t index;
            const char* file;
        } lists[] = {{DataManager::kQuests, "sample/questsList.data"}, {DataManager::kTasks, "sample/tasksList.data"}};
        for (const auto& list : lists) {
            const std::string bytes = m_folder.Read(list.file);
            ASSERT_TRUE(Data()->LoadList(list.index, reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<int64_t>(bytes.size())))
                << list.file;
        }
    }
    static std::vector<std::string> ActiveNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : QuestManager::GetInstance()->GetActiveEntries()) {
            names.push_back(entry->name);
        }
        return names;
    }

    std::unique_ptr<kitmovie::HostedMovies> movies;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// During the tutorial (not started or running) and with the developer
// switch every purchase goes through; afterwards the purse decides, an
// amount equal to the balance included.
TEST_F(TycoonPopupsTest, AffordabilityDependsOnTheTutorialTheSwitchAndThePurse)
{
    struct Row {
        const char* name;
        int32_t step;
        bool noMoney;
        int32_t coins;
        int32_t cash;
        bool coinsPass;
        bool cashPass;
    };
    // Each asks for 100 coins and 10 cash.
    const Row rows[] = {
        {"not started, empty purse", 0, false, 0, 0, true, true},
        {"running, empty purse", 30, false, 0, 0, true, true},
        {"last step, empty purse", 60, false, 0, 0, true, true},
        {"finished, one short of each", 61, false, 99, 9, false, false},
        {"finished, exactly enough", 61, false, 100, 10, true, true},
        {"finished, coins only", 61, false, 500, 0, true, false},
        {"finished, cash only", 61, false, 0, 50, false, true},
        {"finished, switch on, empty purse", 61, true, 0, 0, true, true},
    };
    GS_TownTycoon* town = PushTown();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TutorialManager::GetInstance()->SetStep(row.step);
        cartestoptions::SetBool("TY_dbg_nomoney", row.noMoney);
        Profile()->SetCoins(row.coins);
        Profile()->SetCash(row.cash);
        EXPECT_EQ(town->HasCoins(100), row.coinsPass);
        EXPECT_EQ(town->HasEnoughCoins(100), row.coinsPass);
        EXPECT_EQ(town->HasCash(10), row.cashPass);
        EXPECT_EQ(town->HasEnoughCash(10), row.cashPass);
    }
}

// A new player gets the sample's two quests without a prerequisite, each
// new and with its introduction to show, once; a completed quest is never
// given again, and the quests that waited for it come.
TEST_F(TycoonPopupsTest, RefreshActiveQuestsGivesTheAvailableQuestsOnce)
{
    LoadSampleQuests();
    QuestManager* quests = QuestManager::GetInstance();
    quests->RefreshActiveQuests();
    quests->RefreshActiveQuests();
    ASSERT_EQ(ActiveNames(), (std::vector<std::string>{"quest_first_house", "quest_green_town"}));
    for (const auto& entry : quests->GetActiveEntries()) {
        EXPECT_TRUE(entry->isNew) << entry->name;
        EXPECT_TRUE(entry->introPending) << entry->name;
        EXPECT_FALSE(entry->completed) << entry->name;
    }
    EXPECT_EQ(quests->GetDisplayedEntries().size(), 2u);

    quests->GetEntry("quest_first_house")->completed = true;
    quests->RefreshActiveQuests();
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"quest_first_house", "quest_green_town", "quest_first_race",
                                                       "quest_grow_town"}));
    EXPECT_EQ(quests->GetDisplayedEntries().size(), 3u) << "the completed one is not displayed";
}

// The builder's quest buttons over the sample's two quests: the first
// button's tap opens the quest book on its introduction; with the book up
// the second quest's introduction shows in the same book, then the first
// quest, opened already, shows its tasks; buttons without a quest do
// nothing; back on the builder an opened quest opens on its tasks.
TEST_F(TycoonPopupsTest, QuestButtonsOpenTheBookOnTheIntroOrTheTasks)
{
    LoadSampleQuests();
    GS_TownTycoon* town = PushTown();
    QuestManager* quests = QuestManager::GetInstance();
    ASSERT_EQ(quests->GetDisplayedEntries().size(), 2u) << "the builder's resume gives the quests";
    QuestEntry* first = quests->GetDisplayedEntries()[0];
    QuestEntry* second = quests->GetDisplayedEntries()[1];
    EXPECT_TRUE(Flash()->IsVisible("dialog_bubble.swf", "mc_quest_icons"));
    EXPECT_TRUE(Flash()->IsVisible("dialog_bubble.swf", "mc_quest_icons.btn_quest2"));
    EXPECT_FALSE(Flash()->IsVisible("dialog_bubble.swf", "mc_quest_icons.btn_quest3"));

    for (int32_t index : {2, 4, 5, -1}) {
        SCOPED_TRACE(index);
        town->OnQuestIconTapped(index);
        Stack()->Update(16);
        EXPECT_EQ(Current(), town);
        EXPECT_FALSE(town->IsExitRequested());
    }
    EXPECT_TRUE(first->isNew && second->isNew);

    RemoveSave(QuestManager::kSaveFileName);
    TapClip("dialog_bubble.swf", "mc_quest_icons.btn_quest1");
    auto* book = dynamic_cast<GS_Quest*>(Current());
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetEntry(), first);
    EXPECT_EQ(book->GetMode(), GS_Quest::kModeIntro);
    EXPECT_FALSE(first->isNew);
    EXPECT_FALSE(first->introPending);
    EXPECT_TRUE(second->isNew) << "only the tapped quest";
    EXPECT_TRUE(HasSave(QuestManager::kSaveFileName));
    EXPECT_TRUE(town->IsExitRequested());

    // The builder's listeners are off under the book: its own calls.
    town->OnQuestIconTapped(1);
    Stack()->Update(16);
    EXPECT_EQ(Current(), book) << "the open book is reused";
    EXPECT_EQ(book->GetEntry(), second);
    EXPECT_EQ(book->GetMode(), GS_Quest::kModeIntro);
    EXPECT_FALSE(second->introPending);
    town->OnQuestIconTapped(0);
    Stack()->Update(16);
    EXPECT_EQ(Current(), book);
    EXPECT_EQ(book->GetEntry(), first);
    EXPECT_EQ(book->GetMode(), GS_Quest::kModeTasks);

    book->Close();
    Stack()->Update(16);
    ASSERT_EQ(Current(), town);
    town->OnQuestIconTapped(1);
    Stack()->Update(16);
    book = dynamic_cast<GS_Quest*>(Current());
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetEntry(), second);
    EXPECT_EQ(book->GetMode(), GS_Quest::kModeTasks);
}

// A tap on an empty slot opens the shop, on a built object the edit popup;
// at the tutorial's shop lessons the shop opens whatever was tapped, the
// tutorial moves on and taps are blocked until it sets its next filter.
TEST_F(TycoonPopupsTest, ATapOpensTheShopOrTheEditPopup)
{
    struct Row {
        const char* name;
        int32_t step;
        const char* templateName;
        vector3df grid;
        bool shop;
        int32_t stepAfter;
        bool blocked;
        bool highlighted;
        // Whether the next tap, once the popup is closed, is blocked: the
        // building lesson of step 35 runs its frames in the town meanwhile
        // and lets only the lesson's slot be tapped.
        bool blockedAfter;
    };
    const Row rows[] = {
        {"an empty slot", 61, "SLOT_BDG", vector3df(12.0f, 0.0f, 8.0f), true, 61, false, true, false},
        {"a built house", 61, "BDG_HOUSE", vector3df(12.0f, 0.0f, 8.0f), false, 61, false, true, false},
        {"the first shop lesson", 19, "SLOT_BDG", vector3df(23.0f, 0.0f, 18.5f), true, 20, true, false, true},
        {"the shop again, on a house", 35, "BDG_HOUSE", vector3df(12.0f, 0.0f, 8.0f), true, 35, false, false, true},
        {"the second shop lesson", 36, "SLOT_BDG", vector3df(17.5f, 0.0f, 25.0f), true, 37, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The shop lessons lock the shop's back button in the movie, which
        // outlives the row.
        Flash()
            ->GetCharacterHandle(GS_TycoonShop::kMovie, GS_TycoonShop::kBackButton)
            .setMember(swfcore::String("disabled"), swfcore::ASValue(false));
        TutorialManager::GetInstance()->SetStep(61);
        GS_TownTycoon* town = PushTown();
        TycoonObject* tapped = Put(row.templateName, row.grid);
        TycoonObject* other = Put("SLOT_BDG", vector3df(40.0f, 0.0f, 40.0f));
        const vector2di finger = Aim(*town, row.grid);
        TutorialManager::GetInstance()->SetStep(row.step);

        town->HandleTap(finger, 16.0f);
        Stack()->Update(16);

        EXPECT_EQ(town->GetSelectedObject(), tapped);
        EXPECT_EQ(tapped->IsHighlighted(), row.highlighted);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.stepAfter);
        EXPECT_EQ(town->IsObjectInputAllowed(GS_TycoonMode::kActionTapObject, other), !row.blocked);
        if (row.shop) {
            auto* shop = dynamic_cast<GS_TycoonShop*>(Current());
            ASSERT_NE(shop, nullptr);
            EXPECT_EQ(shop->GetObject(), tapped);
            EXPECT_EQ(shop->GetCamera(), &town->GetCamera());
            EXPECT_TRUE(Flash()->IsVisible(GS_TycoonShop::kMovie, GS_TycoonShop::kPanel));
            // The shop's back button only leaves the info panel; the builder
            // pops the shop.
            Stack()->PopState();
            Stack()->Update(16);
        } else {
            auto* edit = dynamic_cast<GS_Edit*>(Current());
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->GetObject(), tapped);
            EXPECT_EQ(edit->GetCamera(), &town->GetCamera());
            // A house is a building: the popup opens on the edit panel, and
            // its close button closes the popup.
            EXPECT_FALSE(Flash()->IsVisible(GS_Edit::kMovie, GS_Edit::kSellPanel));
            EXPECT_TRUE(Flash()->IsVisible(GS_Edit::kMovie, GS_Edit::kPanel));
            TapClip(GS_Edit::kMovie, "edit.mc_anim.btn_close");
        }
        ASSERT_EQ(Current(), town) << "closed";
        EXPECT_FALSE(tapped->IsHighlighted()) << "the popup's close drops the highlight";

        // The next tap, on another empty slot, opens nothing while blocked.
        town->HandleTap(Aim(*town, other->GetPosition()), 16.0f);
        Stack()->Update(16);
        EXPECT_EQ(Current() == town, row.blockedAfter);
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
        m_scene->getRootSceneNode()->removeAll();
    }
}

// The busy message, the not-enough popup and the store: the builder asks to
// exit (its scene stays up under them) and the popup comes at the stack's
// next frame.
TEST_F(TycoonPopupsTest, MessagePopupsComeOverTheBuilderAfterItAsksToExit)
{
    struct Row {
        const char* name;
        std::function<void(GS_TycoonMode&)> open;
        std::function<void(GS_StateBase*)> check;
    };
    const Row rows[] = {
        {"busy", [](GS_TycoonMode& town) { town.ShowExpansionBusy(); },
         [](GS_StateBase* state) {
             auto* help = dynamic_cast<GS_Help*>(state);
             ASSERT_NE(help, nullptr);
             EXPECT_EQ(help->GetTextKey(), "MESSAGE.EXPAND_Busy.text");
             EXPECT_EQ(help->GetPortrait(), 1);
             EXPECT_EQ(help->GetSlot(), 1);
         }},
        {"not enough", [](GS_TycoonMode& town) { town.ShowNotEnoughCoins("BDG_HOUSE", 500); },
         [](GS_StateBase* state) {
             auto* popup = dynamic_cast<GS_NotEnough*>(state);
             ASSERT_NE(popup, nullptr);
             EXPECT_EQ(popup->GetKind(), "BDG_HOUSE");
             EXPECT_EQ(popup->GetNeeded(), 500);
         }},
        {"store", [](GS_TycoonMode& town) { town.ShowCashShop(); },
         [](GS_StateBase* state) {
             auto* store = dynamic_cast<GS_IAP*>(state);
             ASSERT_NE(store, nullptr);
             EXPECT_EQ(store->GetPage(), 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GS_TownTycoon* town = PushTown();
        row.open(*town);
        EXPECT_TRUE(town->IsExitRequested());
        EXPECT_EQ(Current(), town);
        Stack()->Update(16);
        EXPECT_EQ(Current()->GetParentState(), town);
        row.check(Current());
        ClearStack();
    }
}

}  // namespace tycoonpopupstest
