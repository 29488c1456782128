/*
 * Checks how packed record lists are loaded and looked up. Most tests write CSV text through the
 * content tool into a temporary folder, load the list from there into a DataManager and compare
 * its answers with the rows written. A list has to be written before it is loaded, and a later
 * load that is refused or finds no file leaves the earlier records in place. The fixture, and with
 * it the folder and the manager, is new for each test, but the trace sink, the user profile and
 * the options registry are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/PackedRecordLayout.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "MkdataLists.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using PackedRecordLayout::Record;

// Collects trace lines for as long as it lives. The sink holds this object's address, so the
// object must stay where it was built. The destructor sets the sink to null rather than to an
// earlier one, so two catchers must not overlap.
struct ListTraceCatcher {
    ListTraceCatcher() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~ListTraceCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    // A plain static function can serve as the callback; `user` is the `this` that the constructor
    // registered. Each line is copied into a string, so it stays readable after the callback
    // returns.
    static void Catch(const char* line, void* user) { static_cast<ListTraceCatcher*>(user)->lines.push_back(line); }
    std::vector<std::string> lines;
};

// A folder of lists written by the content tool, mounted as the game mounts
// its data folders, and a data manager that loads from it.
class DataManagerTest : public ::testing::Test {
protected:
    DataManagerTest() : m_fileSystem(new tessel::io::CFileSystem(&m_fs))
    {
        // EXPECT rather than ASSERT, because ASSERT returns from the function on failure and a
        // constructor cannot do that.
        EXPECT_TRUE(m_fileSystem->addFolderFileArchive(m_folder.Path().c_str()));
        m_manager.SetFileSystem(m_fileSystem.get());
    }

    // Writes `list` from CSV text with the tool; `options` go to its command.
    void WriteList(const std::string& list, const std::string& csv, const std::string& options = "")
    {
        WriteMkdataList(m_folder, list, csv, options);
    }

    // Overwrites a header word of a written list.
    void PatchHeader(const std::string& list, size_t offset, int32_t value)
    {
        std::string bytes = m_folder.Read(list + ".data");
        // The word is written lowest byte first: 3 becomes 03 00 00 00 and -1 becomes FF FF FF FF.
        // Going through uint32_t keeps the shifts free of sign extension.
        const auto bits = static_cast<uint32_t>(value);
        for (size_t i = 0; i < 4; ++i) {
            // at() throws if the file is too short to hold the word, so a list cut inside its
            // header cannot be patched.
            bytes.at(offset + i) = static_cast<char>(bits >> (8 * i));
        }
        m_folder.Write(list + ".data", bytes);
    }

    // LoadDataLists answers false for every index below the list count, even when the file is
    // missing or refused. This check therefore says only that the index was in range; whether
    // records arrived has to be checked separately.
    void Load(int32_t index) { EXPECT_FALSE(m_manager.LoadDataLists(index)); }

    void LoadTemplates()
    {
        // Fourteen templates that use each type number from 0 to 11 at least once. Type 0 and type
        // 4 appear twice: TRK_LOOP is a track piece with no dirt partner, and SLOT_US_DECO_1X1 is
        // a slot that shares its type with DECO_BENCH. Tests below count on these rows and on
        // their number.
        WriteList("element_templates",
                  "name,type,coin_bonus\n"
                  "TRK_STRAIGHT,0,5\nTRK_STRAIGHT_DIRT,1,0\nTRK_LOOP,0,0\nBDG_SHOP,2,12\nPROP_TREE,3,0\n"
                  "DECO_BENCH,4,1\nDECO_FOUNTAIN,5,2\nBDG_MALL,6,3\nBDG_TOWER,7,4\nRD_TOWN_STRAIGHT,8,0\n"
                  "RD_SPLIT_4WAY,9,0\nRD_UTURN,10,0\nSLOT_US_DECO_1X1,4,0\nODD,11,0\n");
        Load(DataManager::kElementTemplates);
    }

    // The order of these members matters. The file system is given the address of m_fs, and the
    // manager a pointer to the file system, so each is built after what it uses and destroyed
    // before it.
    zktest::TempFolder m_folder{"data-manager"};
    zkf::Fs m_fs;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_fileSystem;
    DataManager m_manager;
};

TEST_F(DataManagerTest, EveryIndexBelowTheListCountLoadsAndAnswersFalseThenTrue)
{
    for (int32_t index = 0; index < DataManager::kListCount; ++index) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(m_manager.LoadDataLists(index));
        EXPECT_EQ(m_manager.GetRecordCount(index), 0);  // no file: nothing held
    }
    // True means there is no list at this index, so a caller can count upwards from 0 and stop at
    // the first true.
    EXPECT_TRUE(m_manager.LoadDataLists(DataManager::kListCount));
    EXPECT_TRUE(m_manager.LoadDataLists(DataManager::kListCount + 1));
    for (int32_t index = 0; index < DataManager::kListCount; ++index) {
        // Each file name the manager loads must also name a known layout, since the layout gives
        // the smallest record size that a file is checked against.
        const PackedRecordLayout::List* list = PackedRecordLayout::FindList(DataManager::GetListFileName(index));
        ASSERT_NE(list, nullptr) << DataManager::GetListFileName(index);
    }
}

TEST_F(DataManagerTest, AMissingFileKeepsTheListAndTheLaterOfTwoEqualNamesWins)
{
    WriteList("sysParams", "name,value\nFuel_Base,5\nFuel_RefillRate,10\nFuel_Base,7\n");
    Load(DataManager::kSystemParameters);
    // Three rows give two records, because records are counted by distinct name.
    EXPECT_EQ(m_manager.GetRecordCount(DataManager::kSystemParameters), 2);
    EXPECT_EQ(m_manager.GetSysParamInt("Fuel_Base"), 7);
    EXPECT_EQ(m_manager.GetSysParamInt("Fuel_RefillRate"), 10);
    EXPECT_EQ(m_manager.GetSysParamInt("Fuel_PerCar"), 0);

    // The record lives in the list's block: the tool's header is 8 bytes and
    // the third record starts two records after the first.
    const uint8_t* first = m_manager.GetRecord(DataManager::kSystemParameters, "Fuel_RefillRate") -
                           PackedRecordLayout::FindList("sysParams")->minimumSize;
    EXPECT_EQ(m_manager.GetRecord(DataManager::kSystemParameters, "Fuel_Base"),
              first + 2 * PackedRecordLayout::FindList("sysParams")->minimumSize);

    std::remove((m_folder / "sysParams.data").c_str());
    Load(DataManager::kSystemParameters);
    EXPECT_EQ(m_manager.GetSysParamInt("Fuel_Base"), 7);
}

TEST_F(DataManagerTest, HostileHeadersAreRefusedWithAMessageAndKeepTheList)
{
    WriteList("levelingList", "name,xp\nlevel_1,0\nlevel_2,100\n");
    Load(DataManager::kLevels);
    // GetXPForLevel(n) reads the record of the next level: 1 asks for "level_2", which holds 100.
    ASSERT_EQ(m_manager.GetXPForLevel(1), 100);
    const uint8_t* kept = m_manager.GetRecord(DataManager::kLevels, "level_2");

    // -2 marks a header word to leave alone; -1 could not serve, as the negative count case
    // patches it in.
    struct Case {
        const char* what;
        const char* options;
        int32_t count;  // patched into the header unless -2
        int32_t size;   // patched into the header unless -2
        const char* message;
    };
    // The whole file is an 8-byte header and two records of 68 bytes, 144 in all. Cutting it to
    // 143 leaves 135 bytes of records, one short of the 136 needed, and a count of 3 would need
    // 204. In the last case the product of the two words is 1 when kept to 32 bits, which would
    // seem to fit, so the size has to be worked out in a wider type.
    const Case cases[] = {
        {"header cut", "--truncate 5", -2, -2, "too short for the list header"},
        {"negative count", "", -1, -2, "negative record count -1"},
        {"size below the fields", "--record-size 67 --force", -2, -2, "record size 67 is below the list's 68"},
        {"negative size", "", -2, -8, "record size -8 is below"},
        {"count past the end", "", 3, -2, "3 records of 68 bytes need more than the 136 bytes"},
        {"record cut", "--truncate 143", -2, -2, "2 records of 68 bytes need more than the 135 bytes"},
        {"product past 32 bits", "", 0x7FFFFFFF, 0x7FFFFFFF, "need more than the 136 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The new file says 999 where the loaded list says 100, so a wrongly accepted file would
        // show in the checks below.
        WriteList("levelingList", "name,xp\nlevel_1,0\nlevel_2,999\n", c.options);
        if (c.count != -2) {
            PatchHeader("levelingList", 0, c.count);
        }
        if (c.size != -2) {
            PatchHeader("levelingList", 4, c.size);
        }
        // Created after the file is written and patched, so it hears the load alone, which must
        // give exactly one line.
        ListTraceCatcher catcher;
        Load(DataManager::kLevels);
        ASSERT_EQ(catcher.lines.size(), 1u);
        EXPECT_NE(catcher.lines[0].find("levelingList.data: "), std::string::npos) << catcher.lines[0];
        EXPECT_NE(catcher.lines[0].find(c.message), std::string::npos) << catcher.lines[0];
        // The same address as before shows that the old block itself was kept, not a copy with
        // equal values.
        EXPECT_EQ(m_manager.GetRecord(DataManager::kLevels, "level_2"), kept);
        EXPECT_EQ(m_manager.GetXPForLevel(1), 100);
    }

    // A count below the records held: the bytes past them are ignored.
    WriteList("levelingList", "name,xp\nlevel_1,0\nlevel_2,999\n");
    // This file is accepted, unlike those above: its one counted record fits in the bytes.
    // "level_2" is no longer listed, so GetXPForLevel(1) falls back to 600000.
    PatchHeader("levelingList", 0, 1);
    Load(DataManager::kLevels);
    EXPECT_EQ(m_manager.GetRecordCount(DataManager::kLevels), 1);
    EXPECT_EQ(m_manager.GetXPForLevel(1), 600000);
    // The earlier block stays: a record handed out before still reads.
    EXPECT_EQ(Record(kept).Int(64), 100);
}

// Goes through the type tests with one row per name. A track element is a plain track, dirt track
// or road piece; a town element is a road, building or decoration; a placeable one is a town
// element that is not a slot. That is why SLOT_US_DECO_1X1 counts as a decoration and a town
// element but cannot be placed. A name that is not listed fails each test.
TEST_F(DataManagerTest, ElementTypeTests)
{
    LoadTemplates();
    struct Case {
        const char* name;
        bool track, dirt, road, building, decoration, prop, trackElement, slot, town, placeable;
    };
    const Case cases[] = {
        {"TRK_STRAIGHT", true, false, false, false, false, false, true, false, false, false},
        {"TRK_STRAIGHT_DIRT", false, true, false, false, false, false, true, false, false, false},
        {"BDG_SHOP", false, false, false, true, false, false, false, false, true, true},
        {"BDG_MALL", false, false, false, true, false, false, false, false, true, true},
        {"BDG_TOWER", false, false, false, true, false, false, false, false, true, true},
        {"PROP_TREE", false, false, false, false, false, true, false, false, false, false},
        {"DECO_BENCH", false, false, false, false, true, false, false, false, true, true},
        {"DECO_FOUNTAIN", false, false, false, false, true, false, false, false, true, true},
        {"RD_TOWN_STRAIGHT", false, false, true, false, false, false, true, false, true, true},
        {"RD_SPLIT_4WAY", false, false, true, false, false, false, true, false, true, true},
        {"RD_UTURN", false, false, true, false, false, false, true, false, true, true},
        {"SLOT_US_DECO_1X1", false, false, false, false, true, false, false, true, true, false},
        {"ODD", false, false, false, false, false, false, false, false, false, false},
        {"NOT_LISTED", false, false, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_manager.IsTrackPiece(c.name), c.track);
        EXPECT_EQ(m_manager.IsDirtTrackPiece(c.name), c.dirt);
        EXPECT_EQ(m_manager.IsRoadPiece(c.name), c.road);
        EXPECT_EQ(m_manager.IsBuilding(c.name), c.building);
        EXPECT_EQ(m_manager.IsDecoration(c.name), c.decoration);
        EXPECT_EQ(m_manager.IsProp(c.name), c.prop);
        EXPECT_EQ(m_manager.IsTrackElement(c.name), c.trackElement);
        EXPECT_EQ(DataManager::IsSlot(c.name), c.slot);
        EXPECT_EQ(m_manager.IsTownElement(c.name), c.town);
        EXPECT_EQ(m_manager.IsPlaceableTownElement(c.name), c.placeable);
    }
    // These static tests go by the name alone: RD_TOWN_X and RD_SPLIT_T are in no list. The text
    // has to begin with the full prefix, so "RD_TOW" fails, while more text after it is allowed,
    // as in RD_SPLIT_4WAY_B.
    EXPECT_TRUE(DataManager::IsTownRoad("RD_TOWN_X"));
    EXPECT_FALSE(DataManager::IsTownRoad("RD_TOW"));
    EXPECT_TRUE(DataManager::IsRoadSplit("RD_SPLIT_T"));
    EXPECT_FALSE(DataManager::IsRoadSplit4Way("RD_SPLIT_T"));
    EXPECT_TRUE(DataManager::IsRoadSplit4Way("RD_SPLIT_4WAY_B"));

    EXPECT_EQ(m_manager.GetElementTemplateCount(), 14);
    // Indexes follow name order, not file order: BDG_MALL comes first although TRK_STRAIGHT is the
    // first row. An index outside 0 to 13 gives null.
    EXPECT_EQ(Record(m_manager.GetElementTemplateByIndex(0)).Name(), "BDG_MALL");
    EXPECT_EQ(Record(m_manager.GetElementTemplateByIndex(13)).Name(), "TRK_STRAIGHT_DIRT");
    EXPECT_EQ(m_manager.GetElementTemplateByIndex(14), nullptr);
    EXPECT_EQ(m_manager.GetElementTemplateByIndex(-1), nullptr);
    EXPECT_EQ(m_manager.GetElementTemplateValue("BDG_SHOP"), 12.0f);
}

// A dirt variant is answered only if the list holds it: TRK_STRAIGHT has TRK_STRAIGHT_DIRT,
// TRK_LOOP has none and gives null. A piece that already is the wanted variant gives its own name.
// Slot names are answered even when the list lacks them, as with SLOT_US_DECO_2X2, so a caller
// cannot count on finding a record for one.
TEST_F(DataManagerTest, VariantsAndSlotTemplates)
{
    LoadTemplates();
    struct Case {
        const char* name;
        const char* dirt;
        const char* plain;
        const char* slot;
    };
    const Case cases[] = {
        {"TRK_STRAIGHT", "TRK_STRAIGHT_DIRT", "TRK_STRAIGHT", nullptr},
        {"TRK_STRAIGHT_DIRT", "TRK_STRAIGHT_DIRT", "TRK_STRAIGHT", nullptr},
        {"TRK_LOOP", nullptr, "TRK_LOOP", nullptr},
        {"BDG_SHOP", nullptr, nullptr, nullptr},
        {"DECO_BENCH", nullptr, nullptr, "SLOT_US_DECO_1X1"},
        {"DECO_FOUNTAIN", nullptr, nullptr, "SLOT_US_DECO_2X2"},
        {"BDG_MALL", nullptr, nullptr, "SLOT_US_BDG_3X3"},
        {"BDG_TOWER", nullptr, nullptr, "SLOT_US_BDG_4X4"},
        {"RD_TOWN_STRAIGHT", nullptr, nullptr, "SLOT_US_SRD_STRAIGHT"},
        {"RD_SPLIT_4WAY", nullptr, nullptr, "SLOT_US_SRD_CURVE"},
        {"RD_UTURN", nullptr, nullptr, "SLOT_US_SRD_UTURN"},
        {"NOT_LISTED", nullptr, nullptr, nullptr},
    };
    // Turns null into text, since a std::string must not be built from a null pointer and
    // EXPECT_EQ should compare the characters, not addresses.
    auto text = [](const char* value) { return std::string(value ? value : "(null)"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(m_manager.GetDirtVariant(c.name)), text(c.dirt));
        EXPECT_EQ(text(m_manager.GetNonDirtVariant(c.name)), text(c.plain));
        EXPECT_EQ(text(m_manager.GetSlotTemplateForType(c.name)), text(c.slot));
    }
}

// Upgrade keys end in the level with at least two digits, so levels 0, 9 and 10 cover the padding
// and the point where it stops.
TEST_F(DataManagerTest, UpgradeAndLevelKeys)
{
    WriteList("element_upgrades",
              "name,xp,build_minutes,period_minutes,period_amount,value_92\n"
              "BDG_SHOP_00,1,2,3,40,15\nBDG_SHOP_09,9,10,11,12,0\nBDG_SHOP_10,20,30,40,50,-7\n");
    WriteList("levelingList", "name,xp\nlevel_1,0\nlevel_2,100\nlevel_3,250\n");
    WriteList("car_upgrades",
              "name,duration_minutes\nKORVALE_ENGINE_01,5\nKORVALE_NITRO_09,9\nKORVALE_WHEELS_10,10\nKORVALE__03,3\n");
    Load(DataManager::kElementUpgrades);
    Load(DataManager::kLevels);
    Load(DataManager::kVehicleUpgrades);

    struct UpgradeCase {
        int32_t level;
        int32_t experience;
        float amount;
        int64_t period;
        int64_t build;
        int32_t bonus;
    };
    // Minutes in the list come back as seconds. For level 0 the period is 3 minutes, 180 seconds,
    // divided by the factor 3 to give 60; the build time of 2 minutes stays 120, as the factor
    // does not touch it. Level 1 has no row, so its values are 0.
    const UpgradeCase upgrades[] = {{0, 1, 40.0f, 180 / 3, 120, 15},
                                    {9, 9, 12.0f, 660 / 3, 600, 0},
                                    {10, 20, 50.0f, 2400 / 3, 1800, -7},
                                    {1, 0, 0.0f, 0, 0, 0}};
    // A developer's factor speeds production up: periods are divided by it.
    m_manager.SetDeveloperTimeFactor(3);
    for (const UpgradeCase& c : upgrades) {
        SCOPED_TRACE(c.level);
        // Only the level without a row has a build time of 0 in this table, so that also tells
        // whether a record is expected.
        EXPECT_EQ(m_manager.GetElementUpgrade("BDG_SHOP", c.level) != nullptr, c.build != 0);
        EXPECT_EQ(m_manager.GetUpgradeExperience("BDG_SHOP", c.level), c.experience);
        EXPECT_EQ(m_manager.GetProductionAmount("BDG_SHOP", c.level), c.amount);
        EXPECT_EQ(m_manager.GetProductionPeriod("BDG_SHOP", c.level), c.period);
        EXPECT_EQ(m_manager.GetBuildTime("BDG_SHOP", c.level), c.build);
        EXPECT_EQ(m_manager.GetUpgradeBonusValue("BDG_SHOP", c.level), c.bonus);
    }
    // 1 leaves a period as it is; a huge factor still leaves a second; a
    // missing record stays 0.
    struct FactorCase {
        int32_t factor;
        int64_t period;  // of level 0's 3 minutes
    };
    // 180 seconds divided by 100000 is 0 in whole numbers, and the answer is raised to 1. The 0
    // for level 1 still means that there is no record.
    for (const FactorCase& c : {FactorCase{1, 180}, FactorCase{10, 18}, FactorCase{100000, 1}}) {
        m_manager.SetDeveloperTimeFactor(c.factor);
        EXPECT_EQ(m_manager.GetProductionPeriod("BDG_SHOP", 0), c.period) << c.factor;
        EXPECT_EQ(m_manager.GetProductionPeriod("BDG_SHOP", 1), 0) << c.factor;
    }
    m_manager.SetDeveloperTimeFactor(1);

    struct XPCase {
        int32_t level;
        int32_t xp;
    };
    // Levels 0 to 2 read "level_1" to "level_3". Level 3 would need a "level_4", and -5 has no
    // record either, so both get the fallback of 600000.
    for (const XPCase& c : {XPCase{0, 0}, XPCase{1, 100}, XPCase{2, 250}, XPCase{3, 600000}, XPCase{-5, 600000}}) {
        EXPECT_EQ(m_manager.GetXPForLevel(c.level), c.xp) << c.level;
    }

    struct CarCase {
        int32_t type;
        int32_t level;
        const char* key;
        int32_t minutes;  // -1: not listed
    };
    // Types 0 to 3 each put their own word in the key. Any other type tried here, 4 or -1, leaves
    // that part empty, which gives the double underscore, and such a key is looked up like the
    // rest.
    const CarCase cars[] = {
        {0, 1, "KORVALE_ENGINE_01", 5},     {3, 9, "KORVALE_NITRO_09", 9}, {2, 10, "KORVALE_WHEELS_10", 10},
        {1, 1, "KORVALE_GEARSHIFT_01", -1}, {4, 3, "KORVALE__03", 3},      {-1, 3, "KORVALE__03", 3},
    };
    for (const CarCase& c : cars) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(DataManager::MakeCarUpgradeKey("KORVALE", c.type, c.level), c.key);
        const uint8_t* record = m_manager.GetCarUpgrade("KORVALE", c.type, c.level);
        // Both lookups must give the same record, or both null for the key that is not listed.
        EXPECT_EQ(record, m_manager.GetCarUpgradeByKey(c.key));
        EXPECT_EQ(record ? Record(record).Int(96) : -1, c.minutes);
    }
}

TEST_F(DataManagerTest, ANameFillingItsFieldAndChallengeProgressReset)
{
    // 64 characters take up the whole name field and leave no room for a closing zero, so a lookup
    // must stop at the end of the field instead of searching for one.
    const std::string longName(64, 'N');
    WriteList("challengeList", "name,progress_1,progress_2\n" + longName + ",1,7\nUS_RACE01_CHALLENGE01,1,2\n");
    Load(DataManager::kChallenges);
    ASSERT_EQ(m_manager.GetChallengeCount(), 2);
    uint8_t* record = m_manager.GetChallenge(longName);
    ASSERT_NE(record, nullptr);
    // The second progress word, 7 in the long name's row, shows that the right record was found.
    // The two words lie at offsets 144 and 148.
    EXPECT_EQ(Record(record).Int(148), 7);
    m_manager.ResetChallengeProgress();
    for (const std::string& name : {longName, std::string("US_RACE01_CHALLENGE01")}) {
        EXPECT_EQ(Record(m_manager.GetChallenge(name)).Int(144), 0) << name;
        EXPECT_EQ(Record(m_manager.GetChallenge(name)).Int(148), 0) << name;
    }
}

TEST_F(DataManagerTest, ChallengeProgressIsWrittenAndReadInNameOrder)
{
    WriteList("challengeList",
              "name,progress_1,progress_2\nUS_RACE01_CHALLENGE02,3,4\nUS_RACE01_CHALLENGE01,1,2\n"
              "US_RACE02_CHALLENGE01,5,6\n");
    Load(DataManager::kChallenges);
    sociallib::CDynamicMemoryStream written;
    m_manager.WriteChallengeProgress(written);
    // Three records of two 4-byte words make 24 bytes. No count is stored with them, so the reader
    // has to be told how many pairs there are.
    ASSERT_EQ(written.GetLength(), 24u);

    auto progress = [this](const char* name) {
        const Record record(m_manager.GetChallenge(name));
        return std::vector<int32_t>{record.Int(144), record.Int(148)};
    };
    // The marker shows how far the reader went: it must take exactly `n` pairs, even where there
    // are more pairs than records. With 4 pairs for three records the fourth is read and dropped,
    // and a count of 0 or -1 reads nothing.
    struct Case {
        int32_t n;
        std::vector<int32_t> stored;  // pairs, then a marker word read after them
        std::vector<int32_t> first, second, third;
    };
    const Case cases[] = {
        {3, {10, 11, 12, 13, 14, 15, 99}, {10, 11}, {12, 13}, {14, 15}},
        {1, {10, 11, 99}, {10, 11}, {0, 0}, {0, 0}},
        {0, {99}, {0, 0}, {0, 0}, {0, 0}},
        {4, {10, 11, 12, 13, 14, 15, 16, 17, 99}, {10, 11}, {12, 13}, {14, 15}},
        {-1, {99}, {0, 0}, {0, 0}, {0, 0}},
    };
    // The cases share one manager, and each starts from the progress that the one before left. The
    // zeros expected for a count of 1 therefore prove that records without a stored pair are
    // cleared and do not keep 12 to 15 from the first case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        sociallib::CDynamicMemoryStream stream;
        stream.WriteArray(c.stored.data(), static_cast<uint32_t>(c.stored.size()));
        stream.Seek(0);
        m_manager.ReadChallengeProgress(stream, c.n);
        int32_t marker = 0;
        EXPECT_EQ(stream.Read(&marker, 4), 4u);
        EXPECT_EQ(marker, 99);
        EXPECT_EQ(progress("US_RACE01_CHALLENGE01"), c.first);
        EXPECT_EQ(progress("US_RACE01_CHALLENGE02"), c.second);
        EXPECT_EQ(progress("US_RACE02_CHALLENGE01"), c.third);
    }

    // The written pairs read back as they were; a stream cut inside the
    // pairs leaves the words it could not give 0.
    written.Seek(0);
    m_manager.ReadChallengeProgress(written, 3);
    EXPECT_EQ(progress("US_RACE01_CHALLENGE01"), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(progress("US_RACE02_CHALLENGE01"), (std::vector<int32_t>{5, 6}));
    sociallib::CDynamicMemoryStream cut;
    const int32_t words[] = {7, 8, 9};
    cut.WriteArray(words, 3);
    cut.Seek(0);
    // The count promises far more than the three words present. 7 and 8 fill the first record, 9
    // goes to the second with 0 beside it, and the third loses its 5 and 6.
    m_manager.ReadChallengeProgress(cut, 1000000);
    EXPECT_EQ(progress("US_RACE01_CHALLENGE01"), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(progress("US_RACE01_CHALLENGE02"), (std::vector<int32_t>{9, 0}));
    EXPECT_EQ(progress("US_RACE02_CHALLENGE01"), (std::vector<int32_t>{0, 0}));
}

// The expansion list's record for a level: cost from its "value" word,
// construction minutes from its "level_value" word; a level without a
// record costs nothing and takes no time. Without a level, the profile's.
TEST_F(DataManagerTest, ExpansionCostAndMinutesComeFromTheLevelsRecord)
{
    WriteList("expansionList", "name,level_value,value\nus_expansion_1,0,500\nus_expansion_2,60,2500\n");
    Load(DataManager::kExpansions);
    struct Row {
        int32_t level;
        int32_t cost;
        int32_t minutes;
    };
    // Levels 3, 0 and -1 have no row and so give 0 for both. Level 1 has a row whose minutes are
    // 0, so 0 minutes alone does not mean that the record is absent.
    for (const Row& row : {Row{1, 500, 0}, Row{2, 2500, 60}, Row{3, 0, 0}, Row{0, 0, 0}, Row{-1, 0, 0}}) {
        SCOPED_TRACE(row.level);
        EXPECT_EQ(m_manager.GetExpansionUnlockCost(row.level), row.cost);
        EXPECT_EQ(m_manager.GetExpansionBuildMinutes(row.level), row.minutes);
        UserData* profile = UserData::GetInstance();
        profile->SetExpansionLevel(row.level);
        EXPECT_EQ(m_manager.GetExpansionUnlockCost(), row.cost);
        EXPECT_EQ(m_manager.GetExpansionBuildMinutes(), row.minutes);
    }
    // The profile is a shared instance outside the fixture, so it is destroyed here to keep the
    // level set above from reaching later tests. The loop uses EXPECT only, so a failed check does
    // not skip this.
    UserData::GetInstance()->SetChanged(false);
    UserData::DestroyInstance();
}

// Each option is changed between two reads; a getter that kept its first answer would fail in the
// second round. The values 0.5 and 2.0 are exact in binary, so comparing floats for equality is
// sound.
TEST_F(DataManagerTest, TuningValuesAreReadOnEveryCall)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    for (float value : {0.5f, 2.0f}) {
        for (const char* name : {"Combo_TimeLimiter", "RedFleshTimer", "CoinCollection_FullyCollectedScale"}) {
            // SetFloat answers false for an option that is not registered, and only then is it
            // added. The registry outlives the test, so the option may already be there.
            if (!registry.SetFloat(name, value)) {
                registry.AddFloat(name, value);
            }
        }
        EXPECT_EQ(DataManager::GetComboTimeLimiter(), value);
        EXPECT_EQ(DataManager::GetRedFleshTimer(), value);
        EXPECT_EQ(DataManager::GetCoinFullyCollectedScale(), value);
    }
    for (bool value : {true, false}) {
        if (!registry.SetBool("Combo_ShowNegativeFeedback", value)) {
            registry.AddBool("Combo_ShowNegativeFeedback", value);
        }
        EXPECT_EQ(DataManager::GetComboShowNegativeFeedback(), value);
    }
}

}  // namespace
