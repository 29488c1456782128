/*
 * Pins down the byte layout in which town objects are saved. Objects are built either directly, to
 * check one record's bytes, or through the shared object manager, which writes them as one block
 * and rebuilds them from it. A fixed clock and a small template list make the saved times and
 * types predictable, so whole blocks can be compared as strings. The same four objects are also
 * described in JSON to a separate content tool, whose output must end in the very bytes the game
 * writes. The manager is a single instance, so a reload has to start by emptying it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Game/GameData/DataManager.h"
#include "Game/Town/Decoration.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "MkdataLists.h"
#include "TownDataFixture.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "sociallib/CMemoryStream.h"

namespace tycoonobjectrecordtest {

using tessel::core::vector3df;

constexpr int64_t kNow = 700000000;

// Stands in for the wall clock, so a time stamped while an object is created equals kNow on each
// run.
int64_t Clock()
{
    return kNow;
}

// One template of each class the object manager makes.
constexpr const char* kTemplates = "name,type\nBDG_REC,2\nDECO_REC,4\nPROP_REC,3\nSRD_REC,8\n";

// The length is passed explicitly because a record contains zero bytes, which would end a plain C
// string early.
std::string Record(const TycoonObject& object)
{
    sociallib::CDynamicMemoryStream stream;
    object.Serialize(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
}

// Walks from the last byte down, so the bytes 03 00 00 80 build up as 0x80, 0x8000, 0x800000 and
// finally 0x80000003. The caller keeps offset + size within the string and size at 8 or less.
uint64_t LittleEndian(const std::string& bytes, size_t offset, size_t size)
{
    uint64_t value = 0;
    for (size_t i = size; i > 0; --i) {
        // Without the cast to unsigned, a byte such as 0xfe could be a negative char and its sign
        // bits would overwrite the higher bytes.
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i - 1]);
    }
    return value;
}

// Gives the bit pattern rather than the number, so 2.5f becomes 0x40200000 and can be compared
// with raw record bytes.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class TycoonObjectRecordTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        DataManager::SetWallClock(&Clock);
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        // A track map saves its pieces (town maps only their roads).
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    static std::string SaveBlock()
    {
        sociallib::CDynamicMemoryStream stream;
        Objects()->serializeTracks(stream);
        return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
    }
    // The header comes first and yields the count; each call then takes the next object from where
    // the stream stands.
    static void LoadBlock(const std::string& image)
    {
        sociallib::CMemoryStream stream(image.data(), static_cast<uint32_t>(image.size()));
        const int32_t count = Objects()->readTracksHeader(stream);
        for (int32_t i = 0; i < count; ++i) {
            Objects()->deserializeObject(stream);
        }
    }
    // A building, a decoration, a prop and a track piece with a different
    // value in every field; the building's upgrade runs.
    static void BuildTown()
    {
        TycoonObject* building = Objects()->createObject(vector3df(2.5f, 0.5f, -3.0f), "BDG_REC", nullptr, 0);
        building->RotateTo(3);
        building->SetFlags(1 | 4);
        building->SetReservedWord(-7);
        // The level is set before the upgrade start, the same order that keeps an upgrade running
        // through a load.
        building->SetLevel(2);
        building->SetUpgradeStart(kNow - 30);
        building->SetProductionStart(kNow - 4000);
        // No production start is set on this one: it keeps the kNow it got at creation, which the
        // JSON for the tool spells out.
        auto* decoration =
            dynamic_cast<Decoration*>(Objects()->createObject(vector3df(6.0f, 0.0f, 1.5f), "DECO_REC", nullptr, 0));
        // A failed ASSERT returns only from this function, which must therefore return void; the
        // calling test carries on.
        ASSERT_NE(decoration, nullptr);
        // The value needs more than 32 bits, so a timer cut to four bytes would not survive the
        // comparison.
        decoration->SetPickUpTimer(123456789012);
        decoration->SetFlags(1);
        // Its flags are left as creation set them; the JSON for the tool states the matching 1.
        TycoonObject* prop = Objects()->createObject(vector3df(-1.0f, 0.0f, 0.0f), "PROP_REC", nullptr, 0);
        prop->RotateTo(1);
        prop->SetProductionStart(5);
        TycoonObject* piece = Objects()->createObject(vector3df(10.0f, 0.0f, 4.0f), "SRD_REC", nullptr, 0);
        piece->RotateTo(2);
        piece->SetTrackNumber(3);
        piece->SetDecorationVariant(4);
        piece->SetFlags(1 | 2 | 8);
        piece->SetProductionStart(kNow);
    }
};

TEST_F(TycoonObjectRecordTest, TheRecordHoldsEveryFieldAtItsOffset)
{
    TycoonObject object("BDG_REC", vector3df(2.5f, -0.5f, 7.0f), 0x80000003u);
    object.RotateTo(3);
    object.SetTrackNumber(-2);
    object.SetDecorationVariant(5);
    object.SetReservedWord(0x01020304);
    object.SetLevel(6);
    object.SetUpgradeStart(-2);
    object.SetProductionStart(0x0102030405060708);
    const std::string record = Record(object);
    ASSERT_EQ(record.size(), TycoonObject::kRecordSize);
    struct Field {
        const char* what;
        size_t offset;
        size_t size;
        uint64_t value;
    };
    // Each offset is the previous offset plus its size, so there is no padding: the 8-byte upgrade
    // start sits at 100, which is not a multiple of 8. Expected values are unsigned because the
    // reader does not extend signs: -2 reads as 0xfffffffe over four bytes and 0xfffffffffffffffe
    // over eight.
    const Field fields[] = {
        {"x", 64, 4, FloatBits(2.5f)},
        {"y", 68, 4, FloatBits(-0.5f)},
        {"z", 72, 4, FloatBits(7.0f)},
        {"rotation", 76, 4, 3},
        {"track number", 80, 4, 0xfffffffeu},
        {"decoration variant", 84, 4, 5},
        {"flags", 88, 4, 0x80000003u},
        {"reserved word", 92, 4, 0x01020304},
        {"level", 96, 4, 6},
        {"upgrade start", 100, 8, 0xfffffffffffffffeu},
        {"production start", 108, 8, 0x0102030405060708u},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.what);
        EXPECT_EQ(LittleEndian(record, field.offset, field.size), field.value);
    }
    // Seven letters and 57 zeros fill the 64 bytes before x.
    EXPECT_EQ(record.substr(0, 64), std::string("BDG_REC") + std::string(57, '\0')) << "zeros after the name";
}

TEST_F(TycoonObjectRecordTest, ANameNeverRunsPastItsField)
{
    struct Case {
        size_t length;
        size_t written;
    };
    // The field is 64 bytes and keeps at least one closing zero, so 63 letters fit whole while 64
    // and 200 are both cut to 63.
    const Case cases[] = {{0, 0}, {1, 1}, {62, 62}, {63, 63}, {64, 63}, {200, 63}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string name;
        for (size_t i = 0; i < c.length; ++i) {
            // Cycling through the alphabet makes a shifted or repeated stretch of the name
            // visible, which one repeated letter would hide.
            name += static_cast<char>('A' + i % 26);
        }
        TycoonObject object(name, vector3df(1.0f, 0.0f, 0.0f), 0);
        const std::string record = Record(object);
        ASSERT_EQ(record.size(), TycoonObject::kRecordSize);
        EXPECT_EQ(record.substr(0, c.written), name.substr(0, c.written));
        EXPECT_EQ(record.substr(c.written, 64 - c.written), std::string(64 - c.written, '\0'));
        EXPECT_EQ(LittleEndian(record, 64, 4), FloatBits(1.0f)) << "the position follows the field";
    }
}

TEST_F(TycoonObjectRecordTest, WrittenReadAndWrittenAgainTheBlockIsTheSame)
{
    TutorialManager::GetInstance()->SetStep(1);  // the loader adds no flag
    BuildTown();
    const std::string first = SaveBlock();
    // Besides the four records the block has 6 bytes in front and two 8-byte values for particular
    // objects.
    ASSERT_EQ(first.size(), 6u + 4u * TycoonObject::kRecordSize + 2u * 8u);
    // Without this the loaded objects would join the existing ones and the count would be 8, not
    // 4.
    Objects()->ClearObjects();
    LoadBlock(first);
    ASSERT_EQ(Objects()->getNumObjects(), 4);
    // Comparing the whole block also covers the fields that the getters below do not read.
    EXPECT_EQ(SaveBlock(), first);
    // The upgrade still runs after loading: the times came after the level.
    const TycoonObject* building = Data()->track_decorations.front().get();
    EXPECT_EQ(building->GetLevel(), 2);
    EXPECT_EQ(building->GetUpgradeStart(), kNow - 30);
    EXPECT_EQ(building->GetRotation(), 3);
}

// The content tool's map writer links no game code; for the same objects it
// writes the same object block, byte for byte.
TEST_F(TycoonObjectRecordTest, TheContentToolWritesTheSameObjectBlock)
{
    TutorialManager::GetInstance()->SetStep(1);
    BuildTown();
    const std::string game = SaveBlock();

    const std::string templates = m_folder / "templates.csv";
    m_folder.Write("templates.csv", kTemplates);
    const std::string upgradeStart = std::to_string(kNow - 30);
    const std::string productionStart = std::to_string(kNow - 4000);
    const std::string now = std::to_string(kNow);
    // Mirrors BuildTown by hand, so a change there must be repeated here. Flags are the combined
    // bits, 1 | 4 as 5 and 1 | 2 | 8 as 11, and times holds the upgrade start, then the production
    // start, with 0 where no upgrade runs.
    m_folder.Write(
        "town.json",
        R"({"objects": [)"
        R"({"template": "BDG_REC", "position": [2.5, 0.5, -3.0], "rotation": 3, "flags": 5,)"
        R"( "reserved": -7, "level": 2, "times": [)" +
            upgradeStart + ", " + productionStart +
            R"(]},)"
            R"({"template": "DECO_REC", "position": [6.0, 0.0, 1.5], "flags": 1, "times": [0, )" +
            now +
            R"(], "pickup_timer": 123456789012},)"
            R"({"template": "PROP_REC", "position": [-1.0, 0.0, 0.0], "rotation": 1, "flags": 1, "times": [0, 5]},)"
            R"({"template": "SRD_REC", "position": [10.0, 0.0, 4.0], "rotation": 2, "group": 3,)"
            R"( "variant": 4, "flags": 11, "times": [0, )" +
            now + R"(]}]})");
    RunMkdata("save layout '" + (m_folder / "town.json") + "' '" + (m_folder / "town.layout") + "' --templates '" +
              templates + "'");
    // Binary mode keeps line-ending translation from altering the bytes.
    std::ifstream file(m_folder / "town.layout", std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being parsed as a
    // function declaration.
    const std::string tool((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A layout ends with its object block.
    ASSERT_GE(tool.size(), game.size());
    // The size check above keeps this unsigned subtraction from wrapping round to a huge offset.
    EXPECT_EQ(tool.substr(tool.size() - game.size()), game);
}

}  // namespace tycoonobjectrecordtest
