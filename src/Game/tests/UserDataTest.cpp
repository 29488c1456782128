/*
 * Drives a player profile through its setters and reads the results back: currencies, fuel,
 * experience, stickers, race target times and queued notifications. The fixture first writes small
 * parameter and level tables and puts the profile on a clock held in a global, so expected values
 * follow from the table numbers and from how far a test moves that clock. Rejected negative
 * amounts are observed through an assertion recorder, which has to exist before the call it
 * watches. Several tests run a table of cases on one profile, so state carries over from row to
 * row unless the row sets it again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "MkdataLists.h"
#include "zktest/AssertRecorder.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// In seconds. It sits at namespace scope because the profile takes a plain function pointer, which
// cannot carry fixture state.
int64_t sProfileNow = 0;
int64_t ProfileClock()
{
    return sProfileNow;
}

// A profile over lists written by the content tool, in a working folder of
// its own (where the assertion report writes its log) and on a clock the
// test moves.
class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        // Restarted for each test, and large enough that the oldest refill stamp, 36000 seconds
        // back, stays positive.
        sProfileNow = 1000000;
        UserData::SetWallClock(&ProfileClock);
        LoadProfileList(DataManager::kSystemParameters, "sysParams",
                        "name,value\nFuel_Base,3\nFuel_PerCar,1\nFuel_RefillRate,10\n");
        LoadProfileList(DataManager::kLevels, "levelingList",
                        "name,xp\nlevel_1,0\nlevel_2,100\nlevel_3,200\nlevel_4,300\n");
    }
    void TearDown() override
    {
        // The profile saves pending changes when it goes: not outside the
        // test's folder.
        m_profile.SetChanged(false);
        UserData::SetWallClock(nullptr);
        // The lists live in a shared instance; dropping it keeps one test's tables out of the
        // next.
        DataManager::DestroyInstance();
        std::filesystem::current_path(m_previous);
    }

    void LoadProfileList(int32_t index, const std::string& list, const std::string& csv)
    {
        LoadMkdataList(m_folder, index, list, csv);
    }

    // Owns `count` vehicles and selects the first.
    void OwnVehicles(int32_t count)
    {
        // Ids run from CAR0, so count must be at least 1 for the selection below to name an owned
        // car.
        for (int32_t i = 0; i < count; ++i) {
            UserData::CarRecord car;
            car.id = "CAR" + std::to_string(i);
            m_profile.UpdateOwnedCar(car);
        }
        m_profile.SelectCar("CAR0");
    }

    zktest::TempFolder m_folder{"user-data"};
    std::filesystem::path m_previous;
    // Built before SetUp has written the lists and destroyed only after TearDown, but still before
    // m_folder, which is declared earlier.
    UserData m_profile;
};

TEST_F(UserDataTest, CurrenciesClampAndSaturate)
{
    // Held in 64 bits so the cases can go past the 32-bit limit without overflowing here. In the
    // second summed case 2147483646 + 2147483647 is 4294967293, which would wrap to -3 in 32 bits;
    // 2147483647 is expected instead.
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        bool cash;
        int64_t start;
        int64_t delta;  // added when the start is set
        int32_t stored;
        // Assertions raised by the set and the add together. Only cash reports a negative: 10 - 11
        // gives -1, stored as 0 with one report, while coins do the same silently.
        int reports;
    };
    const Case cases[] = {
        {"coins below 0 silently", false, -5, 0, 0, 0},
        {"cash below 0 reported", true, -5, 0, 0, 1},
        {"coins summed past 32 bits", false, kHighest, 10, static_cast<int32_t>(kHighest), 0},
        {"cash summed past 32 bits", true, kHighest - 1, kHighest, static_cast<int32_t>(kHighest), 0},
        {"coins spent below 0", false, 10, -11, 0, 0},
        {"cash spent below 0", true, 10, -11, 0, 1},
        {"coins plain", false, 40, 2, 42, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One recorder per case, so the count starts from zero.
        zktest::AssertRecorder recorder;
        m_profile.SetChanged(false);
        if (c.cash) {
            m_profile.SetCash(c.start);
            m_profile.AddCash(c.delta);
        } else {
            m_profile.SetCoins(c.start);
            m_profile.AddCoins(c.delta);
        }
        EXPECT_EQ(c.cash ? m_profile.GetCash() : m_profile.GetCoins(), c.stored);
        EXPECT_EQ(recorder.Count(), c.reports);
        if (c.reports != 0) {
            EXPECT_TRUE(recorder.Saw("Setting cash to negative.")) << recorder.Last();
        }
        EXPECT_TRUE(m_profile.IsChanged());
    }
}

TEST_F(UserDataTest, FuelComesBackOverTime)
{
    OwnVehicles(2);  // a maximum of 3 + 2
    struct Case {
        int32_t fuel;
        int64_t secondsAgo;
        int32_t updated;
        bool restarted;
    };
    // One unit returns per 600 seconds. After 1500 seconds 2 becomes 4 and the stamp moves to now;
    // after 540 nothing returns and the old stamp stays, so the waiting time still counts. A full
    // tank keeps its stamp too, and 60 units' worth of time stops at the maximum of 5.
    const Case cases[] = {
        {2, 25 * 60, 4, true}, {5, 25 * 60, 5, false}, {2, 9 * 60, 2, false}, {0, 600 * 60, 5, true}, {7, 0, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fuel << " after " << c.secondsAgo);
        m_profile.SetFuel(c.fuel);
        const int64_t stamp = sProfileNow - c.secondsAgo;
        m_profile.SetFuelRefillStamp(stamp);
        EXPECT_EQ(m_profile.UpdateFuel(), c.updated);
        EXPECT_EQ(m_profile.GetFuel(), c.updated);
        EXPECT_EQ(m_profile.GetFuelRefillStamp(), c.restarted ? sProfileNow : stamp);
    }
    // Below the maximum, with the stamp at the current clock after the last row, so 150 seconds on
    // leaves 600 - 150 = 450.
    m_profile.SetFuel(1);
    sProfileNow += 150;
    EXPECT_EQ(m_profile.GetSecondsToNextFuel(), 450);
    // Whole seconds, none lost to rounding.
    sProfileNow += 50;
    EXPECT_EQ(m_profile.GetSecondsToNextFuel(), 400);
    sProfileNow += 395;
    EXPECT_EQ(m_profile.GetSecondsToNextFuel(), 5);
    zktest::AssertRecorder recorder;
    // Only 595 seconds have passed, so no unit has returned: 1 - 3 is -2, stored as 0 and
    // reported.
    m_profile.AddFuel(-3);
    EXPECT_EQ(m_profile.GetFuel(), 0);
    EXPECT_TRUE(recorder.Saw("Setting Fuel to negative."));
}

TEST_F(UserDataTest, ExperienceRaisesLevelsOutsideTheTutorial)
{
    OwnVehicles(1);
    struct Case {
        int32_t step;
        int32_t amount;
        bool raised;
        int32_t xp;
        int32_t level;
    };
    // The rows build on each other, so their order matters. Steps 31 and 1 discard the experience;
    // 0, 32 and 40 accept it. Reaching 100 exactly raises the level and leaves 0. The 550 then
    // pays 200 for level 3 and 300 for level 4 in a single call, leaving 50.
    const Case cases[] = {
        {31, 50, false, 0, 1}, {32, 50, false, 50, 1},  {32, 49, false, 99, 1},     {32, 1, true, 0, 2},
        {0, 550, true, 50, 4}, {1, 1000, false, 50, 4}, {40, 1000, false, 1050, 4},
    };
    // Levels 1, 2 and 3 need 100, 200 and 300; from level 4 on, 600000.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " +" << c.amount);
        m_profile.SetTutorialStep(c.step);
        EXPECT_EQ(m_profile.AddXP(c.amount), c.raised);
        EXPECT_EQ(m_profile.GetCurrentCarXP(), c.xp);
        EXPECT_EQ(m_profile.GetCurrentCarLevel(), c.level);
    }
}

TEST_F(UserDataTest, StickersTargetTimesAndNotifications)
{
    // The id is lowercased and the number padded to at least two digits, so 100 keeps its three.
    EXPECT_EQ(UserData::GetStickerName("KORVALE", 3), "stck_car_korvale03");
    EXPECT_EQ(UserData::GetStickerName("KORVALE", 12), "stck_car_korvale12");
    EXPECT_EQ(UserData::GetStickerName("Hask_2", 100), "stck_car_hask_2100");
    m_profile.GiveDefaultStickers();
    EXPECT_EQ(m_profile.GetStickers().size(), 9u);
    EXPECT_TRUE(m_profile.HasSticker("stck_car_hask12"));
    EXPECT_FALSE(m_profile.HasSticker("stck_car_hask03"));

    struct TimeCase {
        float milliseconds;
        int32_t times[3];
    };
    // The three targets come out at 100, 95 and 89 percent in whole milliseconds: 1000.5 gives
    // 1000, 950 and 890. 1e20 does not fit an int32_t, and converting it directly would be
    // undefined, so the limit is expected.
    const TimeCase times[] = {
        {100.0f, {100, 95, 89}}, {1000.5f, {1000, 950, 890}}, {1e20f, {2147483647, 2147483647, 2147483647}}};
    for (const TimeCase& c : times) {
        SCOPED_TRACE(c.milliseconds);
        m_profile.SetRaceTargetTimes(c.milliseconds);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(m_profile.GetRaceTargetTime(i), c.times[i]);
        }
    }

    m_profile.SetChanged(false);
    // Popping an empty queue yields a blank notification and must not mark the profile as changed.
    EXPECT_EQ(m_profile.PopNotification().title, "");
    EXPECT_FALSE(m_profile.IsChanged());
    m_profile.PushNotification({"Great Job!", "first", 1, "KORVALE", 2, 3});
    m_profile.PushNotification({"Great Job!", "second", 1, "HASK", 0, 2});
    EXPECT_EQ(m_profile.GetNotificationCount(), 2);
    // Peeking leaves the entry in place: the next pop still returns the first one pushed, then the
    // second.
    EXPECT_EQ(m_profile.PeekNotification().message, "first");
    EXPECT_EQ(m_profile.PopNotification().vehicleId, "KORVALE");
    EXPECT_EQ(m_profile.PopNotification().newLevel, 2);
    EXPECT_EQ(m_profile.GetNotificationCount(), 0);
}

}  // namespace
