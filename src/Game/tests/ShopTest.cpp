/*
 * Loads small hand-written element, upgrade, price, quest and vehicle tables and checks the shop
 * lists, purchases, garage order and badges that DataManager derives from them. The shop tables
 * are filled before each test, while the quest and garage tests add tables of their own. Profile,
 * tutorial step, map objects and state stack are shared singletons, so the shop and purchase loops
 * set up what each case depends on. Shop and garage lists are kept between calls, and their bool
 * argument decides whether they are rebuilt, so a test passes true to see a change in the map or
 * the selection.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/Quests/QuestEntry.h"
#include "Game/States/GS_Help.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "TownDataFixture.h"

namespace {

// Buildings of type 2 with a tie in the sort key, a locked one, a hostile
// market value and records the shop leaves out; large buildings of types 6
// and 7; the two elements the tutorial offers alone.
class ShopTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_A,2\nBDG_B,2\nBDG_LOCKED,2\nBDG_MAXED,2\nBDG_NO_UPGRADE,2\nBDG_Z,2\n"
                 "SLOT_BDG,2\nSRD_US_ST_LOOP,2\nDECO_X,4\nBDG_BIG,6\nBDG_BIG_LOCKED,6\nBDG_US_S_HASKPIT,6\n"
                 "BDG_HUGE,7\nBDG_CASH,2\nBDG_HOSTILE,2\n");
        // A record's name is the element's name plus a two-digit level. The shop shows the _00
        // record, while a buy at level 0 takes price, currency and build time from _01.
        // BDG_NO_UPGRADE has no record here, which keeps it out of the lists.
        LoadList(DataManager::kElementUpgrades, "element_upgrades",
                 "name,level_required,price,currency,xp,period_minutes,period_amount,finish_price,build_minutes\n"
                 "BDG_A_00,1,90,0,4,15,25,0,0\nBDG_A_01,2,300,0,0,0,0,7,10\n"
                 "BDG_B_00,1,100,1,0,0,0,0,0\nBDG_LOCKED_00,5,1,0,0,0,0,0,0\nBDG_MAXED_00,1,100,0,0,0,0,0,0\n"
                 "BDG_Z_00,1,50,0,0,0,0,0,0\nSLOT_BDG_00,1,0,0,0,0,0,0,0\nSRD_US_ST_LOOP_00,1,60,0,0,0,0,0,0\n"
                 "DECO_X_00,1,5,0,0,0,0,0,0\nBDG_BIG_00,1,500,0,0,0,0,0,0\nBDG_BIG_LOCKED_00,9,400,0,0,0,0,0,0\n"
                 "BDG_US_S_HASKPIT_00,1,600,0,0,0,0,0,0\nBDG_HUGE_00,1,700,0,0,0,0,0,0\n"
                 "BDG_CASH_00,1,1,1,0,0,0,0,0\nBDG_CASH_01,1,5,1,0,0,0,3,0\nBDG_HOSTILE_01,1,-40,0,0,0,0,0,0\n");
        // The sort key is the level 0 price plus this offset: BDG_A gives 90 + 10 = 100 and ties
        // with BDG_B at 100 + 0. BDG_CASH and BDG_HOSTILE have no row, so the type 2 lists don't
        // show them although their templates are of type 2.
        LoadList(DataManager::kMarketPrices, "market_prices",
                 "name,price_offset\nBDG_A,10\nBDG_B,0\nBDG_LOCKED,0\nBDG_MAXED,2147483647\nBDG_NO_TEMPLATE,0\n"
                 "BDG_NO_UPGRADE,0\nBDG_Z,0\nSLOT_BDG,0\nSRD_US_ST_LOOP,0\nDECO_X,0\nBDG_BIG,0\n"
                 "BDG_BIG_LOCKED,0\nBDG_US_S_HASKPIT,0\nBDG_HUGE,0\n");
    }

    // Flattens a list to one string per entry, so that a single comparison covers order, content
    // and lock state.
    static std::vector<std::string> Names(const std::vector<DataManager::ShopEntry>& list)
    {
        std::vector<std::string> names;
        for (const DataManager::ShopEntry& entry : list) {
            names.push_back(entry.templateName + (entry.locked != 0 ? "*" : ""));
        }
        return names;
    }
};

TEST_F(ShopTest, ShopListsOfferTheListedElementsOfOneTypeInKeyOrder)
{
    struct Case {
        const char* what;
        int32_t type;
        int32_t tutorialStep;
        std::vector<const char*> onMap;
        std::vector<std::string> expected;  // a star marks a locked entry
    };
    // The keys of type 2 are 1 for BDG_LOCKED, 50 for BDG_Z, 60 for SRD_US_ST_LOOP, 100 for BDG_A
    // and BDG_B, and the held maximum for BDG_MAXED. Those of type 6 are 400 for BDG_BIG_LOCKED,
    // 500 for BDG_BIG and 600 for BDG_US_S_HASKPIT. During the two tutorial steps the other
    // entries are locked instead of removed, so the order stays the same.
    const Case cases[] = {
        {"equal keys keep name order, a locked element stays, a hostile key is held",
         2,
         61,
         {},
         {"BDG_LOCKED*", "BDG_Z", "SRD_US_ST_LOOP", "BDG_A", "BDG_B", "BDG_MAXED"}},
        {"a large building on the map leaves, a locked one stays",
         6,
         61,
         {"BDG_BIG", "BDG_BIG_LOCKED"},
         {"BDG_BIG_LOCKED*", "BDG_US_S_HASKPIT"}},
        {"the other large type", 7, 61, {"BDG_A"}, {"BDG_HUGE"}},
        {"a small building on the map stays",
         2,
         61,
         {"BDG_A"},
         {"BDG_LOCKED*", "BDG_Z", "SRD_US_ST_LOOP", "BDG_A", "BDG_B", "BDG_MAXED"}},
        {"tutorial step 19 offers the loop alone",
         2,
         19,
         {},
         {"BDG_LOCKED*", "BDG_Z*", "SRD_US_ST_LOOP", "BDG_A*", "BDG_B*", "BDG_MAXED*"}},
        {"tutorial step 37 offers the pit alone, a locked large building on the map stays",
         6,
         37,
         {"BDG_BIG"},
         {"BDG_BIG_LOCKED*", "BDG_BIG*", "BDG_US_S_HASKPIT"}},
        {"a type without elements", 9, 61, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TutorialManager::GetInstance()->SetStep(c.tutorialStep);
        // Objects placed for the previous case would otherwise still count as being on the map and
        // could drop a large building from this list.
        TycoonObjectManager::GetInstance()->ClearObjects();
        for (const char* name : c.onMap) {
            Place(name);
        }
        // The rebuild is forced because step and map have just changed; with false the list of the
        // previous case could come back.
        EXPECT_EQ(Names(Data()->GetShopList(c.type, true)), c.expected);
        // Size and type describe the list just built, also when it is empty: type 9 gives size 0
        // and still reports 9.
        EXPECT_EQ(Data()->GetShopListSize(), static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(Data()->GetShopListType(), c.type);
    }
}

TEST_F(ShopTest, AnEntryCarriesItsLevelZeroRecordAndTheLastListIsKept)
{
    // Both list and the entry taken from it are references, so everything is read through them
    // before the rebuild at the end of the test. Asking for BDG_B selects its type, 2, and not a
    // list of that one element.
    const std::vector<DataManager::ShopEntry>& list = Data()->GetShopListForElement("BDG_B", true);
    // Stops the test here on a shorter list, since entries 3 to 5 are indexed below.
    ASSERT_EQ(list.size(), 6u);
    const DataManager::ShopEntry& a = list[3];
    EXPECT_EQ(a.templateName, "BDG_A");
    EXPECT_EQ(a.sortKey, 100);
    EXPECT_EQ(a.elementType, 2);
    EXPECT_EQ(a.price, 90);
    EXPECT_EQ(a.productionAmount, 25);
    EXPECT_EQ(a.productionMinutes, 15);
    EXPECT_EQ(a.value76, 4);
    EXPECT_EQ(a.currency, 0);
    EXPECT_EQ(a.requiredLevel, 1);
    EXPECT_EQ(a.displayName, "ELEMENTS.BDG_A.text");
    EXPECT_EQ(list[4].currency, 1);
    // 100 + 2147483647 doesn't fit in 32 bits, so the key stays at the largest value and BDG_MAXED
    // sorts last instead of wrapping to a negative key at the front.
    EXPECT_EQ(list[5].sortKey, 2147483647);

    // Gives the two calls below something to differ on: the kept type 2 list ignores the new
    // building, while the rebuilt type 6 list loses BDG_BIG.
    Place("BDG_BIG");
    EXPECT_EQ(Names(Data()->GetShopList(6, false)), Names(list));  // not rebuilt
    EXPECT_EQ(Data()->GetShopListType(), 2);
    EXPECT_EQ(Names(Data()->GetShopListForElement("BDG_US_S_HASKPIT", true)),
              (std::vector<std::string>{"BDG_BIG_LOCKED*", "BDG_US_S_HASKPIT"}));
}

TEST_F(ShopTest, BuyingPaysOnceAndTellsTheQuestsAndTheMap)
{
    // The level is the one before the purchase, and a null line stands for a refusal whose message
    // isn't checked.
    struct Case {
        const char* what;
        const char* element;
        int32_t level;
        bool underConstruction;
        int32_t cash;
        int32_t coins;
        bool bought;
        int32_t cashAfter;
        int32_t coinsAfter;
        const char* line;  // the popup or the sound
    };
    // BDG_A at level 0 costs 300 coins for level 1, or 7 cash to finish while under construction.
    // BDG_CASH costs 5 cash, so 6 leaves 1 and 4 is refused even with 900 coins at hand. Refusals
    // leave both balances as they were.
    const Case cases[] = {
        {"exactly enough coins", "BDG_A", 0, false, 0, 300, true, 0, 0, "AuloSoundManager::Play ev_sfx_buy_coin"},
        {"too few coins", "BDG_A", 0, false, 50, 299, false, 50, 299, "GS_Help MESSAGE.IAP_Notenough_Coins.text 1 0"},
        {"cash", "BDG_CASH", 0, false, 6, 0, true, 1, 0, "AuloSoundManager::Play ev_sfx_buy_cash"},
        {"too little cash", "BDG_CASH", 0, false, 4, 900, false, 4, 900, "GS_Help MESSAGE.IAP_Notenough_Cash.text 1 0"},
        {"finishing a coin element is paid in cash", "BDG_A", 0, true, 7, 900, true, 0, 900,
         "AuloSoundManager::Play ev_sfx_buy_cash"},
        {"finishing without the cash", "BDG_A", 0, true, 6, 900, false, 6, 900,
         "GS_Help MESSAGE.IAP_Notenough_Cash.text 1 0"},
        {"no next level", "BDG_A", 1, false, 900, 900, false, 900, 900, nullptr},
        {"the largest level has no next one", "BDG_A", 2147483647, false, 900, 900, false, 900, 900, nullptr},
        {"a hostile negative price", "BDG_HOSTILE", 0, false, 900, 900, false, 900, 900,
         "DataManager::Buy: BDG_HOSTILE level 1 has the negative price -40"},
    };
    // A town without a save file or a starting layout: current and empty.
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The save check below must see only what this case wrote, not the file of an earlier
        // purchase.
        RemoveSave("map_town.dat");
        TycoonObject* object = Place(c.element, c.level);
        // With an upgrade already running, Buy charges the finish price in cash instead of the
        // price of the next level.
        if (c.underConstruction) {
            object->SetUpgradeStart(DataManager::GetWallClock());
        }
        Profile()->SetCash(c.cash);
        Profile()->SetCoins(c.coins);
        // Created after the object is placed and the profile is set, so it counts only the lines
        // written from the purchase on.
        TownTraceCatcher trace;
        EXPECT_EQ(Data()->Buy(object), c.bought);
        EXPECT_EQ(Profile()->GetCash(), c.cashAfter);
        EXPECT_EQ(Profile()->GetCoins(), c.coinsAfter);
        // The popup comes up at the stack's next update and writes its line
        // (key, portrait, slot) then.
        ZKLegacy::System::gxStateStack::GetInstance()->Update(16);
        if (c.line != nullptr) {
            EXPECT_EQ(trace.Count(c.line), 1);
        }
        auto* popup = dynamic_cast<GS_Help*>(ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState());
        // Tests for the prefix "GS_Help ", which tells the cases that expect a popup from those
        // that expect a sound, a trace message or nothing.
        if (c.line != nullptr && std::string(c.line).rfind("GS_Help ", 0) == 0) {
            ASSERT_NE(popup, nullptr);
            EXPECT_TRUE(popup->IsType(GS_Help::kTypeId));
            EXPECT_EQ("GS_Help " + popup->GetTextKey() + " 1 0", c.line);
            EXPECT_EQ(popup->GetPortrait(), 1);
            EXPECT_EQ(popup->GetSlot(), 0);
            // Takes the popup off the stack, or the next case would find it as the current state
            // and fail its check for no popup.
            ZKLegacy::System::gxStateStack::GetInstance()->Clear();
        } else {
            EXPECT_EQ(popup, nullptr);
        }
        // An upgrade builds and raises the level when done: at once when it
        // takes no time or is rushed.
        const bool atOnce = c.underConstruction || (c.bought && Data()->GetBuildTime(c.element, c.level + 1) == 0);
        EXPECT_EQ(object->GetLevel(), c.bought && atOnce ? c.level + 1 : c.level);
        // A purchase saves the town at once.
        EXPECT_EQ(HasSave("map_town.dat"), c.bought);
        // A running upgrade ends only if the rush was paid. Otherwise an upgrade runs only after a
        // purchase that takes time, as with BDG_A for 300 coins.
        EXPECT_EQ(object->IsUpgrading(), c.underConstruction ? !c.bought : c.bought && !atOnce);
    }
    EXPECT_FALSE(Data()->Buy(nullptr));
}

TEST_F(ShopTest, ABuyReportsTheObjectsLevelToTheQuests)
{
    // A buy saves the current map: the fixture makes one current
    // (no save file, no starting layout: current and empty).
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    LoadList(DataManager::kTasks, "tasksList",
             "name,type,target_amount,target_kind,element_type,target_name\nT_LEVEL,6,5,1,0,BDG_A\n");
    LoadList(DataManager::kQuests, "questsList", "name,task_1,task_2,icon_frame\nQ_LEVEL,T_LEVEL,,1\n");
    auto entry = std::make_unique<QuestEntry>();
    entry->name = "Q_LEVEL";
    entry->progress = {0, 0};
    // Kept because the move below hands the entry to the quest manager; the pointer is for reading
    // the progress only and owns nothing.
    QuestEntry* quest = entry.get();
    ASSERT_TRUE(QuestManager::GetInstance()->AddQuestEntry(std::move(entry), true));
    Profile()->SetCoins(1000);

    ASSERT_TRUE(Data()->Buy(Place("BDG_A", 0)));
    // Progress moves from 0 to 1 with the purchase itself, although level 1 of BDG_A still has its
    // 10 build minutes ahead.
    EXPECT_EQ(quest->progress[0], 1);
}

TEST_F(ShopTest, TheGarageListsVehiclesNotOwnedThenTheSelectedOneThenTheOwnedOnes)
{
    LoadList(DataManager::kVehicles, "zephList",
             "name,performance_2\nAAA,900\nBBB,910\nCCC,920\nDDD,930\nEEE,940\nKORVALE,1000\n");
    // Adds a vehicle to the profile with values that differ from those of one not owned (3 against
    // 1, 77.0 against -1.0, 40 against 0), so the checks below can tell whether the list carries
    // the owned record.
    const auto own = [](const char* id, uint8_t listedFirst, int32_t level) {
        UserData::CarRecord record = UserData::GetCarRecordFromList(id);
        record.listedFirst = listedFirst;
        record.upgradeLevels[1] = 3;
        record.upgradeTimers[2] = 77.0;
        record.level = level;
        record.xp = 40;
        Profile()->UpdateOwnedCar(record);
    };
    // EEE is added before CCC but listed after it, so the expected order can't come from the order
    // of adding. DDD and KORVALE carry the listedFirst flag, which puts DDD ahead of CCC.
    own("EEE", 0, 2);
    own("CCC", 0, 3);
    own("DDD", 1, 4);
    own("KORVALE", 1, 5);
    Profile()->SelectCar("KORVALE");

    const std::vector<UserData::CarRecord>& list = Data()->GetCarLists(true);
    std::vector<std::string> ids;
    for (const UserData::CarRecord& record : list) {
        ids.push_back(record.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"AAA", "BBB", "KORVALE", "DDD", "CCC", "EEE"}));
    EXPECT_EQ(Data()->GetCarListSize(), 6);

    struct Case {
        size_t index;
        int32_t upgradeLevel1;
        double upgradeTimer2;
        uint8_t listedFirst;
        int32_t level;
        int32_t xp;
    };
    const Case cases[] = {
        {0, 1, -1.0, 0, 1, 0},   // not owned
        {2, 3, 77.0, 1, 5, 40},  // the selected vehicle's own record
        {3, 3, 77.0, 1, 4, 40},
        {5, 3, 77.0, 0, 2, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(list[c.index].id);
        EXPECT_EQ(list[c.index].upgradeLevels[1], c.upgradeLevel1);
        EXPECT_EQ(list[c.index].upgradeTimers[2], c.upgradeTimer2);
        EXPECT_EQ(list[c.index].listedFirst, c.listedFirst);
        EXPECT_EQ(list[c.index].level, c.level);
        EXPECT_EQ(list[c.index].xp, c.xp);
        EXPECT_EQ(list[c.index].displayName, "ELEMENTS." + list[c.index].id + ".text");
    }
    EXPECT_FLOAT_EQ(list[1].GetPerformance(2), 910.0f);  // the values are computed

    Profile()->SelectCar("EEE");
    // The kept list still has the former selection at index 2, after the two vehicles not owned.
    // Once rebuilt, EEE takes that place although its listedFirst is 0, so the selection outranks
    // the flag.
    EXPECT_EQ(Data()->GetCarLists(false)[2].id, "KORVALE");  // not rebuilt
    EXPECT_EQ(Data()->GetCarLists(true)[2].id, "EEE");
}

// A clock the badge tests move by hand.
int64_t sBadgeNow = 0;
// Passed to the data manager by address and called without arguments, so the time it returns has
// to live outside the test body.
int64_t BadgeClock()
{
    return sBadgeNow;
}

TEST_F(ShopTest, BadgesSendVisitorsToEachBuildingOnceThenToCoins)
{
    sBadgeNow = 1000;
    DataManager::SetWallClock(&BadgeClock);
    // The placing order differs from the badge order expected below, and the second court must not
    // earn a second badge.
    for (const char* name : {"BDG_US_MOTEL", "BDG_US_COURT", "BDG_US_S_STADIUM", "BDG_US_COURT"}) {
        Place(name);
    }
    TrafficVehicle visitor;
    const char* const expected[] = {"court", "motel", "s_stadium", "coin", "coin"};
    for (const char* badge : expected) {
        SCOPED_TRACE(badge);
        // Starts a new wait at the current time. The test reads the chosen delay back, so it holds
        // for whichever of the five values comes up.
        Data()->ResetBadgeTimer();
        const int32_t delay = Data()->GetBadgeDelay();
        EXPECT_TRUE(delay == 30 || delay == 60 || delay == 90 || delay == 120 || delay == 150) << delay;
        // The badge needs more than the delay, not just the delay: with 30 the first round is
        // still empty at 1030 and gives "court" at 1031.
        sBadgeNow += delay;
        EXPECT_EQ(Data()->GetBuildingBadge(&visitor), "");  // not past the delay yet
        ++sBadgeNow;
        EXPECT_EQ(Data()->GetBuildingBadge(&visitor), badge);
        EXPECT_EQ(Data()->GetBuildingBadge(&visitor), "");  // the timer restarted
    }
    // The visitor keeps the last building tried: the last one not visited.
    EXPECT_EQ(visitor.GetDestinationName(), "BDG_US_S_HASKPIT");
    // The visitor was also recorded on the court when its badge was given, and later badges didn't
    // clear it.
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getBuilding("BDG_US_COURT")->GetVisitor(), &visitor);
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getBuilding("BDG_US_CURIOS"), nullptr);
}

}  // namespace
