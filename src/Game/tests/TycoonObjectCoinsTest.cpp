/*
 * Checks how a town object produces coins and runs upgrades, against a clock that moves when a
 * test assigns it. The fixture installs that clock and loads small template and upgrade tables; a
 * test then creates an object, which stamps its production start from the clock, shifts the time
 * and reads coins, level and cycle start back. Some looks change the object: they can restart a
 * held cycle or end an upgrade that is due, so the order of calls matters. The time, the tutorial
 * step and the object manager outlive a table row, so loops that depend on them reset them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "CarTestOptions.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "TownDataFixture.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "sociallib/CMemoryStream.h"

namespace tycoonobjectcoinstest {

using tessel::core::vector3df;

// The start has to differ from 0, because an upgrade start of 0 means that no upgrade runs. It is
// also large enough for the head start of 60000 s in the construction test to stay positive.
constexpr int64_t kStart = 700000000;
// It lives outside the fixture because Clock is a free function and has no fixture to read from.
int64_t sNow = kStart;

// The unit is seconds: a period of 10 minutes in the tables is measured as 600 steps of this
// clock.
int64_t Clock()
{
    return sNow;
}

// Buildings of every kind the coins tell apart, a decoration worth a 20 %
// bonus, a prop and an empty building slot.
constexpr const char* kTemplates =
    "name,type,coin_bonus\n"
    "BDG_TEN,2,0\nBDG_BIG,6,0\nBDG_LOCKED,2,0\nBDG_QUICK,2,0\nBDG_NO_TIME,2,0\nBDG_NO_RECORD,7,0\n"
    "DECO_BONUS,4,20\nPROP_X,3,0\nSLOT_BDG,2,0\nBDG_US_S_HASKPIT,6,0\ncoin,2,0\n";

// BDG_TEN: 100 coins every 10 minutes, upgraded in 5 minutes to 200 coins.
// BDG_LOCKED asks for a car of level 5 (the player's has 1). BDG_QUICK's
// upgrade takes no time; BDG_NO_TIME produces in a cycle of 0 minutes.
constexpr const char* kUpgrades =
    "name,level_required,price,currency,xp,build_minutes,period_minutes,period_amount\n"
    "BDG_TEN_00,1,10,0,0,0,10,100\nBDG_TEN_01,1,10,0,0,5,10,200\n"
    "BDG_BIG_00,1,10,0,0,0,10,100\n"
    "BDG_LOCKED_00,5,10,0,0,0,10,100\n"
    "BDG_QUICK_00,1,10,0,0,0,10,100\nBDG_QUICK_01,1,10,0,0,0,10,100\n"
    "BDG_NO_TIME_00,1,10,0,0,0,0,100\n"
    "PROP_X_00,1,10,0,0,0,10,100\nSLOT_BDG_00,1,10,0,0,0,10,100\n";

// The wall clock is installed before a test creates its first object, since the constructor
// already reads it for the production start.
class TycoonObjectCoinsTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        // The variable keeps the time the previous test left in it, so it goes back to the start
        // here.
        sNow = kStart;
        DataManager::SetWallClock(&Clock);
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        LoadList(DataManager::kElementUpgrades, "element_upgrades", kUpgrades);
        // With a share of 1 the whole cycle of 600 s must have passed before coins can be
        // collected; with 0.5 anything past 300 s is enough.
        cartestoptions::SetFloat("CoinCollection_CollectablePercentage", 1.0f);
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    // Objects of one test share a single grid position, even a decoration and the building it
    // favours, so the results here do not depend on where an object stands.
    static TycoonObject* Create(const std::string& name)
    {
        return Objects()->createObject(vector3df(2.0f, 0.0f, 2.0f), name, nullptr, 0);
    }
};

// Each row creates its object at the start time, moves the clock once and then looks in a fixed
// order: HasCoinsToCollect, the fraction, an unforced collection and, if that had nothing to give,
// a forced one. A collection restarts the cycle, so the forced one has to come last.
TEST_F(TycoonObjectCoinsTest, CoinsFollowTheClockTheTutorialAndTheBuildingsState)
{
    struct Case {
        const char* what;
        const char* templateName;
        float share;     // the collectable share option
        int32_t step;    // the tutorial step
        bool upgrading;  // an upgrade runs
        bool bonus;      // a 20 % decoration stands in the town
        int64_t elapsed;
        bool hasCoins;
        // It is 0 as long as the coins cannot be collected, even with half the cycle gone, as the
        // rows at 300 s show.
        float fraction;  // GetCoinFraction(false)
        // The produced part of the cycle, at most 1, times the amount and the bonus: 300 / 600 *
        // 100 = 50, and with 20 % more 60. Rows with coins use the same number for the unforced
        // collection.
        int32_t forced;  // CollectCoins(true)
    };
    // The limit itself does not count: 600 s is too early and 601 s is enough. Two kinds of
    // refusal differ in what forcing yields. A tutorial hold, a slot or a prop leaves the cycle
    // running, so forcing pays the full 100 after 700 s. An upgrade, a car level that is too low
    // or a missing record restarts the cycle, so forcing pays 0.
    const Case cases[] = {
        {"a full share: not at 600 s", "BDG_TEN", 1.0f, 61, false, false, 600, false, 0.0f, 100},
        {"a full share: from 601 s", "BDG_TEN", 1.0f, 61, false, false, 601, true, 1.0f, 100},
        {"forced at 300 s: half the coins", "BDG_TEN", 1.0f, 61, false, false, 300, false, 0.0f, 50},
        {"forced at 300 s: half plus the bonus", "BDG_TEN", 1.0f, 61, false, true, 300, false, 0.0f, 60},
        {"a collected full cycle gets the bonus too", "BDG_TEN", 1.0f, 61, false, true, 601, true, 1.0f, 120},
        {"half a share: not at 300 s", "BDG_TEN", 0.5f, 61, false, false, 300, false, 0.0f, 50},
        {"half a share: from 301 s at about half", "BDG_TEN", 0.5f, 61, false, false, 301, true, 301.0f / 600.0f, 50},
        {"a large building produces too", "BDG_BIG", 1.0f, 61, false, false, 601, true, 1.0f, 100},
        {"tutorial step 20 holds the coins", "BDG_TEN", 1.0f, 20, false, false, 700, false, 0.0f, 100},
        {"tutorial step 39 teaches collecting", "BDG_TEN", 1.0f, 39, false, false, 700, true, 1.0f, 100},
        {"so does step 40", "BDG_TEN", 1.0f, 40, false, false, 700, true, 1.0f, 100},
        {"step 60 still holds them", "BDG_TEN", 1.0f, 60, false, false, 700, false, 0.0f, 100},
        {"before the tutorial starts", "BDG_TEN", 1.0f, 0, false, false, 700, true, 1.0f, 100},
        // While it cannot produce its cycle starts at every look, so a forced
        // collection finds nothing produced.
        {"upgrading: none", "BDG_TEN", 1.0f, 61, true, false, 200, false, 0.0f, 0},
        {"locked by the car level: none", "BDG_LOCKED", 1.0f, 61, false, false, 700, false, 0.0f, 0},
        {"an empty slot makes none", "SLOT_BDG", 1.0f, 61, false, false, 700, false, 0.0f, 100},
        {"a prop makes none", "PROP_X", 1.0f, 61, false, false, 700, false, 0.0f, 100},
        // A cycle of no time is full once the clock is past its start.
        {"a cycle of 0 minutes at its start", "BDG_NO_TIME", 1.0f, 61, false, false, 0, false, 0.0f, 0},
        {"a cycle of 0 minutes a second on", "BDG_NO_TIME", 1.0f, 61, false, false, 1, true, 1.0f, 100},
        {"no record: no coins, whatever the time", "BDG_NO_RECORD", 1.0f, 61, false, false, 5000, false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A decoration left from an earlier row would still add its 20 % to the rows that expect
        // no bonus.
        Objects()->ClearObjects();
        Data()->ClearTownObjects();
        // The clock goes back before Create, because the new object takes its production start
        // from it.
        sNow = kStart;
        cartestoptions::SetFloat("CoinCollection_CollectablePercentage", c.share);
        TutorialManager::GetInstance()->SetStep(c.step);
        if (c.bonus) {
            ASSERT_NE(Create("DECO_BONUS"), nullptr);
        }
        // The bonus is confirmed before the building exists, so a wrong amount further down points
        // at the collection and not at the decoration.
        ASSERT_DOUBLE_EQ(Objects()->GetCoinBonusPercent(), c.bonus ? 20.0 : 0.0);
        TycoonObject* object = Create(c.templateName);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetProductionStart(), kStart);
        if (c.upgrading) {
            // The upgrade starts at the same moment as the cycle and takes 300 s, so it still runs
            // when the row looks at 200 s.
            ASSERT_TRUE(object->StartUpgrade());
        }
        sNow = kStart + c.elapsed;
        // This is the first look after the clock moved. For a held object it is the call that
        // pulls the production start up to the present, which the next check reads.
        EXPECT_EQ(object->HasCoinsToCollect(), c.hasCoins);
        // Whatever holds the coins back keeps restarting the cycle.
        const bool held = c.upgrading || std::string(c.templateName) == "BDG_LOCKED" ||
                          std::string(c.templateName) == "BDG_NO_RECORD";
        EXPECT_EQ(object->GetProductionStart(), held ? sNow : kStart);
        EXPECT_NEAR(object->GetCoinFraction(false), c.fraction, 1e-6f);
        // A full cycle pays its amount once: 601 s give 100 and not a little more, because the
        // fraction stops at 1.
        EXPECT_EQ(object->CollectCoins(false), c.hasCoins ? c.forced : 0);
        // Where coins were there, the line above has taken them and begun a new cycle, so forcing
        // is tried only in the other rows.
        if (!c.hasCoins) {
            EXPECT_EQ(object->GetProductionStart(), held ? sNow : kStart) << "nothing collected, nothing restarts";
            EXPECT_EQ(object->CollectCoins(true), c.forced);
        }
        // It holds for rows that paid 0 as well, since by now either the unforced or the forced
        // collection has gone through, or the hold has moved the start itself.
        EXPECT_EQ(object->GetProductionStart(), sNow) << "a collection starts the next cycle";
        // No time has passed since the restart, which is too early even for the cycle of 0
        // minutes.
        EXPECT_FALSE(object->HasCoinsToCollect());
    }
}

TEST_F(TycoonObjectCoinsTest, TheCoinFractionIsNeverNaN)
{
    // A cycle of no time: forced, the fraction is 0 at its start and 1 after
    // it, never 0 / 0; the same without a record at all.
    struct Case {
        const char* templateName;
        int64_t elapsed;
        float forced;
    };
    // The rows at -5 s put the clock behind the cycle's start. The fraction must stop at 0 there,
    // where BDG_TEN would otherwise come out at -5 / 600.
    const Case cases[] = {
        {"BDG_NO_TIME", -5, 0.0f},  {"BDG_NO_TIME", 0, 0.0f},   {"BDG_NO_TIME", 1, 1.0f},
        {"BDG_NO_RECORD", 0, 0.0f}, {"BDG_NO_RECORD", 1, 1.0f}, {"BDG_TEN", -5, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templateName) + " " + std::to_string(c.elapsed));
        TycoonObject* object = Create(c.templateName);
        sNow = kStart + c.elapsed;
        // An exact comparison is possible because the expected results are the two limits 0 and 1,
        // not quotients.
        EXPECT_EQ(object->GetCoinFraction(true), c.forced);
        // BDG_NO_RECORD makes the difference visible: HasCoinsToCollect restarts its cycle, while
        // GetCoinFraction(true) must not.
        EXPECT_EQ(object->GetProductionStart(), kStart) << "a forced look leaves the cycle alone";
        // The next object is created at the top of the loop and has to start at kStart again.
        sNow = kStart;
    }
}

TEST_F(TycoonObjectCoinsTest, UpgradesRunOnTheClockAndRaiseTheLevel)
{
    TycoonObject* object = Create("BDG_TEN");
    EXPECT_TRUE(object->CanUpgrade());
    // The time comes from the record of the level to be reached: BDG_TEN_01 has 5 build minutes,
    // so 300 s, while the current BDG_TEN_00 has 0.
    EXPECT_EQ(object->GetUpgradeTime(), 300);
    ASSERT_TRUE(object->StartUpgrade());
    EXPECT_EQ(object->GetUpgradeStart(), kStart);
    EXPECT_EQ(object->GetLevel(), 0) << "the level rises when the upgrade ends";
    EXPECT_FALSE(object->CanUpgrade()) << "one upgrade at a time";
    EXPECT_FALSE(object->StartUpgrade());

    struct Step {
        int64_t elapsed;
        bool upgrading;
        int32_t level;
        int32_t secondsLeft;
        float fractionLeft;
    };
    // The rows run in order on one object, and the level gained at 300 s stays. The row at 1000 s
    // shows that a further update neither raises the level again nor lets the remaining time go
    // negative. At 100 s, 200 of 300 s are left, which gives 2 / 3.
    const Step steps[] = {
        {0, true, 0, 300, 1.0f},  {100, true, 0, 200, 2.0f / 3.0f}, {299, true, 0, 1, 1.0f / 300.0f},
        {300, false, 1, 0, 0.0f}, {1000, false, 1, 0, 0.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.elapsed);
        sNow = kStart + step.elapsed;
        // The remaining time is read before the update, so at 300 s it has to be 0 although the
        // upgrade has not been closed yet.
        EXPECT_EQ(object->GetUpgradeSecondsLeft(), step.secondsLeft);
        EXPECT_NEAR(object->GetUpgradeFractionLeft(), step.fractionLeft, 1e-6f);
        object->UpdateConstruction();
        EXPECT_EQ(object->IsUpgrading(), step.upgrading);
        EXPECT_EQ(object->GetLevel(), step.level);
    }
    // Done at 300 s: the next cycle counts from then, not from the frame
    // that noticed it.
    EXPECT_EQ(object->GetUpgradeStart(), 0);
    // The update at 1000 s must not move this start again.
    EXPECT_EQ(object->GetProductionStart(), kStart + 300);
    EXPECT_FALSE(object->CanUpgrade()) << "no record for level 2";
}

TEST_F(TycoonObjectCoinsTest, AnUpgradeFoundDueLateCountsItsCycleFromItsEnd)
{
    TycoonObject* object = Create("BDG_TEN");
    ASSERT_TRUE(object->StartUpgrade());
    // 300 s for the upgrade plus 601 s for one full cycle of the new level. If the cycle counted
    // from the look, no time would have passed and there would be no coins.
    sNow = kStart + 300 + 601;
    // Its first look after the end both ends the upgrade and finds a cycle
    // of the new level produced since.
    EXPECT_TRUE(object->HasCoinsToCollect());
    EXPECT_EQ(object->GetLevel(), 1);
    // 200 is the amount of BDG_TEN_01; 100 would mean that the old level was still paid.
    EXPECT_EQ(object->CollectCoins(false), 200);
}

TEST_F(TycoonObjectCoinsTest, AnUpgradeOfNoTimeEndsInStartUpgrade)
{
    TycoonObject* object = Create("BDG_QUICK");
    // The 40 s separate the creation from the upgrade, so the production start below can only
    // match if the upgrade renewed it.
    sNow += 40;
    ASSERT_TRUE(object->StartUpgrade());
    EXPECT_EQ(object->GetLevel(), 1);
    EXPECT_EQ(object->GetUpgradeStart(), 0);
    EXPECT_EQ(object->GetProductionStart(), sNow);
    EXPECT_FALSE(object->StartUpgrade()) << "no record for level 2";
    // A start set by hand (a map file) in the future: nothing left to
    // divide by 0.
    object->SetLevel(0);
    // At level 0 the next record is BDG_QUICK_01 with 0 build minutes, so the total time is 0. The
    // seconds left are the start plus 0 minus the present, 10 in all, while the fraction would
    // divide by that 0.
    object->SetUpgradeStart(sNow + 10);
    EXPECT_EQ(object->GetUpgradeFractionLeft(), 0.0f);
    EXPECT_EQ(object->GetUpgradeSecondsLeft(), 10);
}

TEST_F(TycoonObjectCoinsTest, FinishUpgradeRaisesTheLevelAtOnce)
{
    TycoonObject* object = Create("BDG_TEN");
    EXPECT_FALSE(object->FinishUpgrade()) << "none runs";
    EXPECT_EQ(object->GetUpgradeStart(), 0);
    EXPECT_EQ(object->GetLevel(), 0);
    ASSERT_TRUE(object->StartUpgrade());
    // At 10 s the regular end is still 290 s away, so the start checked below cannot be confused
    // with kStart + 300.
    sNow += 10;
    EXPECT_TRUE(object->FinishUpgrade());
    EXPECT_EQ(object->GetLevel(), 1);
    EXPECT_EQ(object->GetUpgradeStart(), 0);
    EXPECT_FALSE(object->IsUpgrading());
    // Rushed, it ended now: the new level's cycle starts now.
    EXPECT_EQ(object->GetProductionStart(), sNow);
    // A second call finds no upgrade and must not raise the level again.
    EXPECT_FALSE(object->FinishUpgrade());
}

TEST_F(TycoonObjectCoinsTest, TheShopRushesARunningUpgradeAndStartsAnotherOtherwise)
{
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    TycoonObject* object = Create("BDG_TEN");
    Profile()->SetCoins(100);
    Profile()->SetCash(100);
    // The first purchase starts the upgrade and takes the price of BDG_TEN_01 from the coins: 100
    // - 10 = 90.
    ASSERT_TRUE(Data()->Buy(object));
    EXPECT_TRUE(object->IsUpgrading());
    EXPECT_EQ(object->GetLevel(), 0);
    EXPECT_EQ(Profile()->GetCoins(), 90);
    // The same call on the same object now meets a running upgrade and finishes it, without the
    // clock having moved.
    ASSERT_TRUE(Data()->Buy(object));
    EXPECT_FALSE(object->IsUpgrading());
    EXPECT_EQ(object->GetLevel(), 1);
    EXPECT_EQ(Profile()->GetCoins(), 90) << "a rush is paid in cash";
}

TEST_F(TycoonObjectCoinsTest, ARunningUpgradeSavedEndsOnTheFirstFrameAfterLoadingOnceDue)
{
    struct Case {
        const char* what;
        int64_t away;  // seconds between the save and the load
        int32_t level;
    };
    // The save happens 50 s into an upgrade of 300 s. The first load comes at 150 s, with the
    // upgrade still running, the second at 1050 s, well past its end.
    const Case cases[] = {{"loaded before its end, it runs on", 100, 0}, {"loaded after its end", 1000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Objects()->ClearObjects();
        sNow = kStart;
        TycoonObject* object = Create("BDG_TEN");
        ASSERT_TRUE(object->StartUpgrade());
        sNow += 50;
        sociallib::CDynamicMemoryStream saved;
        Objects()->serializeTracks(saved);
        // The length is given explicitly because the image is binary and may contain zero bytes.
        // The copy also outlasts the clearing of the objects below.
        const std::string image(reinterpret_cast<const char*>(saved.GetBuffer()), saved.GetLength());
        Objects()->ClearObjects();
        sNow += c.away;

        sociallib::CMemoryStream stream(image.data(), static_cast<uint32_t>(image.size()));
        // The header and the object lie one after the other in a single stream, so the header has
        // to be read first.
        ASSERT_EQ(Objects()->readTracksHeader(stream), 1);
        Objects()->deserializeObject(stream);
        ASSERT_EQ(Objects()->getNumObjects(), 1);
        TycoonObject* loaded = Objects()->getObjectFromIndex(0);
        // Loading alone does not end an upgrade, even one long due; that is left to the
        // UpdateConstruction call below.
        EXPECT_EQ(loaded->GetLevel(), 0);
        EXPECT_EQ(loaded->GetUpgradeStart(), kStart) << "the loader sets the times after the level";
        EXPECT_EQ(loaded->GetProductionStart(), kStart);
        loaded->UpdateConstruction();
        EXPECT_EQ(loaded->GetLevel(), c.level);
        EXPECT_EQ(loaded->GetUpgradeStart(), c.level == 1 ? 0 : kStart);
    }
}

TEST_F(TycoonObjectCoinsTest, ConstructionCountsTheBuiltObjectsAndHeadStartsTheTutorialsBuilding)
{
    struct Case {
        const char* templateName;
        int32_t step;
        int32_t type;
        int32_t counted;
        int64_t productionStart;
    };
    // The head start needs both the tutorial step and the template: BDG_US_S_HASKPIT gets none at
    // step 61, and BDG_BIG gets none at step 37. The coin has the type of a building, 2, and is
    // still left out of the count.
    const Case cases[] = {
        {"BDG_TEN", 61, 2, 1, kStart},
        {"BDG_US_S_HASKPIT", 61, 6, 1, kStart},
        {"BDG_US_S_HASKPIT", 37, 6, 1, kStart - 60000},
        {"BDG_BIG", 37, 6, 1, kStart},
        {"coin", 61, 2, 0, kStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templateName) + " at step " + std::to_string(c.step));
        TutorialManager::GetInstance()->SetStep(c.step);
        // The profile's counter goes on rising over the rows, and types repeat, so the difference
        // is compared and not the total.
        const int32_t before = Profile()->GetTypeCounter(c.type);
        const TycoonObject object(c.templateName, vector3df(1.0f, 0.0f, 1.0f), 0);
        EXPECT_EQ(Profile()->GetTypeCounter(c.type) - before, c.counted);
        EXPECT_EQ(object.GetProductionStart(), c.productionStart);
    }
    // The plain object counts nothing and starts producing now.
    const int32_t before = Profile()->GetTypeCounter(2);
    const TycoonObject plain;
    EXPECT_EQ(Profile()->GetTypeCounter(2), before);
    EXPECT_EQ(plain.GetProductionStart(), kStart);
    EXPECT_EQ(plain.GetLevel(), 0);
    EXPECT_EQ(plain.GetDecorationVariant(), -1);
    EXPECT_TRUE(plain.GetTemplateName().empty());
}

TEST_F(TycoonObjectCoinsTest, PredicatesFollowTheTemplatesTypeAndTheFlags)
{
    // This list takes the place of the fixture's and has a template for each type from 0 to 10,
    // plus a slot.
    LoadList(DataManager::kElementTemplates, "element_templates",
             "name,type\nRD_PAVED,0\nRD_DIRTY,1\nBDG_A,2\nPROP_A,3\nDECO_S,4\nDECO_L,5\nBDG_M,6\nBDG_L,7\n"
             "SRD_ST,8\nSRD_CU,9\nSRD_UT,10\nSLOT_US_DECO_1X1,4\n");
    struct Case {
        const char* name;
        bool dirt;
        bool slotKind;
        bool fillsSlot;
    };
    // Types 0, 1 and 3 have no slot kind. DECO_S and SLOT_US_DECO_1X1 share type 4 and differ only
    // in name, so it is the name that keeps a slot from filling another slot. A name without a
    // template answers false throughout.
    const Case cases[] = {
        {"RD_PAVED", false, false, false}, {"RD_DIRTY", true, false, false}, {"BDG_A", false, true, true},
        {"PROP_A", false, false, false},   {"DECO_S", false, true, true},    {"DECO_L", false, true, true},
        {"BDG_M", false, true, true},      {"BDG_L", false, true, true},     {"SRD_ST", false, true, true},
        {"SRD_CU", false, true, true},     {"SRD_UT", false, true, true},    {"SLOT_US_DECO_1X1", false, true, false},
        {"UNKNOWN", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TycoonObject object(c.name, vector3df(), 0);
        EXPECT_EQ(object.IsDirtRoad(), c.dirt);
        EXPECT_EQ(object.IsSlotKind(), c.slotKind);
        EXPECT_EQ(object.CanFillSlot(), c.fillsSlot);
    }
    struct Flags {
        uint32_t flags;
        bool mark;
        bool start;
    };
    // The value 2 makes a start or finish piece, and 8 or 16 gives a direction mark; 1 and 4 do
    // neither. 26 is 16 + 8 + 2 and so has both.
    const Flags flags[] = {{0, false, false}, {1, false, false}, {2, false, true},  {3, false, true},
                           {4, false, false}, {8, true, false},  {16, true, false}, {26, true, true}};
    // One object goes through all the rows, so SetFlags has to replace the old value: after 3, the
    // 4 must clear the start piece again.
    TycoonObject object("BDG_A", vector3df(), 0);
    for (const Flags& f : flags) {
        SCOPED_TRACE(f.flags);
        object.SetFlags(f.flags);
        EXPECT_EQ(object.HasDirectionMark(), f.mark);
        EXPECT_EQ(object.IsStartFinishPiece(), f.start);
    }
}

}  // namespace tycoonobjectcoinstest
