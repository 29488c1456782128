// The town shop over the builder, on the kit's "tycoon_shop.swf" and the
// game's UI host without a window: the purchase a player makes from an empty
// slot, the purchases that fail (short purse, the cash store, retries), how
// the list fills its rows, and the late Flash events while the shop goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonShop.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "TownCameraTestOptions.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/core/Assert.h"

namespace tycoonshoptest {

using namespace tycoonbuilderfixture;
using kitmovie::HostedMovies;
using tessel::core::vector3df;

constexpr const char* kMovie = GS_TycoonShop::kMovie;
constexpr const char* kList = "shop_dash.anim.list";
constexpr const char* kBuy = "shop_dash.anim.info.btn_buy";
constexpr const char* kBack = "shop_dash.anim.info.btn_back";
// The movie's strip along the top, above the shop: a tap outside every
// panel.
constexpr const char* kOutside = "root1";
const vector3df kSlotCell(12.0f, 0.0f, 8.0f);

// Counts the assertion reports while it lives, and lets each go on.
struct AssertCatcher {
    AssertCatcher() : asserts(zkf::AreAssertsEnabled())
    {
        zkf::SetAssertsEnabled(true);
        zkf::SetAssertHook(&Catch, this);
    }
    ~AssertCatcher()
    {
        zkf::SetAssertHook(nullptr, nullptr);
        zkf::SetAssertsEnabled(asserts);
    }
    AssertCatcher(const AssertCatcher&) = delete;
    AssertCatcher& operator=(const AssertCatcher&) = delete;
    static int Catch(const zkf::AssertReport& /*report*/, void* user)
    {
        ++static_cast<AssertCatcher*>(user)->reports;
        return zkf::ASSERT_CONTINUE;
    }
    bool asserts;
    int reports = 0;
};

class TycoonShopTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        movies = std::make_unique<HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{"tycoon.swf", "dialog_bubble.swf", "tycoon_shop.swf",
                                                                "tycoon_popups.swf", "IAP.swf"});
        ASSERT_TRUE(movies->written);
        // As the game's loading leaves it until the shop comes up.
        FlashManager::GetInstance()->DisableMovieInput(kMovie);
        cartestoptions::SetBool("TY_dbg_nomoney", false);
        towncameratestoptions::SetTownCameraOptions();
        // Three buildings for the building slot: a shop bought with cash, a
        // house with coins and a tower no player reaches. Sorted by price.
        // Beside them, elements of the other kinds the info panel tells
        // apart: a decoration, a special road (a track piece too), a plain
        // track piece and a prop.
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_HOUSE,2\nBDG_SHOP,2\nBDG_TOWER,2\nSLOT_BDG,2\nSLOT_DEC,4\nDEC_FOUNTAIN,5\n"
                 "SRD_LOOP,8\nTRK_JUMP,0\nPRP_BENCH,3\n");
        LoadList(DataManager::kElementUpgrades, "element_upgrades",
                 "name,level_required,price,currency,xp,period_minutes,period_amount,value_92\n"
                 "BDG_HOUSE_00,0,50,0,0,10,25,0\nBDG_SHOP_00,0,10,1,0,0,0,0\nBDG_TOWER_00,99,900,0,0,0,0,0\n"
                 "DEC_FOUNTAIN_00,0,50,0,0,0,0,15\nSRD_LOOP_00,0,50,0,0,0,0,7\nTRK_JUMP_00,0,50,0,0,0,0,3\n"
                 "PRP_BENCH_00,0,50,0,0,0,0,2\n");
        LoadList(DataManager::kMarketPrices, "market_prices",
                 "name,price_offset\nBDG_HOUSE,0\nBDG_SHOP,0\nBDG_TOWER,0\n");
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
        // The town is the current map, empty (no save, no starting layout):
        // a purchase writes its save file.
        TycoonMapManager::GetInstance()->LoadMapStart("map_town");
        Data()->shopResumeAction = 0;
    }
    void TearDown() override
    {
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
        TycoonObjectManager::GetInstance()->m_Darkness = 1.0f;
        Data()->shopResumeAction = 0;
        m_game.SetSceneManager(nullptr);
        movies.reset();
        cartestoptions::SetBool("TY_dbg_nomoney", false);
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    static GS_StateBase* Current() { return dynamic_cast<GS_StateBase*>(Stack()->GetCurrentState()); }
    static GS_TycoonShop* Shop() { return dynamic_cast<GS_TycoonShop*>(Current()); }

    TycoonObject* Put(const std::string& templateName, const vector3df& grid)
    {
        auto object = std::make_unique<TycoonObject>(templateName, grid, 0);
        object->SetLevel(0);
        AttachBox(*object, *m_scene->getRootSceneNode());
        return TycoonObjectManager::GetInstance()->AddObject(std::move(object));
    }
    // The town with an empty building slot, tapped after the tutorial, so
    // that the shop comes up over it with its list filled.
    GS_TownTycoon* OpenShop()
    {
        TutorialManager::GetInstance()->SetStep(61);
        auto* town = PushOverPlainState<GS_TownTycoon>();
        town->GetCamera().clearBounds();
        Put("SLOT_BDG", kSlotCell);
        town->HandleTap(Aim(*town, kSlotCell), 16.0f);
        Stack()->Update(16);
        return town;
    }
    static void TapClip(const char* clip)
    {
        HostedMovies::TapClip(kMovie, clip);
        Stack()->Update(16);
    }
    // The list's row that shows shop entry `name` (the list starts at the
    // first entry, shown by "item_0").
    static std::string RowOf(const std::string& name)
    {
        const std::vector<DataManager::ShopItem>& items = Data()->GetShopItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].templateName == name) {
                return std::string(kList) + ".item_" + std::to_string(i);
            }
        }
        ADD_FAILURE() << name << " is not in the shop";
        return std::string();
    }
    static std::string Member(const std::string& path, const char* member)
    {
        return HostedMovies::Member(kMovie, path.c_str(), member);
    }
    static int32_t Count(const char* templateName)
    {
        return TycoonObjectManager::GetInstance()->CountObjects(templateName);
    }

    std::unique_ptr<HostedMovies> movies;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// The player's road through the shop: the list holds the slot's offers,
// an item's tap previews it in the slot over the dimmed town, and buying
// with exactly the price takes it and closes the shop.
TEST_F(TycoonShopTest, APurchaseWithExactlyThePricePlacesTheElement)
{
    Profile()->SetCoins(50);
    GS_TownTycoon* town = OpenShop();
    GS_TycoonShop* shop = Shop();
    ASSERT_NE(shop, nullptr);
    EXPECT_TRUE(shop->isKindOf(28));
    EXPECT_EQ(shop->GetSlotTemplateName(), "SLOT_BDG");
    // The game loads the movie with its input off; the shop takes taps.
    ASSERT_NE(FlashManager::GetInstance()->GetMovie(kMovie), nullptr);
    EXPECT_TRUE(FlashManager::GetInstance()->GetMovie(kMovie)->IsInputActive());
    EXPECT_EQ(Member(kList, "dataLength"), std::to_string(Data()->GetShopItemCount()));
    ASSERT_EQ(Data()->GetShopItemCount(), 3);

    const std::string row = RowOf("BDG_HOUSE");
    EXPECT_EQ(Member(row, "label"), "50");
    TapClip(row.c_str());
    ASSERT_EQ(Shop(), shop);
    EXPECT_TRUE(shop->IsPreviewActive());
    ASSERT_NE(shop->GetSelectedObject(), nullptr);
    EXPECT_EQ(shop->GetSelectedObject()->GetTemplateName(), "BDG_HOUSE");
    EXPECT_EQ(town->GetSelectedObject(), shop->GetSelectedObject());
    EXPECT_EQ(Count("SLOT_BDG"), 0) << "the preview stands in the slot";
    EXPECT_EQ(shop->GetCurrentItem().displayName, "ELEMENTS.BDG_HOUSE.text");
    EXPECT_EQ(Member("shop_dash.anim.info.price", "label"), "50");
    EXPECT_EQ(Member("shop_dash.anim.info.price", "icon"), "coins");
    EXPECT_EQ(TycoonObjectManager::GetInstance()->m_Darkness, GameOptions::GetFloat("DARKNESS_NewShop"));

    RemoveSave("map_town.dat");
    TownTraceCatcher trace;
    TapClip(kBuy);
    EXPECT_EQ(Profile()->GetCoins(), 0);
    Stack()->Update(16);
    EXPECT_EQ(Current(), town) << "the shop closed";
    EXPECT_EQ(Count("BDG_HOUSE"), 1);
    EXPECT_EQ(Count("SLOT_BDG"), 0) << "nothing restored after a purchase";
    EXPECT_EQ(TycoonObjectManager::GetInstance()->m_Darkness, 1.0f);
    EXPECT_EQ(Data()->shopResumeAction, 0);
    // The coins' sound, then the placement's.
    EXPECT_EQ(
        trace.Starting("AuloSoundManager::Play "),
        (std::vector<std::string>{"AuloSoundManager::Play ev_sfx_buy_coin", "AuloSoundManager::Play ev_sfx_ui_place"}));

    // The town's save file holds the new building where the slot was. The
    // builder goes first: it keeps the object it placed.
    ASSERT_TRUE(HasSave("map_town.dat"));
    ClearStack();
    TycoonObjectManager::GetInstance()->ClearObjects();
    ASSERT_EQ(Count("BDG_HOUSE"), 0);
    ASSERT_TRUE(Data()->LoadMapFile("map_town.dat", DiskUtils::kLocationSaves));
    while (!Data()->LoadNextTrackChunk()) {}
    Data()->FinishTrackLoading();
    EXPECT_EQ(Count("SLOT_BDG"), 0);
    ASSERT_EQ(Count("BDG_HOUSE"), 1);
    TycoonObject* placed = TycoonObjectManager::GetInstance()->getDecorationFromIndex(0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetTemplateName(), "BDG_HOUSE");
    EXPECT_EQ(placed->GetPosition(), kSlotCell);
}

// A purchase the purse does not cover sends the player to get more and
// keeps the preview; coming back with more (resume action 2) retries it,
// and a retry that fails again restores the slot first. The field is
// cleared after a retry whatever came of it.
TEST_F(TycoonShopTest, FailedPurchasesWaitForTheNotEnoughPopups)
{
    enum Retry { kNoRetry, kRetryAfford, kRetryShort };
    struct Row {
        const char* name;
        const char* element;
        int32_t coins;
        int32_t cash;
        bool store;
        Retry retry;
        // After the return: the shop is still up, and what stands in the
        // slot.
        const char* slotAfter;
        int32_t coinsAfter;
    };
    const Row rows[] = {
        {"one coin short", "BDG_HOUSE", 49, 0, false, kNoRetry, "BDG_HOUSE", 49},
        {"no cash for a cash price", "BDG_SHOP", 500, 0, true, kNoRetry, "BDG_SHOP", 500},
        {"coins found, retried", "BDG_HOUSE", 49, 0, false, kRetryAfford, "BDG_HOUSE", 0},
        {"still short, retried", "BDG_HOUSE", 49, 0, false, kRetryShort, "SLOT_BDG", 49},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Profile()->SetCoins(row.coins);
        Profile()->SetCash(row.cash);
        GS_TownTycoon* town = OpenShop();
        GS_TycoonShop* shop = Shop();
        ASSERT_NE(shop, nullptr);
        TapClip(RowOf(row.element).c_str());
        TapClip(kBuy);
        EXPECT_EQ(Data()->shopResumeAction, 1);
        Stack()->Update(16);
        if (row.store) {
            EXPECT_NE(dynamic_cast<GS_IAP*>(Current()), nullptr);
        } else {
            auto* popup = dynamic_cast<GS_NotEnough*>(Current());
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->GetKind(), row.element);
            EXPECT_EQ(popup->GetNeeded(), 50);
        }
        EXPECT_EQ(shop->GetSelectedObject()->GetTemplateName(), row.element) << "the preview stays";
        EXPECT_EQ(Profile()->GetCoins(), row.coins) << "nothing paid";

        if (row.retry != kNoRetry) {
            Data()->shopResumeAction = 2;
            if (row.retry == kRetryAfford) {
                Profile()->SetCoins(50);
            }
        }
        Stack()->PopState();
        Stack()->Update(16);
        EXPECT_EQ(Data()->shopResumeAction, 0);
        EXPECT_EQ(Profile()->GetCoins(), row.coinsAfter);
        ASSERT_NE(shop->GetSelectedObject(), nullptr);
        EXPECT_EQ(shop->GetSelectedObject()->GetTemplateName(), row.slotAfter);
        if (row.retry == kRetryAfford) {
            EXPECT_TRUE(shop->IsClosingOnNextUpdate());
            Stack()->Update(16);
            Stack()->Update(16);
            EXPECT_EQ(Current(), town);
        } else if (row.retry == kRetryShort) {
            Stack()->Update(16);
            EXPECT_NE(dynamic_cast<GS_NotEnough*>(Current()), nullptr) << "sent to get more again";
        } else {
            EXPECT_EQ(Current(), shop);
            EXPECT_TRUE(shop->IsPreviewActive());
        }
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
        m_scene->getRootSceneNode()->removeAll();
        Data()->shopResumeAction = 0;
    }
}

// How the list fills: each row's picture slot counts the pre rows, the
// visible rows and the post rows in order; a locked entry shows its locked
// art and takes no tap; an empty list opens nothing.
TEST_F(TycoonShopTest, TheListFillsItsRowsByPictureSlot)
{
    Profile()->SetCoins(5000);
    OpenShop();
    GS_TycoonShop* shop = Shop();
    ASSERT_NE(shop, nullptr);
    // Twenty entries, from the third on: every row of the list is filled.
    std::vector<DataManager::ShopItem>& items = const_cast<std::vector<DataManager::ShopItem>&>(Data()->GetShopItems());
    const DataManager::ShopItem house = items[1];
    items.assign(20, house);
    swfcore::CharacterHandle list = HostedMovies::Clip(kMovie, kList);
    list.setMember(swfcore::String("dataLength"), swfcore::ASValue(20.0));
    const swfcore::ASValue arguments[2] = {swfcore::ASValue(2.0), swfcore::ASValue(true)};
    swfcore::ASValue result;
    list.invokeMethod(result, "displayList", arguments, 2);

    struct Row {
        const char* row;
        const char* icon;
    };
    const Row rows[] = {
        {"item_pre0", "dummy0"}, {"item_pre1", "dummy1"},  {"item_0", "dummy2"},     {"item_3", "dummy5"},
        {"item_4", "dummy6"},    {"item_post0", "dummy7"}, {"item_post1", "dummy8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(Member(std::string(kList) + "." + row.row, "icon"), row.icon);
        EXPECT_EQ(Member(std::string(kList) + "." + row.row, "label"), "50");
    }
}

TEST_F(TycoonShopTest, LockedEntriesShowTheirLockAndIgnoreTaps)
{
    OpenShop();
    GS_TycoonShop* shop = Shop();
    ASSERT_NE(shop, nullptr);
    const std::string row = RowOf("BDG_TOWER");
    FlashManager* flash = FlashManager::GetInstance();
    struct Clip {
        const char* name;
        bool visible;
    };
    const Clip clips[] = {{"mc_ribbon_locked", true}, {"mc_icon_locked", true}, {"mc_bg_locked", true},
                          {"mc_ribbon", false},       {"mc_icon", false},       {"mc_bg", false}};
    for (const Clip& clip : clips) {
        EXPECT_EQ(flash->IsVisible(kMovie, (row + "." + clip.name).c_str()), clip.visible) << clip.name;
    }
    EXPECT_NE(Member(row, "label"), "900");
    const int32_t index = shop->GetCurrentIndex();
    TapClip(row.c_str());
    EXPECT_EQ(shop->GetCurrentIndex(), index);
    EXPECT_FALSE(shop->IsPreviewActive());
    EXPECT_EQ(shop->GetSelectedObject()->GetTemplateName(), "SLOT_BDG");
}

// The movie is outside input: a list that claims more rows than the shop
// has raises "item_set" and answers "getItemDataIndex" beyond its entries.
// Each such index is reported and left alone; the rows within the list are
// filled and work as ever.
TEST_F(TycoonShopTest, IndexesBeyondTheListAreReportedAndIgnored)
{
    Profile()->SetCoins(5000);
    OpenShop();
    GS_TycoonShop* shop = Shop();
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(Data()->GetShopItemCount(), 3);
    AssertCatcher catcher;
    swfcore::CharacterHandle list = HostedMovies::Clip(kMovie, kList);
    list.setMember(swfcore::String("dataLength"), swfcore::ASValue(5.0));
    const swfcore::ASValue arguments[2] = {swfcore::ASValue(0.0), swfcore::ASValue(true)};
    swfcore::ASValue result;
    list.invokeMethod(result, "displayList", arguments, 2);
    EXPECT_EQ(catcher.reports, 2) << "rows 3 and 4";
    EXPECT_EQ(Member(std::string(kList) + ".item_3", "label"), "undefined");

    // Rows filled while the list was longer keep their listeners after it
    // shrinks.
    auto& items = const_cast<std::vector<DataManager::ShopItem>&>(Data()->GetShopItems());
    const std::vector<DataManager::ShopItem> kept = items;
    items.push_back(kept[1]);
    items.push_back(kept[1]);
    list.invokeMethod(result, "displayList", arguments, 2);
    items = kept;
    EXPECT_EQ(catcher.reports, 2);

    struct Row {
        const char* row;
        bool previews;
        int reports;
    };
    const Row rows[] = {
        {"item_4", false, 3},
        {"item_1", true, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        TapClip((std::string(kList) + "." + row.row).c_str());
        EXPECT_EQ(shop->IsPreviewActive(), row.previews);
        EXPECT_EQ(catcher.reports, row.reports);
    }
    EXPECT_EQ(shop->GetCurrentIndex(), 1);
}

// The shop tab brings its art back; the inventory and promotion tabs are
// inert and change nothing.
TEST_F(TycoonShopTest, OnlyTheShopTabSwitchesTheTabArt)
{
    struct Row {
        const char* tab;
        bool selectedAfter;
    };
    const Row rows[] = {
        {"shop_dash.anim.btn_shop", true},
        {"shop_dash.anim.btn_inventory", false},
        {"shop_dash.anim.btn_promo", false},
    };
    OpenShop();
    ASSERT_NE(Shop(), nullptr);
    FlashManager* flash = FlashManager::GetInstance();
    EXPECT_TRUE(flash->IsVisible(kMovie, "shop_dash.anim.shop_selected"));
    EXPECT_FALSE(flash->IsVisible(kMovie, "shop_dash.anim.shop_deselected"));
    EXPECT_EQ(Member("shop_dash.anim.btn_inventory", "disabled"), "true");
    EXPECT_EQ(Member("shop_dash.anim.btn_buy", "label"), "BUY!");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tab);
        flash->SetVisible(kMovie, "shop_dash.anim.shop_selected", false);
        flash->SetVisible(kMovie, "shop_dash.anim.shop_deselected", true);
        TapClip(row.tab);
        EXPECT_EQ(flash->IsVisible(kMovie, "shop_dash.anim.shop_selected"), row.selectedAfter);
        EXPECT_EQ(flash->IsVisible(kMovie, "shop_dash.anim.shop_deselected"), !row.selectedAfter);
        EXPECT_EQ(Shop() != nullptr, true);
    }
}

// A tap outside the panels closes the shop, but not while the tutorial
// runs; an empty list fills no row and so never opens the info panel.
TEST_F(TycoonShopTest, ATapOutsideClosesTheShopAfterTheTutorial)
{
    struct Row {
        const char* name;
        int32_t step;
        bool closes;
    };
    const Row rows[] = {
        {"first tutorial step", 1, false},
        {"last tutorial step", 60, false},
        {"tutorial over", 61, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GS_TownTycoon* town = OpenShop();
        ASSERT_NE(Shop(), nullptr);
        TutorialManager::GetInstance()->SetStep(row.step);
        TapClip(kOutside);
        Stack()->Update(16);
        EXPECT_EQ(Current() == town, row.closes);
        EXPECT_EQ(Count("SLOT_BDG"), 1);
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
        m_scene->getRootSceneNode()->removeAll();
    }
}

TEST_F(TycoonShopTest, AnEmptyListOpensNoPanel)
{
    TutorialManager::GetInstance()->SetStep(61);
    auto* town = PushOverPlainState<GS_TownTycoon>();
    TycoonObject* slot = Put("SLOT_DEC", kSlotCell);
    Data()->BuildShopItems("SLOT_DEC", true);
    ASSERT_EQ(Data()->GetShopItemCount(), 0);
    town->SelectObject(slot, true);
    Stack()->PushState(new GS_TycoonShop(slot, &town->GetCamera()));
    Stack()->Update(16);
    GS_TycoonShop* shop = Shop();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(Member(kList, "dataLength"), "0");
    TapClip((std::string(kList) + ".item_0").c_str());
    EXPECT_FALSE(shop->IsPreviewActive());
    EXPECT_EQ(shop->GetSelectedObject(), slot);
    EXPECT_EQ(Member("shop_dash.anim.info.tf_name", "text"), "");
}

// While the shop is being released every callback and slot operation is
// deaf: late events from the movie change neither the purse, the slot, the
// resume field nor the stack.
TEST_F(TycoonShopTest, LateFlashEventsDuringReleaseChangeNothing)
{
    struct Row {
        const char* name;
        const char* clip;
    };
    const Row rows[] = {
        {"item tap", "shop_dash.anim.list.item_1"}, {"buy", kBuy},         {"back", kBack},
        {"shop tab", "shop_dash.anim.btn_shop"},    {"outside", kOutside},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Profile()->SetCoins(500);
        GS_TownTycoon* town = OpenShop();
        GS_TycoonShop* shop = Shop();
        ASSERT_NE(shop, nullptr);
        TapClip(RowOf("BDG_HOUSE").c_str());
        ASSERT_TRUE(shop->IsPreviewActive());
        // The shop's own release puts the slot back; the events come after.
        shop->Release();
        ASSERT_TRUE(shop->IsStateBeingReleased());
        TycoonObject* slot = shop->GetSelectedObject();
        ASSERT_EQ(slot->GetTemplateName(), "SLOT_BDG");
        const int32_t index = shop->GetCurrentIndex();
        HostedMovies::TapClip(kMovie, row.clip);
        // The list raises "item_set" for every row again.
        shop->RefreshList();
        EXPECT_EQ(Profile()->GetCoins(), 500);
        EXPECT_EQ(shop->GetSelectedObject(), slot);
        EXPECT_EQ(shop->GetCurrentIndex(), index);
        EXPECT_EQ(Data()->shopResumeAction, 0);
        EXPECT_EQ(Current(), shop);
        EXPECT_EQ(Count("SLOT_BDG"), 1);
        EXPECT_EQ(Count("BDG_HOUSE"), 0);
        (void)town;
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
        m_scene->getRootSceneNode()->removeAll();
    }
}

}  // namespace tycoonshoptest

namespace tycoonshoptest {

// The info panel names the element in the player's language and says what
// it gives, by its type, from its level-0 record: a building's coins and
// minutes, a decoration's bonus, a special road's experience per trick; any
// other element is reported and gets no text. Buying a track piece starts its best time afresh at 19500 ms, and a
// special road, a track piece too, then clears it.
TEST_F(TycoonShopTest, TheInfoPanelDescribesTheElementAndAPieceStartsTheBestTimeAgain)
{
    const GameStringTable strings(m_folder, m_game,
                                  "MESSAGE.SHOP_Building_DESC.text\t%d coins every %d min\n"
                                  "MESSAGE.SHOP_Decoration_DESC.text\tCoins +%d%%\n"
                                  "MESSAGE.SHOP_SpecialRoad_DESC.text\t%d XP a trick\n"
                                  "ELEMENTS.BDG_HOUSE.text\tHouse\n"
                                  "ELEMENTS.DEC_FOUNTAIN.text\tFountain\n"
                                  "ELEMENTS.SRD_LOOP.text\tLoop\n"
                                  "ELEMENTS.TRK_JUMP.text\tJump\n"
                                  "ELEMENTS.PRP_BENCH.text\tBench\n");
    constexpr int32_t kEarlierBest = 4321;
    struct Row {
        const char* element;
        const char* name;
        const char* description;
        int reports;
        int32_t bestTimeAfter;
    };
    const Row rows[] = {
        {"BDG_HOUSE", "House", "25 coins every 10 min", 0, kEarlierBest},
        {"DEC_FOUNTAIN", "Fountain", "Coins +15%", 0, kEarlierBest},
        {"SRD_LOOP", "Loop", "7 XP a trick", 0, 0},
        {"TRK_JUMP", "Jump", "", 1, 19500},
        {"PRP_BENCH", "Bench", "", 1, kEarlierBest},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element);
        Profile()->SetCoins(500);
        Profile()->SetBestRaceTime(kEarlierBest);
        OpenShop();
        GS_TycoonShop* shop = Shop();
        ASSERT_NE(shop, nullptr);
        // The slot's list holds the one element.
        auto& items = const_cast<std::vector<DataManager::ShopItem>&>(Data()->GetShopItems());
        DataManager::ShopItem entry;
        entry.templateName = row.element;
        entry.displayName = std::string("ELEMENTS.") + row.element + ".text";
        entry.price = 50;
        items.assign(1, entry);
        shop->RefreshList();
        AssertCatcher catcher;
        TapClip((std::string(kList) + ".item_0").c_str());
        EXPECT_EQ(catcher.reports, row.reports);
        ASSERT_TRUE(shop->IsPreviewActive()) << "the panel opens whatever the type";
        EXPECT_EQ(Member("shop_dash.anim.info.description", "label"), row.description);
        EXPECT_EQ(Member("shop_dash.anim.info.tf_name", "text"), row.name);
        TapClip(kBuy);
        EXPECT_EQ(Profile()->GetCoins(), 450);
        EXPECT_EQ(Profile()->GetBestRaceTime(), row.bestTimeAfter);
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
        m_scene->getRootSceneNode()->removeAll();
    }
}

}  // namespace tycoonshoptest
