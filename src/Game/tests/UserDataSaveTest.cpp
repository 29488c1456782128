/*
 * Checks how the player profile, the town map and the layout are saved, loaded, repaired and
 * reset. Expected bytes come from the content tool, which turns JSON into save images; the tests
 * compare these with what the game writes, or feed them to the game and look at the profile read
 * from them. The fixture makes a temporary folder the working folder, so relative save names land
 * there, and replaces the wall and save clocks with variables that the tests move. Lists have to
 * be loaded before a profile is read, since a vehicle missing from the list is dropped. Profile,
 * data manager, town and tutorial are shared instances, which the fixture destroys after each
 * test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "MkdataLists.h"
#include "TownRecords.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "zktest/RunProgram.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace {

// The clock functions take no argument, so the value they return lives at namespace scope, where a
// test can move it. Whole seconds; upgrade start stamps and the fuel refill stamp are on this
// clock.
int64_t sSaveWallNow = 0;
int64_t SaveWallClock()
{
    return sSaveWallNow;
}

// Seconds on the clock that spaces the saves. It is apart from the wall clock, so a test can let
// the save interval pass without finishing an upgrade.
double sSaveGameNow = 0.0;
double SaveGameClock()
{
    return sSaveGameNow;
}

// Collects the trace lines written while it lives. The sink gets this object's address, so the
// object must stay in place, and the destructor takes the sink away before the lines are gone. One
// at a time: a second catcher would take over the sink and leave none behind.
struct SaveTraceCatcher {
    SaveTraceCatcher() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~SaveTraceCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    // Each line without its line break.
    static void Catch(const char* line, void* user)
    {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        static_cast<SaveTraceCatcher*>(user)->lines.push_back(text);
    }
    // Matches part of a line, so a check can leave out the rest of the message. Lines caught
    // earlier count too: clear `lines` first when only later ones matter.
    bool Saw(const std::string& part) const
    {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
};

// The default profile of a new player as the content tool writes it, with
// its refill stamp at second 1000000.
constexpr const char* kNewPlayerJson = R"({
  "tutorial_step": 1, "coins": 4000, "cash": 20, "word_2": 1, "fuel": 5, "fuel_time": 1000000,
  "effects_volume": 70, "music_volume": 70,
  "notification_switches": [1, 1, 1, 1], "connection_toggles": [1, 1, 1],
  "expansion": {"level": 1},
  "vehicles": [{"id": "KORVALE", "level": 1, "upgrades": [[1, -1], [1, -1], [1, -1], [1, -1]]}],
  "selected": "KORVALE",
  "stickers": ["stck_car_hask01", "stck_car_hask02", "stck_car_hask04", "stck_car_hask05", "stck_car_hask08",
               "stck_car_hask09", "stck_car_hask10", "stck_car_hask11", "stck_car_hask12"]
})";

// A played profile: three vehicles given out of order, expansion slots,
// stickers and notifications.
constexpr const char* kPlayedJson = R"({
  "tutorial_step": 60, "coins": 12345, "cash": 77, "word_1": 3, "word_2": 4, "fuel": 2, "fuel_time": 999000,
  "race": 5, "qte_hint": 1, "effects_volume": 40, "music_volume": 55,
  "notification_switches": [0, 1, 0, 1], "connection_toggles": [1, 0, 1],
  "expansion": {"level": 4, "slots": [[1, 0.5, 2.25], [0, 0, 0], [3, -1.5, 8]]},
  "vehicles": [
    {"id": "ZEPH", "xp": 10, "level": 3, "upgrades": [[2, 0], [1, -1], [4, 12.5], [1, -1]], "flag": 1},
    {"id": "HASK", "xp": 0, "level": 1, "upgrades": [[1, -1], [1, -1], [1, -1], [1, -1]]},
    {"id": "KORVALE", "xp": 99, "level": 2, "upgrades": [[10, -1], [3, -1], [1, -1], [2, 5000]]}],
  "selected": "HASK",
  "stickers": ["stck_car_zeph01", "stck_car_hask02"],
  "notifications": [{"title": "Great Job!", "message": "m", "flag": 1, "vehicle": "ZEPH", "upgrade_type": 2,
                     "new_level": 5}]
})";

// A working folder holding the profile's save file, lists written by the
// content tool and clocks the test moves.
class UserDataSaveTest : public ::testing::Test {
protected:
    // The folder is changed before anything else, because the save names are relative and the game
    // and the tests' own std::filesystem calls both resolve them against the working folder.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        // The same second as the refill stamp in kNewPlayerJson. A new player made on this clock
        // can then be compared byte for byte with the tool's image.
        sSaveWallNow = 1000000;
        sSaveGameNow = 0.0;
        UserData::SetWallClock(&SaveWallClock);
        UserData::SetSaveClock(&SaveGameClock);
        UserData::SetPeriodicSaveEnabled(true);
        // The three vehicles the saves below may name. Their performance columns are the base
        // values onto which the upgrade increments are added.
        LoadList(DataManager::kVehicles, "zephList",
                 "name,performance_1,performance_2,performance_3,performance_4\n"
                 "HASK,1,2,3,4\nKORVALE,10,20,30,40\nZEPH,5,5,5,5\n");
        // Only the KORVALE's engine has records here, at 10 minutes (600 seconds) an upgrade. HASK
        // and ZEPH keep their base values whatever their levels are.
        LoadList(DataManager::kVehicleUpgrades, "car_upgrades",
                 "name,increment_1,increment_2_4,increment_3,duration_minutes\n"
                 "KORVALE_ENGINE_00,1,2,3,10\nKORVALE_ENGINE_01,0,0,0,10\nKORVALE_ENGINE_09,2,0.5,4,10\n");
    }
    // The hooks and the periodic switch are static and would carry over into the next test, so
    // they go back to their defaults here. The working folder is restored last, yet still before
    // m_folder is destroyed, since members outlive TearDown.
    void TearDown() override
    {
        m_profile.SetChanged(false);
        UserData::SetWallClock(nullptr);
        UserData::SetSaveClock(nullptr);
        UserData::SetPeriodicSaveEnabled(true);
        TycoonObjectManager::DestroyInstance();
        DataManager::DestroyInstance();
        // GetUserData is static and can still be called after the manager's instance is gone. The
        // change flag is cleared before the profile is destroyed.
        DataManager::GetUserData()->SetChanged(false);
        UserData::DestroyInstance();
        TutorialManager::DestroyInstance();
        std::filesystem::current_path(m_previous);
    }

    static std::string Mkdata(const std::string& arguments) { return RunMkdata(arguments); }

    // Also called inside tests that need a further list, such as the challenges or the element
    // templates, before the step that reads it.
    void LoadList(int32_t index, const std::string& list, const std::string& csv)
    {
        LoadMkdataList(m_folder, index, list, csv);
    }

    // The content tool's save image of `json`.
    std::string Image(const std::string& kind, const std::string& json, const std::string& options = "")
    {
        // Both scratch files are reused by the next call, so an image lasts only as the returned
        // string. The quotes keep a path with spaces in one argument.
        m_folder.Write("in.json", json);
        Mkdata("save " + kind + " '" + (m_folder / "in.json") + "' '" + (m_folder / "out.bin") + "' " + options);
        return m_folder.Read("out.bin");
    }

    // The length is passed along because an image holds zero bytes, at which a plain C string
    // would end.
    static std::string Bytes(const sociallib::CMemoryStream& stream)
    {
        return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
    }

    // Reads an image straight from memory, without the save file. The new player that replaces an
    // unusable save is the work of LoadFromDisk, so tests of that write the file instead.
    static bool Read(UserData& profile, const std::string& image)
    {
        sociallib::CMemoryStream stream(image.data(), static_cast<uint32_t>(image.size()));
        return profile.Deserialize(stream);
    }

    // Loading the profile sets the volumes of a sound manager on no real
    // audio device.
    zktest::ScopedEnv m_audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder m_folder{"user-data-save"};
    std::filesystem::path m_previous;
    UserData m_profile;
};

// A save that is missing and one of zero length take the same path: the default player is made and
// written within LoadFromDisk, which is why the profile is unchanged afterwards and the file
// already equals the tool's image.
TEST_F(UserDataSaveTest, AMissingOrEmptySaveGivesANewPlayerWrittenAtOnce)
{
    const std::string expected = Image("profile", kNewPlayerJson);
    // By the size formula further down: 1449 fixed bytes, 125 for the one vehicle and 64 for each
    // of the nine stickers, 1449 + 125 + 576 = 2150.
    ASSERT_EQ(expected.size(), 2150u);
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty file" : "no file");
        std::filesystem::remove(UserData::kSaveFileName);
        if (empty) {
            m_folder.Write(UserData::kSaveFileName, "");
        }
        UserData profile;
        profile.LoadFromDisk();
        EXPECT_FALSE(profile.IsChanged());
        ASSERT_NE(profile.GetCurrentCar(), nullptr);
        EXPECT_EQ(profile.GetCurrentCar()->id, "KORVALE");
        EXPECT_EQ(profile.GetCharacterModelFile(), "char_KORVALE_low.bdae");
        EXPECT_EQ(profile.GetStickers().size(), 9u);
        EXPECT_EQ(m_folder.Read(UserData::kSaveFileName), expected);
    }
    // Each challenge adds its two progress words.
    LoadList(DataManager::kChallenges, "challengeList", "name,laps\nC1,1\nC2,2\n");
    // The file written by the loop has to go, or the profile would be loaded from it instead of
    // being made new with the two challenges.
    std::filesystem::remove(UserData::kSaveFileName);
    UserData profile;
    profile.LoadFromDisk();
    std::string withChallenges = kNewPlayerJson;
    // Puts the challenges in right after the opening brace, leaving the rest of the default
    // profile as it is. Two challenges of two zero words each add 16 bytes, which gives 2166.
    withChallenges.replace(withChallenges.find('{'), 1, R"({"challenges": [[0, 0], [0, 0]],)");
    EXPECT_EQ(m_folder.Read(UserData::kSaveFileName).size(), 2150u + 8 * 2);
    EXPECT_EQ(m_folder.Read(UserData::kSaveFileName), Image("profile", withChallenges));
}

// Follows one upgrade from its start over the notification to the raised level, then swaps the
// default vehicle for the HASK. A timer holds the start second while the upgrade runs, 0 once it
// has finished and waits to be told, and -1 when idle.
TEST_F(UserDataSaveTest, UpgradeTimersNotifyAndTheHaskReplacesTheDefaultVehicle)
{
    m_profile.GiveDefaultCar();
    EXPECT_EQ(m_profile.GetCharacterModelFile(), "char_KORVALE_low.bdae");
    // Points into the profile's own record: a timer set through it is what the checks read. It
    // must not be used after SwitchToHaskCar, which removes the KORVALE.
    UserData::CarRecord* korvale = m_profile.GetCurrentCar();
    ASSERT_NE(korvale, nullptr);
    EXPECT_EQ(korvale->displayName, "ELEMENTS.KORVALE.text");
    struct Case {
        int64_t startedAgo;  // seconds; the engine upgrade to level 2 takes 10 minutes
        double timer;        // afterwards
        int32_t notifications;
    };
    // The third check finds the upgrade waiting (0) and tells nothing again.
    const Case cases[] = {{599, static_cast<double>(sSaveWallNow - 599), 0}, {600, 0.0, 1}, {0, 0.0, 1}};
    // At 599 seconds the upgrade still runs and its stamp of 999401 stays. At exactly 600 it is
    // finished: the timer drops to 0 and one notification is queued. The last pass sets no timer
    // and so meets the 0 left by the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startedAgo);
        if (c.startedAgo > 0) {
            korvale->upgradeTimers[0] = static_cast<double>(sSaveWallNow - c.startedAgo);
        }
        // Both checks run on the same vehicle in each pass, so a count of 1 also shows that the
        // second does not repeat what the first has told.
        m_profile.CheckCurrentCarUpgradeTimers();
        m_profile.CheckUpgradeTimers();
        EXPECT_EQ(korvale->upgradeTimers[0], c.timer);
        EXPECT_EQ(m_profile.GetNotificationCount(), c.notifications);
        EXPECT_EQ(korvale->upgradeLevels[0], 1) << "the level rises when the upgrade is finished";
    }
    const UserData::Notification notification = m_profile.PeekNotification();
    EXPECT_EQ(notification.title, "Great Job!");
    EXPECT_EQ(notification.message, "ELEMENTS.KORVALE.text upgraded speed to level 2");
    EXPECT_EQ(notification.vehicleId, "KORVALE");
    EXPECT_EQ(notification.upgradeType, 0);
    EXPECT_EQ(notification.newLevel, 2);
    // Finishing is what raises the level from 1 to 2 and sets the timer back to idle; the checks
    // above left the level alone.
    m_profile.FinishUpgrade("KORVALE", 0);
    EXPECT_EQ(korvale->upgradeLevels[0], 2);
    EXPECT_EQ(korvale->upgradeTimers[0], -1.0);

    // The HASK is given and selected in one step, the KORVALE is no longer owned, and the model
    // file follows the new selection.
    m_profile.SwitchToHaskCar();
    EXPECT_EQ(m_profile.GetCurrentCar()->id, "HASK");
    EXPECT_EQ(m_profile.GetOwnedCar("KORVALE"), nullptr);
    EXPECT_EQ(m_profile.GetNotificationCount(), 0);
    EXPECT_EQ(m_profile.GetCharacterModelFile(), "char_HASK_low.bdae");
    EXPECT_EQ(m_profile.GetCurrentCar()->GetPerformance(1), 1.0f) << "HASK has no upgrade records";
}

// Reads a full image field by field, then writes the profile back and expects the same bytes. The
// formula counts N challenges, M vehicles, S stickers and K notifications; here 1449 + 375 + 128 +
// 396 = 2348.
TEST_F(UserDataSaveTest, APlayedProfileRoundTripsWithoutTheNotificationsItHeld)
{
    const std::string image = Image("profile", kPlayedJson);
    // 1449 + 8 N + 125 M + 64 S + 396 K bytes.
    EXPECT_EQ(image.size(), 1449u + 125 * 3 + 64 * 2 + 396);
    UserData loaded;
    // Held before the read, to show that reading also drops the notifications the profile already
    // had.
    loaded.PushNotification({"old", "old", 1, "HASK", 0, 2});
    ASSERT_TRUE(Read(loaded, image));
    EXPECT_EQ(loaded.GetTutorialStep(), 60);
    EXPECT_EQ(loaded.GetCoins(), 12345);
    EXPECT_EQ(loaded.GetCash(), 77);
    EXPECT_EQ(loaded.GetFuel(), 2);
    EXPECT_EQ(loaded.GetFuelRefillStamp(), 999000);
    EXPECT_EQ(loaded.GetSelectedTrack(), 5);
    // During a grand prix the track comes from its challenge record.
    uint8_t challenge[152] = {};
    // The track number is taken from offset 148 of the record. The 3 differs from the saved track
    // 5, so the result tells which source was used.
    challenge[148] = 3;
    loaded.SetGrandPrixRecord(challenge);
    EXPECT_EQ(loaded.GetSelectedTrack(), 5);
    DataManager::GetInstance()->SetGrandPrix(true);
    EXPECT_EQ(loaded.GetSelectedTrack(), 3);
    // The flag sits on the shared manager, not on this profile, so it is switched back before the
    // remaining checks.
    DataManager::GetInstance()->SetGrandPrix(false);
    EXPECT_EQ(loaded.GetQTEHintFlag(), 1);
    EXPECT_EQ(loaded.GetEffectsVolume(), 40);
    EXPECT_EQ(loaded.GetMusicVolume(), 55);
    EXPECT_EQ(loaded.GetNotificationSwitch(2), 0);
    EXPECT_EQ(loaded.GetConnectionToggle(1), 0);
    EXPECT_EQ(loaded.GetExpansionLevel(), 4);
    int32_t state = 0;
    double value1 = 0.0;
    double value2 = 0.0;
    loaded.GetExpansionSlot(2, &state, &value1, &value2);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(value1, -1.5);
    EXPECT_EQ(value2, 8.0);
    ASSERT_EQ(loaded.GetOwnedVehicles().size(), 3u);
    const UserData::CarRecord* korvale = loaded.GetOwnedCar("KORVALE");
    ASSERT_NE(korvale, nullptr);
    EXPECT_EQ(korvale->upgradeLevels[0], 10);
    EXPECT_EQ(korvale->upgradeTimers[3], 5000.0);
    EXPECT_EQ(loaded.GetCurrentCar()->id, "HASK");
    EXPECT_EQ(loaded.GetCharacterModelFile(), "char_HASK_low.bdae");
    EXPECT_EQ(loaded.GetOwnedCar("ZEPH")->listedFirst, 1);
    EXPECT_TRUE(loaded.HasSticker("stck_car_zeph01"));
    // The notifications read are not kept; ZEPH's finished speed upgrade
    // is told again.
    ASSERT_EQ(loaded.GetNotificationCount(), 1);
    // Takes the entry out of the queue, so that the one pushed below is the only one written. The
    // image's own notification was for upgrade type 2, while the one told again comes from the 0
    // timer of type 0.
    EXPECT_EQ(loaded.PopNotification().vehicleId, "ZEPH");

    // Written again it is the same image but for the notification.
    sociallib::CDynamicMemoryStream written;
    // The same values as in kPlayedJson, since the comparison covers the notification's 396 bytes
    // as well.
    loaded.PushNotification({"Great Job!", "m", 1, "ZEPH", 2, 5});
    loaded.Serialize(written);
    EXPECT_EQ(Bytes(written), image);
    // A text field without its zero byte reads as the 63 bytes the writer
    // can store.
    std::string unterminated = image;
    // The text field at byte 1820 holds the 15 characters of "stck_car_hask02". The other 49 of
    // its 64 bytes become x, its zero byte included, and the neighbouring field stays untouched.
    // The reader stops at 63 characters: 15 of the name and 48 x.
    unterminated.replace(1820 + 15, 64 - 15, 64 - 15, 'x');
    UserData longSticker;
    ASSERT_TRUE(Read(longSticker, unterminated));
    EXPECT_TRUE(longSticker.HasSticker("stck_car_hask02" + std::string(48, 'x')));

    // The content tool's decoder reads the game's image.
    m_folder.Write("game.bin", Bytes(written));
    const std::string dump = Mkdata("dump '" + (m_folder / "game.bin") + "' --as profile");
    EXPECT_NE(dump.find("KORVALE"), std::string::npos) << dump;
    EXPECT_NE(dump.find("12345"), std::string::npos) << dump;
}

// An upgrade that finished (timer 0) but whose notification was never
// closed: after a restart its notification comes again, and closing it
// raises the level, so the upgrade paid for is not lost.
TEST_F(UserDataSaveTest, AFinishedUpgradeIsNotifiedAgainAfterALoad)
{
    std::string json = kNewPlayerJson;
    const std::string idle = R"("upgrades": [[1, -1], [1, -1])";
    // Sets the timer of the second upgrade, type 1, to 0. The searched text has to match
    // kNewPlayerJson character for character: if it is not found, replace throws
    // std::out_of_range.
    json.replace(json.find(idle), idle.size(), R"("upgrades": [[1, -1], [1, 0])");
    UserData loaded;
    ASSERT_TRUE(Read(loaded, Image("profile", json)));
    // Queueing the notification during the read does not count as a change, so loading alone
    // brings no save about.
    EXPECT_FALSE(loaded.IsChanged());
    ASSERT_EQ(loaded.GetNotificationCount(), 1);
    const UserData::Notification notification = loaded.PeekNotification();
    EXPECT_EQ(notification.vehicleId, "KORVALE");
    EXPECT_EQ(notification.upgradeType, 1);
    EXPECT_EQ(notification.newLevel, 2);
    EXPECT_EQ(notification.message, "ELEMENTS.KORVALE.text upgraded acceleration to level 2");
    loaded.FinishUpgrade(notification.vehicleId, notification.upgradeType);
    EXPECT_EQ(loaded.GetOwnedCar("KORVALE")->upgradeLevels[1], 2);
    loaded.SetChanged(false);
}

// A saved vehicle that the list does not name is traced and skipped. As it was also the selected
// one, the profile ends with no current vehicle, and callers of GetCurrentCar have to expect null.
TEST_F(UserDataSaveTest, VehicleValuesComeFromTheUpgradeRecordsAndUnlistedVehiclesAreDropped)
{
    SaveTraceCatcher trace;
    UserData loaded;
    ASSERT_TRUE(Read(loaded, Image("profile", R"({"vehicles": [
        {"id": "KORVALE", "level": 1, "upgrades": [[1, -1], [1, -1], [1, -1], [1, -1]]},
        {"id": "GHOST", "level": 1}], "selected": "GHOST"})")));
    EXPECT_EQ(loaded.GetOwnedVehicles().size(), 1u);
    EXPECT_TRUE(trace.Saw("\"GHOST\" is not in the vehicle list"));
    EXPECT_EQ(loaded.GetCurrentCar(), nullptr);
    const UserData::CarRecord* korvale = loaded.GetOwnedCar("KORVALE");
    ASSERT_NE(korvale, nullptr);
    // Level 1 of ENGINE reads record 00: 1 onto value 1, 2 onto 2 and 4, 3
    // onto 3.
    EXPECT_EQ(korvale->GetPerformance(1), 11.0f);
    // The sums are 10 + 1, 20 + 2, 30 + 3 and 40 + 2: one increment column serves values 2 and 4.
    // The other three upgrades have no records and add nothing.
    EXPECT_EQ(korvale->GetPerformance(2), 22.0f);
    EXPECT_EQ(korvale->GetPerformance(3), 33.0f);
    EXPECT_EQ(korvale->GetPerformance(4), 42.0f);
}

// An unknown version is refused before any field is taken over: the tutorial step stays 1 instead
// of the image's 60, while the version found is still reported. LoadFromDisk then replaces the
// file with a new player's save.
TEST_F(UserDataSaveTest, AnotherFormatVersionStartsANewPlayer)
{
    m_folder.Write(UserData::kSaveFileName, Image("profile", kPlayedJson, "--version 3"));
    UserData profile;
    int32_t version = 0;
    const std::string image = m_folder.Read(UserData::kSaveFileName);
    sociallib::CMemoryStream old(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_FALSE(profile.Deserialize(old, &version));
    EXPECT_EQ(version, 3);
    EXPECT_EQ(profile.GetTutorialStep(), 1);
    profile.LoadFromDisk();
    EXPECT_EQ(profile.GetCoins(), 4000);
    EXPECT_EQ(m_folder.Read(UserData::kSaveFileName), Image("profile", kNewPlayerJson));
}

// The profile is filled with its own values first, so each case shows which fields the shortened
// image reached and which kept what they had.
TEST_F(UserDataSaveTest, AFileCutShortKeepsTheFieldsPastItsEnd)
{
    struct Case {
        std::string cutAt;  // a section, or a byte count
        int32_t coins;      // 1 when the cut comes before them
        int32_t expansionLevel;
        size_t vehicles;
        bool selected;
        size_t stickers;
    };
    // Vehicles are replaced, stickers are added. A cut at the start of the vehicles keeps the
    // earlier HASK, but one inside the first vehicle leaves none, because the old ones are dropped
    // by then. The sticker count goes from the earlier 1 to 2 and 3 as the image's two are read
    // whole.
    const Case cases[] = {
        {"3", 1, 9, 1, true, 1},
        {"10", 1, 9, 1, true, 1},
        {"challenges", 12345, 9, 1, true, 1},
        {"expansion", 12345, 9, 1, true, 1},
        {"100", 12345, 4, 1, true, 1},  // inside the expansion slots
        {"vehicles", 12345, 4, 1, true, 1},
        {"1400", 12345, 4, 0, false, 1},     // inside the first vehicle
        {"selected", 12345, 4, 3, true, 1},  // the earlier choice is owned still
        {"stickers", 12345, 4, 3, true, 1},
        {"1900", 12345, 4, 3, true, 2},  // inside the second sticker
        {"notifications", 12345, 4, 3, true, 3},
        {"2100", 12345, 4, 3, true, 3},
    };
    const std::string whole = Image("profile", kPlayedJson);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cutAt);
        std::string image;
        // A leading digit marks a byte count, cut from the whole image here. Anything else is a
        // section name, and the content tool ends the image where that section starts.
        if (c.cutAt[0] >= '0' && c.cutAt[0] <= '9') {
            image = whole.substr(0, std::stoul(c.cutAt));
        } else {
            image = Image("profile", kPlayedJson, "--cut-at " + c.cutAt);
        }
        UserData profile;
        profile.SetCoins(1);
        profile.SetExpansionLevel(9);
        profile.AddSticker("stck_car_before");
        UserData::CarRecord before;
        before.id = "HASK";
        profile.UpdateOwnedCar(before);
        // The played image selects the HASK too, but where the cut falls before the selection it
        // is this earlier choice that must survive, as long as the vehicle is still owned.
        profile.SelectCar("HASK");
        SaveTraceCatcher trace;
        const bool read = Read(profile, image);
        // Eight bytes are enough for the read to count as successful, even if nothing else
        // follows: the 3-byte image fails, the 10-byte one passes, and both trace the early end.
        EXPECT_EQ(read, image.size() >= 8);
        EXPECT_TRUE(trace.Saw("the save ends early")) << image.size();
        EXPECT_EQ(profile.GetCoins(), c.coins);
        EXPECT_EQ(profile.GetExpansionLevel(), c.expansionLevel);
        EXPECT_EQ(profile.GetOwnedVehicles().size(), c.vehicles);
        EXPECT_EQ(profile.GetCurrentCar() != nullptr, c.selected);
        EXPECT_EQ(profile.GetStickers().size(), c.stickers);
    }
}

// The start of a map file carries the expansion and the type counters. The counters have to be
// found in all three layouts, also where the expansion section is absent or of a version that is
// not taken over.
TEST_F(UserDataSaveTest, MapProfilePiecesOfEveryLayout)
{
    struct Case {
        const char* what;
        std::string options;
        int32_t level;
        int32_t slotState;
    };
    const std::string json = R"({"expansion": {"level": 6, "slots": [[2, 1, 1]]}, "counters": [5, 6, 7]})";
    const Case cases[] = {
        {"current", "", 6, 2},
        {"written before the expansion section", "--old-layout", 6, 0},
        {"expansion section of another version", "--expansion-version 3", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = Image("map", json, c.options);
        UserData profile;
        // A state none of the images holds. Reading 0 afterwards shows that the slots are reset
        // when the image brings none, not merely left alone.
        profile.SetExpansionSlot(0, 9, 0.0, 0.0);
        sociallib::CMemoryStream stream(image.data(), static_cast<uint32_t>(image.size()));
        profile.ReadMapProfilePart(stream);
        int32_t state = 0;
        double value1 = 0.0;
        double value2 = 0.0;
        profile.GetExpansionSlot(0, &state, &value1, &value2);
        EXPECT_EQ(profile.GetExpansionLevel(), c.level);
        EXPECT_EQ(state, c.slotState);
        EXPECT_EQ(profile.GetTypeCounter(0), 5);
        EXPECT_EQ(profile.GetTypeCounter(2), 7);
        EXPECT_EQ(profile.GetTypeCounter(3), 0);
        // The object records and the pending-gift value follow the piece.
        EXPECT_EQ(stream.GetPosition() + 6 + 4, stream.GetLength());
    }
    UserData profile;
    sociallib::CDynamicMemoryStream stream;
    profile.SetExpansionLevel(6);
    profile.SetExpansionSlot(0, 2, 1.0, 1.0);
    for (int32_t type = 0; type < UserData::kTypeCounterCount; ++type) {
        // The value comes first and the type second. Types 0 to 2 get 5, 6 and 7 and the others 0,
        // which matches the three counters in the JSON.
        profile.SetTypeCounter(type < 3 ? 5 + type : 0, type);
    }
    profile.WriteMapProfilePart(stream);
    // Only the front of the tool's image is compared, because the whole map file goes on with the
    // objects and the gift value.
    EXPECT_EQ(Bytes(stream), Image("map", json).substr(0, stream.GetLength()));
}

// An unforced save needs a pending change, the periodic switch on and more than the minimum time
// since the last write. Forcing skips the wait but still writes nothing when nothing has changed.
TEST_F(UserDataSaveTest, SavesWaitForTheIntervalAndTheSwitch)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetFloat("MinTimeBetweenSaves", 10.0f)) {
        registry.AddFloat("MinTimeBetweenSaves", 10.0f);
    }
    struct Frame {
        double time;
        bool change;
        bool periodic;
        bool force;
        bool written;
    };
    // With an interval of 10, the changes of seconds 1 and 5 wait. At 10.0 exactly 10 seconds have
    // passed, which is not yet enough; at 10.5 they are written. The change at 30 is held back by
    // the switch until 31, and 32 is forced one second later. That makes four writes: 0, 10.5, 31
    // and 32.
    const Frame frames[] = {
        {0.0, true, true, true, true},     {1.0, true, true, false, false},  {5.0, true, true, false, false},
        {10.0, false, true, false, false}, {10.5, false, true, false, true}, {11.0, false, true, false, false},
        {30.0, true, false, false, false}, {31.0, false, true, false, true}, {32.0, true, true, true, true},
        {33.0, false, false, true, false},
    };
    int writes = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(testing::Message() << "at " << f.time);
        sSaveGameNow = f.time;
        UserData::SetPeriodicSaveEnabled(f.periodic);
        if (f.change) {
            m_profile.AddCash(1);
        }
        // Removed before each frame, so that finding the file afterwards proves a write in this
        // very frame.
        std::filesystem::remove(UserData::kSaveFileName);
        EXPECT_EQ(m_profile.SaveIfDue(f.force), f.written);
        EXPECT_EQ(m_folder.Has(UserData::kSaveFileName), f.written);
        writes += f.written ? 1 : 0;
    }
    EXPECT_EQ(writes, 4);
}

TEST_F(UserDataSaveTest, AFailedWriteKeepsTheChangesForTheNextSave)
{
    // A folder with something in it under the save file's name: the file cannot be opened for
    // writing, and the write fails without any change to permissions.
    std::filesystem::create_directories(std::string(UserData::kSaveFileName) + "/blocked");
    m_profile.SetCash(5);
    EXPECT_FALSE(m_profile.SaveIfDue(true));
    EXPECT_TRUE(m_profile.IsChanged());
    std::filesystem::remove_all(UserData::kSaveFileName);
    sSaveGameNow = 0.5;  // not yet due after the failed write, but forced
    // Succeeds on the change left from the failed attempt; nothing was altered in between. Had the
    // failure cleared the flag, this call would find nothing to write.
    EXPECT_TRUE(m_profile.SaveIfDue(true));
    EXPECT_FALSE(m_profile.IsChanged());
    EXPECT_EQ(m_profile.GetLastSaveTime(), 0.5);
}

// Step 59 is the first at which an unskipped save is kept, 58 the last at which it is thrown away.
// An empty profile save counts as inside the tutorial, so its quest and town files are emptied as
// well.
TEST_F(UserDataSaveTest, ASaveMadeInsideTheTutorialIsDiscardedUnlessTheTutorialIsSkipped)
{
    struct Case {
        const char* what;
        int32_t step;  // 0: an empty file
        bool skipped;
        bool kept;
    };
    const Case cases[] = {
        {"empty", 0, false, false},   {"step 1", 1, false, false},          {"step 58", 58, false, false},
        {"step 59", 59, false, true}, {"step 10, skipped", 10, true, true}, {"step 60", 60, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image =
            c.step == 0 ? std::string() : Image("profile", "{\"tutorial_step\": " + std::to_string(c.step) + "}");
        m_folder.Write(UserData::kSaveFileName, image);
        m_folder.Write(DataManager::kQuestSaveFileName, "quests");
        m_folder.Write("map_town.dat", "town");
        TutorialManager::SetSkipped(c.skipped);
        SaveTraceCatcher trace;
        // Set on purpose: a false value below can then only come from ValidateSave, which drops
        // pending changes together with a discarded save.
        DataManager::GetUserData()->SetChanged(true);
        DataManager::GetInstance()->ValidateSave();
        EXPECT_EQ(m_folder.Read(UserData::kSaveFileName), c.kept ? image : std::string());
        EXPECT_EQ(m_folder.Read(DataManager::kQuestSaveFileName), c.kept ? "quests" : "");
        // A discarded save takes the town with it.
        EXPECT_EQ(m_folder.Read("map_town.dat"), c.kept ? "town" : "");
        EXPECT_EQ(DataManager::GetUserData()->IsChanged(), c.kept);
    }
    TutorialManager::SetSkipped(true);
    DataManager::GetUserData()->SetChanged(false);
    // A missing save is not made by discarding it.
    std::filesystem::remove(UserData::kSaveFileName);
    std::filesystem::remove(DataManager::kQuestSaveFileName);
    DataManager::GetInstance()->ValidateSave();
    EXPECT_FALSE(m_folder.Has(UserData::kSaveFileName));
    EXPECT_FALSE(m_folder.Has(DataManager::kQuestSaveFileName));
}

// Writes a map and a layout and compares them with the tool's, then loads a map with two objects
// step by step. LoadNextTrackChunk returns true when there is nothing left to load, so false means
// that it has to be called again in the next frame.
TEST_F(UserDataSaveTest, MapFilesAreWrittenAndLoadedAnObjectAFrame)
{
    DataManager* data = DataManager::GetInstance();
    UserData* profile = DataManager::GetUserData();
    profile->SetExpansionLevel(6);
    profile->SetExpansionSlot(0, 2, 1.0, 1.0);
    for (int32_t type = 0; type < UserData::kTypeCounterCount; ++type) {
        profile->SetTypeCounter(type < 3 ? 5 + type : 0, type);
    }
    const std::string json = R"({"expansion": {"level": 6, "slots": [[2, 1, 1]]}, "counters": [5, 6, 7]})";
    SaveTraceCatcher trace;
    ASSERT_TRUE(data->SaveMap("town.map", true));
    EXPECT_TRUE(trace.Saw("PickUpManager::Write 1"));
    EXPECT_EQ(m_folder.Read("town.map"), Image("map", json));
    ASSERT_TRUE(data->SaveMapLayout());
    EXPECT_EQ(m_folder.Read(DataManager::kMapLayoutFileName), Image("layout", json));

    EXPECT_TRUE(data->LoadNextTrackChunk()) << "nothing is loading";
    // Two objects between the header and the pending-gift value: one a
    // frame, then done.
    LoadList(DataManager::kElementTemplates, "element_templates", "name,type\nBDG_A,2\nDECO_B,4\n");
    std::string map = Image("map", R"({"expansion": {"level": 3}})");
    const std::string objects = townrecords::Bytes(townrecords::Record("DECO_B").X(2.0f).Extra(1)) +
                                townrecords::Bytes(townrecords::Record("BDG_A").X(4.0f).Level(2));
    // The last 10 bytes are the 6-byte header of an empty object list and the 4-byte gift value.
    // Only the 6 are replaced, by a header for two objects and their records, so the gift value
    // still ends the file.
    map.replace(map.size() - 10, 6, townrecords::Header(1, 2) + objects);
    m_folder.Write("track.map", map);
    // Opening the map already reads the profile piece, so the expansion level is 3 before any
    // object has been made.
    ASSERT_TRUE(data->LoadMapFile("track.map", 1));
    EXPECT_EQ(profile->GetExpansionLevel(), 3);
    // Drops the lines caught during saving and opening, so that the traces looked for below come
    // from the chunks or from finishing the load.
    trace.lines.clear();
    TycoonObjectManager* town = TycoonObjectManager::GetInstance();
    EXPECT_FALSE(data->LoadNextTrackChunk());
    EXPECT_EQ(town->getNumObjects(), 1);
    EXPECT_FALSE(data->LoadNextTrackChunk());
    // The third call adds no object and reports the end. FinishTrackLoading follows it, and the
    // objects then stand in the order of the file: DECO_B, then BDG_A.
    EXPECT_TRUE(data->LoadNextTrackChunk());
    data->FinishTrackLoading();
    ASSERT_EQ(town->getNumObjects(), 2);
    EXPECT_EQ(town->getObjectFromIndex(0)->GetTemplateName(), "DECO_B");
    EXPECT_EQ(town->getObjectFromIndex(1)->GetTemplateName(), "BDG_A");
    EXPECT_EQ(town->getObjectFromIndex(1)->GetLevel(), 2);
    EXPECT_TRUE(trace.Saw("PickUpManager::Serialize"));
    EXPECT_TRUE(trace.Saw("TycoonObjectManager::placeAllPickUpSpots"));
    EXPECT_TRUE(trace.Saw("TycoonObjectManager::connectAllEntrances"));
    EXPECT_TRUE(data->LoadNextTrackChunk());
    town->ClearObjects();

    data->DeleteMapFile("track.map");
    // A deleted file and one that never existed fail in the same way, and neither leaves a load
    // pending: the next chunk call reports at once that it is done.
    EXPECT_FALSE(data->LoadMapFile("track.map", 1));
    EXPECT_FALSE(data->LoadMapFile("missing.map", 1));
    EXPECT_TRUE(data->LoadNextTrackChunk());
}

// Works on the shared profile, the one ResetGame changes. The played save is loaded first, so that
// coins, vehicles and stickers all differ from a new player's.
TEST_F(UserDataSaveTest, TheDeveloperResetStartsANewPlayer)
{
    UserData* profile = DataManager::GetUserData();
    m_folder.Write(UserData::kSaveFileName, Image("profile", kPlayedJson));
    m_folder.Write(DataManager::kQuestSaveFileName, "quests");
    SaveTraceCatcher trace;
    profile->LoadFromDisk();
    ASSERT_EQ(profile->GetCoins(), 12345);
    // Loading also passes values on to other managers: the saved volumes 55 and 40 reach the sound
    // manager as 0.55 and 0.40, and the tutorial manager takes over step 60.
    EXPECT_TRUE(trace.Saw("AuloSoundManager::SetMusicVolume 0.55 0"));
    EXPECT_TRUE(trace.Saw("AuloSoundManager::SetSfxVolume 0.40 0"));
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 60);
    EXPECT_FALSE(profile->IsChanged());
    // The reset has to replace what is in memory as well as the files: the profile save is the new
    // player's image straight away, and the quest save reads back empty.
    DataManager::GetInstance()->ResetGame();
    EXPECT_EQ(profile->GetCoins(), 4000);
    EXPECT_EQ(profile->GetOwnedVehicles().size(), 1u);
    EXPECT_EQ(profile->GetStickers().size(), 9u);
    EXPECT_EQ(m_folder.Read(UserData::kSaveFileName), Image("profile", kNewPlayerJson));
    EXPECT_EQ(m_folder.Read(DataManager::kQuestSaveFileName), "");
    profile->SetChanged(false);
}

}  // namespace
