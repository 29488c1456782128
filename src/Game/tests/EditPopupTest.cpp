// The edit, upgrade and sell popup of a built town object over the kit's
// movie on the game's UI host without a window: its layout by the element's
// type, the collection bar, collecting and selling handed to the builder,
// the upgrade panel's running upgrade and its end, and the taps it ignores.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "Core/PackedRecordLayout.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_Edit.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "GameStringTable.h"
#include "KitMovie.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace editpopuptest {

using tycoonbuilderfixture::ClearStack;
using tycoonbuilderfixture::PlainState;
using tycoonbuilderfixture::Stack;

int64_t sNow = 700000000;
int64_t Clock()
{
    return sNow;
}

// The texts the popup formats, in the shapes the game's tables give them.
constexpr const char* kStrings =
    "MENU_HUD.EDT_Level.text\tLevel %d\n"
    "MENU_HUD.EDT_Decoration.text\tBonus +%s%%\n"
    "MENU_HUD.EDT_Decoration_Shadow.text\tBonus +%s%%\n"
    "MENU_HUD.EDT_SpecialRoad.text\tRoad +%s XP\n"
    "MENU_HUD.EDT_SpecialRoad_Shadow.text\tRoad +%s XP\n"
    "MENU_HUD.EDT_Upgrading.text\tUpgrading to %d: %d:%02d:%02d\n"
    "MENU_HUD.EDT_Upgrading_Shadow.text\tUpgrading to %d: %d:%02d:%02d\n"
    "MENU_HUD.EDT_UpgradeTo.text\tUpgrade to %d in %dh %dm\n"
    "MENU_HUD.EDT_UpgradeTo_Shadow.text\tUpgrade to %d in %dh %dm\n"
    "MENU_HUD.EDT_Mins.text\t%d min\n"
    "ELEMENTS.BDG_SHOP.text\tShop\n";

class EditPopupTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        sNow = 700000000;
        DataManager::SetWallClock(&Clock);
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{"tycoon_popups.swf", "dialog_bubble.swf"});
        ASSERT_TRUE(m_movies->written);
        m_strings = std::make_unique<GameStringTable>(m_folder, m_game, kStrings);
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nDEC_TREE,4\nDEC_BARE,5\nRD_SPECIAL,8\nBDG_SHOP,6\nBDG_TALL,7\nBDG_LOT,2\nPRP_BENCH,3\n");
        // The shop: 20 coins every 20 minutes at level 0; level 1 takes 100
        // minutes and is paid in coins (7 cash to rush it), level 2 is the
        // top one, paid in cash.
        LoadList(DataManager::kElementUpgrades, "element_upgrades",
                 "name,level_required,price,currency,xp,build_minutes,period_minutes,period_amount,value_92,"
                 "finish_price,sell_value\n"
                 "DEC_TREE_00,0,10,0,0,0,0,0,15,0,4\n"
                 "RD_SPECIAL_00,0,10,0,0,0,0,0,30,0,6\n"
                 "BDG_SHOP_00,0,0,0,0,0,20,20,0,0,12\n"
                 "BDG_SHOP_01,0,100,0,0,100,20,30,0,7,25\n"
                 "BDG_SHOP_02,0,200,1,0,10,20,40,0,9,40\n"
                 "BDG_TALL_00,0,0,0,0,0,20,20,0,0,50\n"
                 "BDG_LOT_00,0,0,0,0,0,20,20,0,0,9\n");
    }
    void TearDown() override
    {
        ClearStack();
        m_strings.reset();
        m_movies.reset();
        TownDataTest::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static const char* Movie() { return GS_Edit::kMovie; }
    static std::string Text(const char* path) { return kitmovie::HostedMovies::Member(Movie(), path, "text"); }
    static int Frame(const char* path) { return kitmovie::HostedMovies::Frame(Movie(), path); }
    static bool Visible(const char* path) { return Flash()->IsVisible(Movie(), path); }
    static GS_StateBase* Current() { return dynamic_cast<GS_StateBase*>(Stack()->GetCurrentState()); }
    static void Tap(const char* path)
    {
        kitmovie::HostedMovies::TapClip(Movie(), path);
        Stack()->Update(16);
    }

    // The popup for `object` over a plain screen, created and resumed.
    GS_Edit* Open(TycoonObject* object)
    {
        Stack()->PushState(new PlainState());
        Stack()->Update(16);
        auto* popup = new GS_Edit(object, nullptr);
        Stack()->PushState(popup);
        Stack()->Update(16);
        EXPECT_EQ(Current(), popup);
        return popup;
    }
    void Reset()
    {
        ClearStack();
        Data()->pendingCollectObject() = nullptr;
        Data()->pendingSellObject() = nullptr;
        TycoonObjectManager::GetInstance()->ClearObjects();
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    std::unique_ptr<GameStringTable> m_strings;
};

// Decorations and road elements open on the sell question alone, buildings
// (types 2, 6 and 7) on the edit panel with the collection bar; any other element sets nothing
// and is asked about as a decoration. The OK button shows what the sale
// pays, in coins; an element without a record of its level shows 0.
TEST_F(EditPopupTest, TheLayoutFollowsTheElementType)
{
    struct Row {
        const char* templateName;
        int32_t layout;
        bool editShown;
        const char* question;
        const char* bonus;
        const char* sellAmount;
    };
    const Row rows[] = {
        {"DEC_TREE", 0, false, "Blow up this decoration?", "Bonus +15%", "4"},
        {"DEC_BARE", 0, false, "Blow up this decoration?", "Bonus +0%", "0"},
        {"RD_SPECIAL", 1, false, "Destroy this road?", "Road +30 XP", "6"},
        {"BDG_SHOP", 2, true, "Blow up this building?", nullptr, "12"},
        {"BDG_TALL", 2, true, "Blow up this building?", nullptr, "50"},
        {"BDG_LOT", 2, true, "Blow up this building?", nullptr, "9"},
        {"PRP_BENCH", 0, false, "", nullptr, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.templateName);
        // The question of an earlier row stays in the movie.
        Flash()->SetText(Movie(), "sell_confirm.anim.mc_question.tf_name", "");
        GS_Edit* popup = Open(Place(row.templateName));
        EXPECT_EQ(popup->GetLayout(), row.layout);
        EXPECT_EQ(Visible(GS_Edit::kPanel), row.editShown);
        EXPECT_EQ(popup->IsSellConfirmOpen(), !row.editShown);
        EXPECT_EQ(Visible(GS_Edit::kSellPanel), !row.editShown);
        EXPECT_EQ(Visible(GS_Edit::kDimmer), !row.editShown);
        for (int32_t i = 0; i < 3; ++i) {
            const std::string layout = "edit.mc_anim.mc_layout" + std::to_string(i);
            EXPECT_EQ(Visible(layout.c_str()), i == row.layout) << layout;
        }
        EXPECT_EQ(Text("sell_confirm.anim.mc_question.tf_name"), row.question);
        if (row.bonus != nullptr) {
            EXPECT_EQ(kitmovie::HostedMovies::Member(Movie(), "edit.mc_anim.mc_bonus_info.tf_info1", "text"),
                      row.bonus);
        }
        if (row.question[0] != '\0') {
            // An element of any other type sets none of the panel's parts.
            EXPECT_EQ(Visible("edit.mc_anim.mc_collect_info"), row.layout == 2);
        }
        EXPECT_EQ(Text("sell_confirm.anim.btn_ok.mc_enable.tf_text"), row.sellAmount);
        EXPECT_EQ(Text("sell_confirm.anim.btn_ok.mc_enable.tf_shadow"), row.sellAmount);
        EXPECT_EQ(Frame("sell_confirm.anim.btn_ok.mc_currency"), 0) << "coins";
        EXPECT_EQ(Text("edit.mc_anim.mc_level.tf_text"), "Level 1");
        Reset();
    }
}

// The bar stands at 99 with nothing produced and at 0 when full; 7 coins of
// 20 give 99 - 7 * 99 / 20 = 65. The collect button shows only with coins.
TEST_F(EditPopupTest, TheCollectionBarFollowsProduction)
{
    struct Row {
        int64_t secondsProduced;  // of a 1200-second cycle
        const char* collected;
        int bar;
        bool collectShown;
    };
    const Row rows[] = {
        {0, "0/20", 99, false},
        {430, "7/20", 65, true},
        {1200, "20/20", 0, true},
        {5000, "20/20", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.secondsProduced);
        TycoonObject* shop = Place("BDG_SHOP");
        shop->SetProductionStart(sNow - row.secondsProduced);
        Open(shop);
        EXPECT_EQ(Text("edit.mc_anim.mc_collect_info.tf_collected"), row.collected);
        EXPECT_EQ(Text("edit.mc_anim.mc_collect_info.tf_collected_shadow"), row.collected);
        EXPECT_EQ(Frame("edit.mc_anim.mc_collect_info.mc_bar"), row.bar);
        EXPECT_EQ(Visible("edit.mc_anim.mc_collect_info.btn_collect"), row.collectShown);
        Reset();
    }
}

// Collecting and selling are left for the builder's next frame; cancelling
// the question goes back to a building's panel and closes the popup of
// anything else; the close button only closes.
TEST_F(EditPopupTest, CollectAndSellAreHandedToTheBuilder)
{
    struct Row {
        const char* name;
        const char* templateName;
        std::initializer_list<const char*> taps;
        bool collect;
        bool sell;
        bool closed;
    };
    const Row rows[] = {
        {"collect", "BDG_SHOP", {"edit.mc_anim.mc_collect_info.btn_collect"}, true, false, true},
        {"sell a building",
         "BDG_SHOP",
         {"edit.mc_anim.mc_layout2.btn_putaway", "sell_confirm.anim.btn_ok"},
         false,
         true,
         true},
        {"cancel on a building",
         "BDG_SHOP",
         {"edit.mc_anim.mc_layout2.btn_putaway", "sell_confirm.anim.btn_cancel"},
         false,
         false,
         false},
        {"close", "BDG_SHOP", {"edit.mc_anim.btn_close"}, false, false, true},
        {"sell a decoration", "DEC_TREE", {"sell_confirm.anim.btn_ok"}, false, true, true},
        {"cancel on a decoration", "DEC_TREE", {"sell_confirm.anim.btn_cancel"}, false, false, true},
        {"sell a road", "RD_SPECIAL", {"sell_confirm.anim.btn_ok"}, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TycoonObject* object = Place(row.templateName);
        // Coins wait, so that the collect button shows.
        object->SetProductionStart(sNow - 600);
        GS_Edit* popup = Open(object);
        for (const char* tap : row.taps) {
            ASSERT_EQ(Current(), popup) << tap;
            Tap(tap);
        }
        EXPECT_EQ(Data()->pendingCollectObject(), row.collect ? object : nullptr);
        EXPECT_EQ(Data()->m_CollectRequestObject, row.collect ? object : nullptr);
        EXPECT_EQ(Data()->pendingSellObject(), row.sell ? object : nullptr);
        EXPECT_EQ(Current() != popup, row.closed);
        if (!row.closed) {
            EXPECT_FALSE(popup->IsSellConfirmOpen());
            EXPECT_FALSE(Visible(GS_Edit::kDimmer));
            EXPECT_TRUE(Visible(GS_Edit::kPanel));
        }
        Reset();
    }
}

// The upgrade panel: a running upgrade shows its time left (3725 seconds
// read 1:02:05) and its rush price in cash whatever the level's currency;
// otherwise the level's price in its own currency and the build time.
TEST_F(EditPopupTest, TheUpgradePanelShowsTheRushOrThePrice)
{
    struct Row {
        const char* name;
        int32_t level;
        int64_t upgradeSecondsLeft;  // 0: none runs
        const char* label;
        const char* price;
        int currency;
        int bkg;
        const char* time;
        bool wip;
    };
    const Row rows[] = {
        {"rush of level 2", 0, 3725, "FINISH", "7", 1, 1, "Upgrading to 2: 1:02:05", true},
        {"level 2 for coins", 0, 0, "UPGRADE", "100", 0, 0, "Upgrade to 2 in 1h 40m", false},
        {"level 3 for cash", 1, 0, "UPGRADE", "200", 1, 0, "Upgrade to 3 in 0h 10m", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TycoonObject* shop = Place("BDG_SHOP", row.level);
        if (row.upgradeSecondsLeft > 0) {
            const int64_t total = Data()->GetUpgradeSeconds("BDG_SHOP", row.level + 1);
            shop->SetUpgradeStart(sNow - (total - row.upgradeSecondsLeft));
        }
        GS_Edit* popup = Open(shop);
        Tap("edit.mc_anim.mc_layout2.btn_upgrade");
        ASSERT_TRUE(popup->IsUpgradePanelOpen());
        EXPECT_TRUE(Visible(GS_Edit::kUpgradePanel));
        EXPECT_EQ(Text("upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_label"), row.label);
        EXPECT_EQ(Text("upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_text"), row.price);
        EXPECT_EQ(Frame("upgrade.mc_anim.btn_upgrade_buy.mc_enable.mc_currency"), row.currency);
        EXPECT_EQ(Frame("upgrade.mc_anim.btn_upgrade_buy.mc_enable.bkg"), row.bkg);
        EXPECT_EQ(Text("upgrade.mc_anim.tf_upgrade_time"), row.time);
        EXPECT_EQ(Text("upgrade.mc_anim.tf_upgrade_time_shadow"), row.time);
        EXPECT_EQ(Visible("upgrade.mc_anim.WIP"), row.wip);
        EXPECT_EQ(Visible("upgrade.mc_anim.mc_building_info"), !row.wip);
        EXPECT_EQ(Text("upgrade.mc_anim.mc_building_info.tf_current_time"), "20 min");
        Tap("upgrade.mc_anim.btn_close");
        EXPECT_FALSE(popup->IsUpgradePanelOpen());
        Reset();
    }
}

// An upgrade that ends while its panel is open reloads the records and
// shows the next level; reaching the top level closes the popup.
TEST_F(EditPopupTest, AnUpgradeEndingReloadsOrClosesAtTheTop)
{
    struct Row {
        int32_t level;
        bool closed;
        const char* levelText;
    };
    const Row rows[] = {{0, false, "Level 2"}, {1, true, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        TycoonObject* shop = Place("BDG_SHOP", row.level);
        const int64_t total = Data()->GetUpgradeSeconds("BDG_SHOP", row.level + 1);
        shop->SetUpgradeStart(sNow - total + 10);
        GS_Edit* popup = Open(shop);
        Tap("edit.mc_anim.mc_layout2.btn_upgrade");
        ASSERT_TRUE(popup->IsUpgradePanelOpen());
        sNow += 10;
        Stack()->Update(16);
        EXPECT_EQ(shop->GetLevel(), row.level + 1);
        if (row.levelText != nullptr) {
            EXPECT_EQ(Text("upgrade.mc_anim.mc_level.tf_text"), row.levelText);
        }
        if (row.closed) {
            Stack()->Update(16);
            EXPECT_NE(Current(), popup);
        } else {
            EXPECT_EQ(Current(), popup);
            EXPECT_EQ(popup->GetCurrentUpgrade(), Data()->GetElementUpgrade("BDG_SHOP", row.level + 1));
            EXPECT_EQ(popup->GetNextUpgrade(), Data()->GetElementUpgrade("BDG_SHOP", row.level + 2));
            EXPECT_TRUE(popup->IsUpgradePanelOpen());
            EXPECT_EQ(Text("upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_label"), "UPGRADE");
        }
        Reset();
    }
}

// A tap beside the panel (on the strip along the top, over the panel's
// dimmer) closes the popup, but not while the sell question is up.
TEST_F(EditPopupTest, ATapOutsideClosesUnlessTheQuestionIsOpen)
{
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question);
        GS_Edit* popup = Open(Place("BDG_SHOP"));
        if (question) {
            Tap("edit.mc_anim.mc_layout2.btn_putaway");
            ASSERT_TRUE(popup->IsSellConfirmOpen());
        }
        Tap("root1");
        EXPECT_EQ(Current() == popup, question);
        EXPECT_EQ(popup == Current() && popup->IsSellConfirmOpen(), question);
        Reset();
    }
}

// Every listener of the popup does nothing once its release has begun:
// late events from the movie change neither the builder's requests nor the
// stack.
TEST_F(EditPopupTest, ListenersDoNothingWhileThePopupIsReleased)
{
    const struct {
        const char* name;
        swfcore::NativeEventCallback callback;
    } rows[] = {
        {"sell", &OnEditSellTapped},
        {"sell confirmed", &OnEditSellConfirmed},
        {"sell cancelled", &OnEditSellCancelled},
        {"collect", &OnEditCollectTapped},
        {"close", &OnEditCloseTapped},
        {"upgrade", &OnEditUpgradeTapped},
        {"upgrade close", &OnEditUpgradeCloseTapped},
        {"upgrade buy", &OnEditUpgradeBuyTapped},
        {"stage", &OnEditStageClicked},
        {"put away", &OnEditPutAwayTapped},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TycoonObject* shop = Place("BDG_SHOP");
        shop->SetProductionStart(sNow - 600);
        GS_Edit* popup = Open(shop);
        popup->Release();
        ASSERT_TRUE(popup->IsStateBeingReleased());
        swfcore::NativeEventCall call;
        call.userData = reinterpret_cast<uintptr_t>(popup);
        row.callback(call);
        Stack()->Update(16);
        EXPECT_EQ(Current(), popup);
        EXPECT_EQ(Data()->pendingCollectObject(), nullptr);
        EXPECT_EQ(Data()->pendingSellObject(), nullptr);
        EXPECT_FALSE(popup->IsSellConfirmOpen());
        EXPECT_FALSE(popup->IsUpgradePanelOpen());
        EXPECT_EQ(shop->GetLevel(), 0);
        Reset();
    }
}

}  // namespace editpopuptest

namespace editpopuptest {

// The texts are data, never a printf format: a translation with more
// conversions than values, a width, a percent sign or a conversion of its
// own is written as far as it makes sense and crashes nothing.
TEST_F(EditPopupTest, TranslationsAreFilledWithoutPrintf)
{
    m_strings.reset();
    m_strings = std::make_unique<GameStringTable>(m_folder, m_game,
                                                  "MENU_HUD.EDT_Level.text\tL%03d %s%d 100%% %n %x %\n"
                                                  "MENU_HUD.EDT_Decoration.text\t%s%s%s\n"
                                                  "MENU_HUD.EDT_Decoration_Shadow.text\t%5s|\n");
    Open(Place("DEC_TREE"));
    EXPECT_EQ(Text("sell_confirm.anim.mc_level.tf_text"), "L001  100% %n %x %");
    EXPECT_EQ(kitmovie::HostedMovies::Member(Movie(), "edit.mc_anim.mc_bonus_info.tf_info1", "text"), "15");
    EXPECT_EQ(kitmovie::HostedMovies::Member(Movie(), "edit.mc_anim.mc_bonus_info.tf_info1_shadow", "text"), "   15|");
}

}  // namespace editpopuptest

namespace editpopuptest {

// Buying from the panel: the coin price starts the upgrade and the panel
// turns to its rush; the rush is paid in cash and shows the next level; a
// short purse leaves the object and the panel as they were.
TEST_F(EditPopupTest, BuyingStartsTheUpgradeThenRushesIt)
{
    // A buy saves the current map: the fixture makes one current
    // (no save file, no starting layout: current and empty).
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    struct Row {
        const char* name;
        int32_t coins;
        int32_t cash;
        int32_t taps;
        int32_t level;
        bool upgrading;
        const char* label;
        int32_t coinsAfter;
        int32_t cashAfter;
    };
    const Row rows[] = {
        {"start", 150, 10, 1, 0, true, "FINISH", 50, 10},
        {"start and rush", 150, 10, 2, 1, false, "UPGRADE", 50, 3},
        {"too few coins", 99, 10, 1, 0, false, "UPGRADE", 99, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Profile()->SetCoins(row.coins);
        Profile()->SetCash(row.cash);
        TycoonObject* shop = Place("BDG_SHOP");
        GS_Edit* popup = Open(shop);
        Tap("edit.mc_anim.mc_layout2.btn_upgrade");
        for (int32_t i = 0; i < row.taps; ++i) {
            ASSERT_EQ(Current(), popup) << "no help popup over it";
            Tap("upgrade.mc_anim.btn_upgrade_buy");
        }
        EXPECT_EQ(shop->GetLevel(), row.level);
        EXPECT_EQ(shop->IsUpgrading(), row.upgrading);
        EXPECT_EQ(Profile()->GetCoins(), row.coinsAfter);
        EXPECT_EQ(Profile()->GetCash(), row.cashAfter);
        EXPECT_TRUE(popup->IsUpgradePanelOpen());
        EXPECT_EQ(Text("upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_label"), row.label);
        Reset();
    }
}

}  // namespace editpopuptest
