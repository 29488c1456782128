/*
 * Exercises TycoonObjectManager and the lists of DataManager behind it without models: which class
 * and list a template name leads to, how objects are found, replaced, updated and deleted, and how
 * they are written to a block of bytes and read back. The current map kind decides where
 * buildings, decorations and special roads are filed and which lists the queries read, so tests
 * set it before they create anything for the town. Times come from a clock the tests move by hand.
 * Later tests use subclasses that count their destructors to check ownership.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/Town/Building.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/Decoration.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/Prop.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "TownDataFixture.h"
#include "TownRecords.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "sociallib/CMemoryStream.h"

namespace townobjectstest {

using tessel::core::vector3df;

// The present time for all tests here. SetUp resets it, and a test moves it forward to make time
// pass.
int64_t sObjectsNow = 0;

// A plain function, because the data manager is handed its address as the wall clock.
int64_t ObjectsClock()
{
    return sObjectsNow;
}

// One template of every element type, town roads of three types among them.
constexpr const char* kTemplates =
    "name,type\n"
    "TRK_PLAIN,0\nTRK_DIRT,1\nSRD_STRAIGHT,8\nSRD_CURVE,9\nSRD_UTURN,10\n"
    "BDG_A,2\nBDG_B,2\nBDG_MEDIUM,6\nBDG_LARGE,7\n"
    "PROP_A,3\nDECO_A,4\nDECO_LARGE,5\nSLOT_US_1X1,4\n"
    "RD_TOWN_ST,8\nRD_TOWN_CURVE,9\nRD_TOWN_ODD,2\n"
    "ODD_ELEVEN,11\n";

class TownObjectsTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        sObjectsNow = 700000000;
        // The clock has to be in place before the first object is made, since construction stamps
        // the production start with it.
        DataManager::SetWallClock(&ObjectsClock);
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        // Type 2 is that of the plain buildings, yet this name must become a town road. The check
        // makes sure the type really contradicts the name before a test relies on it.
        ASSERT_EQ(Data()->GetElementType("RD_TOWN_ODD"), 2);
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    // Without a scene manager the objects have no model, so what the tests see comes from the
    // template and the arguments alone.
    static TycoonObject* Create(const std::string& name, const vector3df& position = vector3df(), uint32_t flags = 0)
    {
        return Objects()->createObject(position, name, nullptr, flags);
    }
    static std::string Save()
    {
        sociallib::CDynamicMemoryStream stream;
        Objects()->serializeTracks(stream);
        // The length is given explicitly because the records hold zero bytes, at which a plain C
        // string would end.
        return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
    }
    // Reads a block the way the map loading does: the header, then one
    // record a step for as many records as it announces. Answers the count.
    static int32_t Load(const std::string& image)
    {
        sociallib::CMemoryStream stream(image.data(), static_cast<uint32_t>(image.size()));
        // This is the count the header reader accepts, which can be lower than the announced one.
        // A record that makes no object still uses up one step, so the count can exceed the number
        // of objects loaded.
        const int32_t count = Objects()->readTracksHeader(stream);
        for (int32_t i = 0; i < count; ++i) {
            Objects()->deserializeObject(stream);
        }
        return count;
    }
    // Lists the names in index order, roads and track pieces before decorations, which differs
    // from the order in a saved block.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Objects()->getNumObjects(); ++i) {
            names.push_back(Objects()->getObjectFromIndex(i)->GetTemplateName());
        }
        return names;
    }
};

// The town of three road pieces and five buildings, placed interleaved.
void BuildSmallTown()
{
    // Buildings go to the current map's list, so the caller has to choose the town first. The
    // order is mixed on purpose: a save that kept the order of creation would be noticed.
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    const char* const names[] = {"RD_TOWN_ST", "BDG_A",     "BDG_B", "RD_TOWN_CURVE",
                                 "BDG_MEDIUM", "BDG_LARGE", "BDG_A", "RD_TOWN_ST"};
    // Objects stand two cells apart from x 0, so the first BDG_A, second in the array, is at x 2.
    float x = 0.0f;
    for (const char* name : names) {
        objects->createObject(vector3df(x, 0.0f, 2.0f), name, nullptr, 0);
        x += 2.0f;
    }
}

TEST_F(TownObjectsTest, ATownWritesItsBuildingsFirstThenItsRoads)
{
    // Set before building, or the five buildings would land in the track map's decorations.
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
    BuildSmallTown();
    EXPECT_EQ(Data()->townTracks.size(), 3u);
    EXPECT_EQ(Data()->town_decorations.size(), 5u);
    EXPECT_TRUE(Data()->tracks.empty());
    EXPECT_TRUE(Data()->track_decorations.empty());
    const std::string block = Save();
    // Six bytes of header, then eight records of equal size; none of these objects writes the
    // eight extra bytes a decoration or prop does.
    ASSERT_EQ(block.size(), 6u + 8u * TycoonObject::kRecordSize);
    EXPECT_EQ(block.substr(0, 6), townrecords::Header(1, 8));
    const char* const order[] = {"BDG_A", "BDG_B",      "BDG_MEDIUM",    "BDG_LARGE",
                                 "BDG_A", "RD_TOWN_ST", "RD_TOWN_CURVE", "RD_TOWN_ST"};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // A record begins with its name, and the string made from the pointer stops at the name's
        // zero, so this compares the name alone.
        EXPECT_EQ(std::string(block.c_str() + 6 + i * TycoonObject::kRecordSize), order[i]);
    }
    // The records are the fields as written by hand.
    const TycoonObject* first = Data()->town_decorations.front().get();
    // Comparing against bytes put together independently pins the layout itself, which a save and
    // load with the same code could not do.
    EXPECT_EQ(block.substr(6, TycoonObject::kRecordSize),
              townrecords::Bytes(
                  townrecords::Record("BDG_A").X(2.0f).Z(2.0f).Flags(1).ProductionTime(first->GetProductionStart())));
    EXPECT_EQ(first->GetProductionStart(), sObjectsNow) << "production starts at construction";
}

TEST_F(TownObjectsTest, SavingLoadingAndSavingAgainGivesTheSameBytes)
{
    struct Case {
        const char* what;
        int32_t step;
        // Every object is saved with flag 1 set, or with it cleared.
        bool loadedFlag;
        // Whether the second save equals the first.
        bool same;
    };
    const Case cases[] = {
        {"at the tutorial's first step the loader adds no flag", 1, false, true},
        {"outside it objects saved as loaded ones stay so", 61, true, true},
        {"outside it the loader marks every object", 61, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one manager, so the objects of the case before have to go first.
        Objects()->ClearObjects();
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
        // Step 1 is the one at which loading leaves flags alone; at 61 it adds flag 1 to what it
        // loads.
        TutorialManager::GetInstance()->SetStep(c.step);
        BuildSmallTown();
        // A decoration with its timer, a turned prop, a building whose
        // upgrade runs, and numbers in every field.
        auto* decoration = dynamic_cast<Decoration*>(Create("DECO_A", vector3df(5.0f, 0.5f, 7.0f)));
        ASSERT_NE(decoration, nullptr);
        // An arbitrary number unlike any clock value here, so a timer set anew at loading could
        // not be mistaken for the saved one.
        decoration->SetPickUpTimer(424242);
        TycoonObject* prop = Create("PROP_A", vector3df(1.5f, 0.0f, 3.0f));
        prop->Rotate();
        prop->Rotate();
        prop->Rotate();
        TycoonObject* upgrading = Data()->town_decorations.front().get();
        // The level comes before the upgrade start because setting a level ends a running
        // construction. In the other order the start would be saved as 0.
        upgrading->SetLevel(3);
        upgrading->SetUpgradeStart(sObjectsNow - 30);
        upgrading->SetProductionStart(sObjectsNow - 500);
        TycoonObject* road = Data()->townTracks.back().get();
        road->SetGroupId(4);
        road->SetReservedWord(-9);
        // Done after everything is created, since construction sets flag 1 by itself and would
        // hide the difference between the cases.
        for (int32_t i = 0; i < Objects()->getNumObjects(); ++i) {
            TycoonObject* object = Objects()->getObjectFromIndex(i);
            if (c.loadedFlag) {
                object->AddFlags(TycoonObject::kFlagLoaded);
            } else {
                object->ClearFlags(TycoonObject::kFlagLoaded);
            }
        }
        const std::string first = Save();
        Objects()->ClearObjects();
        ASSERT_EQ(Objects()->getNumObjects(), 0);
        // Moving the clock tells the saved times from fresh ones: an object stamped at loading
        // would be 1000 seconds late.
        sObjectsNow += 1000;  // the loaded objects keep their saved times
        ASSERT_EQ(Load(first), 10);
        // The block holds the seven decorations first, but reading files each object in its own
        // list, so the index order again starts with the three roads.
        EXPECT_EQ(Names(), (std::vector<std::string>{"RD_TOWN_ST", "RD_TOWN_CURVE", "RD_TOWN_ST", "BDG_A", "BDG_B",
                                                     "BDG_MEDIUM", "BDG_LARGE", "BDG_A", "DECO_A", "PROP_A"}));
        const TycoonObject* restored = Data()->town_decorations.front().get();
        EXPECT_EQ(restored->GetLevel(), 3);
        // No frame update runs between loading and this check, so nothing has had the chance to
        // end the upgrade.
        EXPECT_EQ(restored->GetUpgradeStart(), sObjectsNow - 1000 - 30) << "the upgrade still runs";
        EXPECT_EQ(restored->GetProductionStart(), sObjectsNow - 1000 - 500);
        // The prop was created last and turned three times, so it is the last decoration, with
        // rotation 3.
        EXPECT_EQ(Data()->town_decorations.back()->GetRotation(), 3);
        EXPECT_EQ(Data()->townTracks.back()->GetGroupId(), 4);
        EXPECT_EQ(Data()->townTracks.back()->GetReservedWord(), -9);
        // Indices 0 to 4 are the five buildings of the small town, which puts the decoration at 5.
        auto* loadedDecoration = dynamic_cast<Decoration*>(Data()->town_decorations[5].get());
        ASSERT_NE(loadedDecoration, nullptr);
        EXPECT_EQ(loadedDecoration->GetPickUpTimer(), 424242);
        EXPECT_EQ(loadedDecoration->GetPosition(), vector3df(5.0f, 0.5f, 7.0f));
        // The records' flags replace those of construction; the loader
        // adds flag 1 outside the first step.
        for (int32_t i = 0; i < Objects()->getNumObjects(); ++i) {
            TycoonObject* object = Objects()->getObjectFromIndex(i);
            // The flag is missing only when it was saved cleared and the step is 1. Saved cleared
            // at step 61, it is set by the loader.
            EXPECT_EQ(object->HasAnyFlag(TycoonObject::kFlagLoaded), c.step != 1 || c.loadedFlag)
                << object->GetTemplateName();
        }
        // In the third case the flag the loader added is written too, so the second block differs
        // from the first.
        EXPECT_EQ(Save() == first, c.same);
    }
}

TEST_F(TownObjectsTest, ReadingTheBlockSurvivesWhatADamagedFileHolds)
{
    // The three records carry different positions and fields, so a reader that starts a few bytes
    // off would yield wrong values, not merely wrong names.
    const std::string building = townrecords::Bytes(townrecords::Record("BDG_A").X(4.0f).Level(2));
    const std::string decoration = townrecords::Bytes(townrecords::Record("DECO_A").X(6.0f).Extra(77));
    const std::string piece = townrecords::Bytes(townrecords::Record("SRD_STRAIGHT").X(8.0f).Variant(2));
    // Fills the 64 bytes of the name field completely, leaving no room for the closing zero. A
    // reader that trusted the zero would run on into the next field.
    const std::string unterminated(64, 'B');
    struct Case {
        const char* what;
        std::string image;
        // What Load answers, counting skipped records too: three records with one removed template
        // still give 3.
        int32_t count;
        // Index order, not file order: the track piece comes first even where the building was
        // stored before it.
        std::vector<std::string> names;
        // A console line starting so, or none.
        const char* line;
    };
    // The removed templates come with and without the eight extra bytes, and the whole records
    // behind them load only if the skip ends at the right byte. The count cases set the header
    // against the bytes present: 1000 announced with two whole records gives 2, and two announced
    // with the second cut to 100 bytes gives 1. Where the block cannot be followed further, what
    // was loaded before stays.
    const Case cases[] = {
        {"a version-2 block loads nothing",
         townrecords::Header(2, 2) + building + piece,
         0,
         {},
         "TycoonObjectManager::readTracksHeader: object list version 2"},
        {"a removed decoration is skipped with its timer",
         townrecords::Header(1, 3) + townrecords::Bytes(townrecords::Record("DECO_GONE").Extra(5)) + building + piece,
         3,
         {"SRD_STRAIGHT", "BDG_A"},
         "TycoonObjectManager::deserializeObject: no template DECO_GONE"},
        {"a removed building is skipped without an extra",
         townrecords::Header(1, 3) + townrecords::Bytes(townrecords::Record("BDG_GONE")) + decoration + piece,
         3,
         {"SRD_STRAIGHT", "DECO_A"},
         "TycoonObjectManager::deserializeObject: no template BDG_GONE"},
        {"a removed last record ends the block",
         townrecords::Header(1, 2) + building + townrecords::Bytes(townrecords::Record("X")),
         2,
         {"BDG_A"},
         "TycoonObjectManager::deserializeObject: no template X"},
        {"a removed template before garbage stops the block and keeps what loaded",
         townrecords::Header(1, 3) + building + townrecords::Bytes(townrecords::Record("GONE")) +
             std::string(200, '\x7f'),
         3,
         {"BDG_A"},
         "TycoonObjectManager::deserializeObject: after the record of GONE"},
        {"a type outside the table makes nothing and the next record loads",
         townrecords::Header(1, 2) + townrecords::Bytes(townrecords::Record("ODD_ELEVEN")) + building,
         2,
         {"BDG_A"},
         "TycoonObjectManager::newDecoration: assertion"},
        {"a name without its zero ends at 64 bytes",
         townrecords::Header(1, 2) + townrecords::Bytes(townrecords::Record(unterminated)) + building,
         2,
         {"BDG_A"},
         "TycoonObjectManager::deserializeObject: no template BBBB"},
        {"a count larger than the image is cut to what it holds",
         townrecords::Header(1, 1000) + building + piece,
         2,
         {"SRD_STRAIGHT", "BDG_A"},
         "TycoonObjectManager::readTracksHeader: 1000 objects"},
        {"a record cut short is not read",
         townrecords::Header(1, 2) + building + piece.substr(0, 100),
         1,
         {"BDG_A"},
         "TycoonObjectManager::readTracksHeader: 2 objects, the map file holds at most 1"},
        {"a negative count loads nothing",
         townrecords::Header(1, -3) + building,
         0,
         {},
         "TycoonObjectManager::readTracksHeader: a negative object count"},
        {"a header cut short loads nothing",
         std::string("\x01\x00\x02", 3),
         0,
         {},
         "TycoonObjectManager::readTracksHeader: the map file ends before its objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases load nothing, so leftovers of the case before would be taken for their
        // result.
        Objects()->ClearObjects();
        // Made anew for each case, so the count of matching lines covers this load alone.
        TownTraceCatcher trace;
        EXPECT_EQ(Load(c.image), c.count);
        EXPECT_EQ(Names(), c.names);
        if (c.line != nullptr) {
            // Exactly one line: a problem has to be reported, and not once for each remaining
            // record.
            EXPECT_EQ(trace.Starting(c.line).size(), 1u) << c.line;
        }
    }
    // The objects after a skipped one read their own fields.
    Objects()->ClearObjects();
    // Loads the case of the removed decoration again to look at field values. Had its eight extra
    // bytes been left unread, x, variant and level would come from shifted positions.
    Load(townrecords::Header(1, 3) + townrecords::Bytes(townrecords::Record("DECO_GONE").Extra(5)) + building + piece);
    ASSERT_EQ(Data()->tracks.size(), 1u);
    EXPECT_EQ(Data()->tracks.front()->GetPosition(), vector3df(8.0f, 0.0f, 0.0f));
    EXPECT_EQ(Data()->tracks.front()->GetDecorationVariant(), 2);
    EXPECT_EQ(Data()->track_decorations.front()->GetLevel(), 2);
}

TEST_F(TownObjectsTest, ADamagedRotationTurnsLessThanAWholeTurn)
{
    const struct {
        int32_t stored;
        // The stored number modulo 4, brought into 0 to 3. 5 leaves 1; -1 has the C++ remainder
        // -1, and adding 4 gives 3. INT32_MAX is one less than a multiple of 4, hence 3. INT32_MIN
        // is a multiple of 4, hence 0, and it has no positive counterpart, so negating it would
        // overflow.
        int32_t rotation;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {5, 1}, {-1, 3}, {INT32_MAX, 3}, {INT32_MIN, 0}, {INT32_MIN + 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Objects()->ClearObjects();
        ASSERT_EQ(Load(townrecords::Header(1, 1) + townrecords::Bytes(townrecords::Record("BDG_A").Rotation(c.stored))),
                  1);
        ASSERT_EQ(Objects()->getNumObjects(), 1);
        EXPECT_EQ(Objects()->getObjectFromIndex(0)->GetRotation(), c.rotation);
    }
}

TEST_F(TownObjectsTest, TheTemplateChoosesTheClassAndTheList)
{
    // The expected outcome. kNone stands both for a listed template of a type without a class and
    // for a name that is not listed.
    enum Kind { kTrack, kRoad, kBuilding, kDecoration, kProp, kNone };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"TRK_PLAIN", kTrack},    {"TRK_DIRT", kTrack},    {"SRD_STRAIGHT", kTrack},    {"SRD_CURVE", kTrack},
        {"SRD_UTURN", kTrack},    {"BDG_A", kBuilding},    {"BDG_MEDIUM", kBuilding},   {"BDG_LARGE", kBuilding},
        {"PROP_A", kProp},        {"DECO_A", kDecoration}, {"DECO_LARGE", kDecoration}, {"RD_TOWN_ST", kRoad},
        {"RD_TOWN_CURVE", kRoad}, {"RD_TOWN_ODD", kRoad},  {"ODD_ELEVEN", kNone},       {"NOT_A_TEMPLATE", kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Objects()->ClearObjects();
        TownTraceCatcher trace;
        // The flag value 8 shows whether the argument is kept: pieces and roads end with 8 + 1 =
        // 9, the other classes drop it and end with 1.
        TycoonObject* object = Create(c.name, vector3df(1.0f, 0.0f, 1.0f), 8);
        // Holds for failures too: a creation that makes nothing sets the last created object to
        // null and does not leave the previous one there.
        EXPECT_EQ(Objects()->getLastCreatedObject(), object);
        EXPECT_EQ(Objects()->m_LastCreatedObject, object);
        if (c.kind == kNone) {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(Objects()->getNumObjects(), 0);
            EXPECT_TRUE(Data()->townTracks.empty());
            EXPECT_EQ(trace.Starting("TycoonObjectManager::newDecoration: assertion \"false\"").size(), 1u);
            continue;
        }
        ASSERT_NE(object, nullptr);
        // A town road is a track piece of its own kind, which the track
        // map's lists and casts pass over.
        EXPECT_EQ(dynamic_cast<TrackItem*>(object) != nullptr, c.kind == kTrack || c.kind == kRoad);
        EXPECT_EQ(dynamic_cast<TownTrackItem*>(object) != nullptr, c.kind == kRoad);
        EXPECT_EQ(dynamic_cast<Building*>(object) != nullptr, c.kind == kBuilding);
        EXPECT_EQ(dynamic_cast<Decoration*>(object) != nullptr, c.kind == kDecoration);
        EXPECT_EQ(dynamic_cast<Prop*>(object) != nullptr, c.kind == kProp);
        EXPECT_EQ(object->AsTrackItem() != nullptr, c.kind == kTrack);
        EXPECT_EQ(object->AsTownTrackItem() != nullptr, c.kind == kRoad);
        // Pieces keep the flags they are made with (track pieces and town
        // roads add flag 1); the others start with flag 1 alone.
        EXPECT_EQ(object->GetFlags(), c.kind == kTrack || c.kind == kRoad ? 9u : 1u);
        EXPECT_EQ(object->GetDecorationVariant(), -1);
        EXPECT_EQ(object->GetGroupId(), 0);
        EXPECT_EQ(Data()->tracks.size(), c.kind == kTrack ? 1u : 0u);
        EXPECT_EQ(Data()->townTracks.size(), c.kind == kRoad ? 1u : 0u);
        EXPECT_EQ(Data()->track_decorations.size(), c.kind == kTrack || c.kind == kRoad ? 0u : 1u);
        // The track map is current here, so counting by name finds its pieces and decorations but
        // gives 0 for a town road.
        EXPECT_EQ(Objects()->getNumObjects(c.name), c.kind == kRoad ? 0 : 1) << "town roads are not the track map's";
    }
    // Only their own kinds from the narrow makers.
    EXPECT_EQ(Objects()->newTrackItem(vector3df(), "BDG_A", nullptr, 0), nullptr);
    EXPECT_EQ(Objects()->newTownTrackItem(vector3df(), "SRD_STRAIGHT", nullptr, 0), nullptr);
    EXPECT_NE(Objects()->newTrackItem(vector3df(), "SRD_CURVE", nullptr, 0), nullptr);
}

TEST_F(TownObjectsTest, QueriesReadTheCurrentMapsPiecesThenItsDecorations)
{
    TycoonObject* piece0 = Create("SRD_STRAIGHT");
    TycoonObject* decoration0 = Create("DECO_A");
    TycoonObject* piece1 = Create("SRD_CURVE");
    TycoonObject* building = Create("BDG_A");
    Create("RD_TOWN_ST");
    // Five objects were made, but the town road is not part of the track map that is current.
    ASSERT_EQ(Objects()->getNumObjects(), 4);
    EXPECT_EQ(Objects()->getObjectFromIndex(0), piece0);
    EXPECT_EQ(Objects()->getObjectFromIndex(1), piece1);
    // On a track map the decorations follow the pieces directly, so the number of pieces is the
    // index of the first decoration.
    EXPECT_EQ(Objects()->getObjectFromIndex(Objects()->getNumTracks()), decoration0);
    EXPECT_EQ(Objects()->getObjectFromIndex(3), building);
    // Indices run from 0 to 3 here; one past the end and a negative one both answer null.
    EXPECT_EQ(Objects()->getObjectFromIndex(4), nullptr);
    EXPECT_EQ(Objects()->getObjectFromIndex(-1), nullptr);
    EXPECT_EQ(Objects()->getBuilding("BDG_A"), building);
    EXPECT_EQ(Objects()->getBuilding("BDG_B"), nullptr);
    // The braces select the overload that counts by element type. DECO_A is the one object of type
    // 4.
    EXPECT_EQ(Objects()->getNumObjects(int32_t{4}), 1);
    EXPECT_EQ(Objects()->CountObjects("SRD_CURVE"), 1);

    // The town's lists once the town is current.
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
    // The road was made while the track map was current and still went to the town, so it shows up
    // now; the track map's four objects no longer do.
    ASSERT_EQ(Objects()->getNumObjects(), 1);
    EXPECT_EQ(Objects()->getObjectFromIndex(0)->GetTemplateName(), "RD_TOWN_ST");
    TycoonObject* townBuilding = Create("BDG_B");
    EXPECT_EQ(Data()->town_decorations.size(), 1u);
    EXPECT_EQ(Objects()->getObjectFromIndex(1), townBuilding);
    // BDG_A still exists, but in the track map's list, which a search of the town does not reach.
    EXPECT_EQ(Objects()->getBuilding("BDG_A"), nullptr);
}

// A plot of a special road made in the town (the road lesson's) is the
// town's: counted, saved, read back and deleted with the town, and never
// one of a track map's pieces, although it is a track piece.
TEST_F(TownObjectsTest, ATownsSpecialRoadsStayWithTheTown)
{
    // The town has to be current when the plot is made: the same template goes to the track map's
    // pieces otherwise.
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
    Create("RD_TOWN_ST");
    TycoonObject* plot = Create("SRD_STRAIGHT", vector3df(23.0f, 0.0f, 18.5f), 1);
    Create("BDG_A");
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->AsTrackItem(), nullptr);
    EXPECT_TRUE(Data()->tracks.empty());
    ASSERT_EQ(Data()->town_specials.size(), 1u);
    // Counts the special road and not RD_TOWN_ST, while the object index runs over both. In the
    // town the number of tracks is therefore not the index of the first decoration.
    EXPECT_EQ(Objects()->getNumTracks(), 1);
    EXPECT_EQ(Objects()->getTrack(0), plot);
    EXPECT_EQ(Names(), (std::vector<std::string>{"RD_TOWN_ST", "SRD_STRAIGHT", "BDG_A"}));
    // Saved after the town's roads, and filed with the town again when read.
    const std::string town = Save();
    ASSERT_EQ(town.size(), 6u + 3u * TycoonObject::kRecordSize);
    // The third record, after BDG_A and RD_TOWN_ST: the block holds buildings, then roads, then
    // special roads.
    EXPECT_EQ(std::string(town.c_str() + 6 + 2 * TycoonObject::kRecordSize), "SRD_STRAIGHT");

    // A track map current: none of the town's objects is its.
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    // Changing the map kind moves no object. It only changes which lists the queries read.
    EXPECT_EQ(Objects()->getNumTracks(), 0);
    EXPECT_EQ(Objects()->getNumObjects(), 0);
    EXPECT_EQ(Objects()->getFirstFlaggedObject(), nullptr);
    TycoonObject* piece = Create("SRD_CURVE", vector3df(), TycoonObject::kFlagStart | 1);
    EXPECT_EQ(Data()->tracks.size(), 1u);
    EXPECT_EQ(Objects()->getFirstFlaggedObject(), piece);
    // The track map goes; the plot stays with the town.
    Data()->ClearTrackObjects();
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
    ASSERT_EQ(Objects()->getNumTracks(), 1);
    EXPECT_EQ(Objects()->getTrack(0), plot);
    // Deleted by its id, as the shop's replacement deletes it.
    EXPECT_TRUE(Objects()->deleteObjectById(plot->GetId()));
    EXPECT_TRUE(Data()->town_specials.empty());

    // Read back into the town's lists, and gone with the town.
    Objects()->ClearObjects();
    // The block was saved before the plot was deleted, so it brings back all three objects.
    ASSERT_EQ(Load(town), 3);
    EXPECT_EQ(Data()->town_specials.size(), 1u);
    EXPECT_TRUE(Data()->tracks.empty());
    // All three objects already carry flag 1, so a loader that adds it changes nothing and the
    // bytes agree at any tutorial step.
    EXPECT_EQ(Save(), town);
    Data()->ClearTownObjects();
    EXPECT_TRUE(Data()->town_specials.empty());
    EXPECT_EQ(Objects()->getNumObjects(), 0);
}

TEST_F(TownObjectsTest, TheStartPieceIsTheFirstFlaggedTrackPieceThenTownRoad)
{
    EXPECT_EQ(Objects()->getFirstFlaggedObject(), nullptr);
    TycoonObject* road = Create("RD_TOWN_ST", vector3df(), TycoonObject::kFlagStart);
    Create("SRD_STRAIGHT", vector3df(), 1);
    // The piece has flag 1 but not the start flag, so the search passes over it and goes on to the
    // road.
    EXPECT_EQ(Objects()->getFirstFlaggedObject(), road);
    TycoonObject* piece = Create("SRD_CURVE", vector3df(), TycoonObject::kFlagStart | 1);
    // The flagged piece wins although the flagged road is older: the kinds are searched in turn,
    // and age counts only within a kind.
    EXPECT_EQ(Objects()->getFirstFlaggedObject(), piece);
}

// The town's grid and first look stay on its flagged road whatever start
// its special roads carry for the race; a track map anchors at its start.
TEST_F(TownObjectsTest, TheTownAnchorsAtItsFlaggedRoadNeverAtASpecialRoad)
{
    struct Case {
        const char* what;
        TycoonObjectManager::MapKind kind;
        bool flaggedRoad;
        bool flaggedSpecial;
        // 0 none, 1 the road, 2 the special road.
        int race;
        // Numbered as race is. With both flagged in the town the race starts on the special road,
        // 2, but the anchor is the road, 1. With the special road alone flagged, the town has no
        // anchor, 0.
        int anchor;
    };
    const Case cases[] = {
        {"town, both flagged", TycoonObjectManager::MapKind::kTown, true, true, 2, 1},
        {"town, its road only", TycoonObjectManager::MapKind::kTown, true, false, 1, 1},
        {"town, its special road only", TycoonObjectManager::MapKind::kTown, false, true, 2, 0},
        {"town, none", TycoonObjectManager::MapKind::kTown, false, false, 0, 0},
        {"track map, its piece flagged", TycoonObjectManager::MapKind::kTrack, false, true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Objects()->ClearObjects();
        Objects()->SetMapKind(c.kind);
        // Flag 1 is set either way, so the rows differ in the start flag alone.
        TycoonObject* road = Create("RD_TOWN_ST", vector3df(), c.flaggedRoad ? TycoonObject::kFlagStart | 1 : 1);
        TycoonObject* special =
            Create("SRD_STRAIGHT", vector3df(23.0f, 0.0f, 18.5f), c.flaggedSpecial ? TycoonObject::kFlagStart | 1 : 1);
        // The numbers in the rows index this array, and 0 stands for no object.
        const TycoonObject* objects[] = {nullptr, road, special};
        EXPECT_EQ(Objects()->getFirstFlaggedObject(), objects[c.race]);
        EXPECT_EQ(Objects()->getAnchorObject(), objects[c.anchor]);
    }
}

TEST_F(TownObjectsTest, DeletingByIdAnswersWhetherAnObjectHadIt)
{
    TycoonObject* building = Create("BDG_A");
    TycoonObject* piece = Create("SRD_STRAIGHT");
    // Copied now, because the piece is deleted before its id is tried again.
    const int32_t pieceId = piece->GetId();
    EXPECT_NE(building->GetId(), pieceId);
    EXPECT_EQ(Objects()->m_LastCreatedObject, piece);
    // An id nobody has: nothing changes, the last created object stays.
    EXPECT_FALSE(Objects()->deleteObjectById(pieceId + 1000));
    EXPECT_EQ(Objects()->m_LastCreatedObject, piece);
    EXPECT_EQ(Objects()->getNumObjects(), 2);
    // The building is not the last created object: that one stays.
    EXPECT_TRUE(Objects()->deleteObjectById(building->GetId()));
    EXPECT_EQ(Objects()->m_LastCreatedObject, piece);
    EXPECT_EQ(Objects()->getNumObjects(), 1);
    // The last created object goes, and the pointer with it.
    Objects()->deleteObject(piece);
    // The pointer has to be cleared with the object, or a later reader would follow it into freed
    // memory.
    EXPECT_EQ(Objects()->m_LastCreatedObject, nullptr);
    EXPECT_EQ(Objects()->getNumObjects(), 0);
    EXPECT_FALSE(Objects()->deleteObjectById(pieceId));
    // Deleting null is allowed and must do nothing.
    Objects()->deleteObject(nullptr);
}

TEST_F(TownObjectsTest, ReplacingKeepsPlaceTurnGroupAndFlags)
{
    const struct {
        const char* from;
        const char* to;
        bool piece;
    } cases[] = {{"BDG_A", "BDG_LARGE", false}, {"SRD_STRAIGHT", "SRD_CURVE", true}, {"DECO_A", "SLOT_US_1X1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        Objects()->ClearObjects();
        // A bystander of a template not replaced, so the unchanged count covers more than the one
        // object being exchanged.
        Create("BDG_B");
        TycoonObject* old = Create(c.from, vector3df(3.0f, 0.0f, 4.5f), 0);
        old->Rotate();
        old->Rotate();
        old->SetGroupId(7);
        // Set after creation and turning, with bits 1, 4 and 16. No constructor here yields this
        // combination, so finding it on the new object proves that it was copied.
        old->SetFlags(0x15);
        old->SetLevel(4);
        // The id is taken first because the old object is destroyed by a successful replacement
        // and must not be read afterwards.
        const int32_t oldId = old->GetId();
        const int32_t count = Objects()->getNumObjects();
        TycoonObject* fresh = Objects()->replaceObject(old, c.to);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->GetTemplateName(), c.to);
        EXPECT_NE(fresh->GetId(), oldId);
        EXPECT_EQ(fresh->GetPosition(), vector3df(3.0f, 0.0f, 4.5f));
        EXPECT_EQ(fresh->GetRotation(), 2);
        EXPECT_EQ(fresh->GetGroupId(), 7);
        EXPECT_EQ(fresh->GetFlags(), 0x15u);
        EXPECT_EQ(fresh->GetLevel(), 0) << "a new template starts at its first level";
        EXPECT_EQ(fresh->AsTrackItem() != nullptr, c.piece);
        // One object goes and one comes, so the number stays the same.
        EXPECT_EQ(Objects()->getNumObjects(), count);
        EXPECT_FALSE(Objects()->deleteObjectById(oldId)) << "the old object is gone";
        EXPECT_EQ(Objects()->getLastCreatedObject(), fresh);
    }
    // With no object to replace, nothing is made, even though the template exists.
    EXPECT_EQ(Objects()->ReplaceObject(nullptr, "BDG_A"), nullptr);
}

// A template that makes no object leaves the old one in place, whole.
TEST_F(TownObjectsTest, ReplacingWithAnUnknownTemplateKeepsTheObject)
{
    TycoonObject* old = Create("BDG_A", vector3df(3.0f, 0.0f, 4.5f));
    const int32_t oldId = old->GetId();
    const int32_t count = Objects()->getNumObjects();
    // The new object has to be made before the old one is deleted. In the reverse order an unknown
    // name would cost the player the building, and the reads of the old object below would touch
    // freed memory.
    EXPECT_EQ(Objects()->replaceObject(old, "NO_SUCH_TEMPLATE"), nullptr);
    EXPECT_EQ(Objects()->getNumObjects(), count);
    EXPECT_EQ(old->GetId(), oldId);
    EXPECT_EQ(old->GetTemplateName(), "BDG_A");
    EXPECT_EQ(Objects()->getNumObjects("BDG_A"), 1);
}

TEST_F(TownObjectsTest, TurningAndMovingGoThroughTheObject)
{
    TycoonObject* building = Create("BDG_A", vector3df(1.0f, 0.0f, 1.0f));
    Objects()->rotateObject(building);
    EXPECT_EQ(building->GetRotation(), 1);
    // Both spellings turn by one step further.
    Objects()->RotateObject(building);
    EXPECT_EQ(building->GetRotation(), 2);
    // Sets an absolute rotation: from 2 it goes to 1, where a turn by one would give 3.
    Objects()->setObjectRotation(building, 1);
    EXPECT_EQ(building->GetRotation(), 1);
    // Negative values wrap as loaded ones do: -2 + 4 = 2.
    Objects()->setObjectRotation(building, -2);
    EXPECT_EQ(building->GetRotation(), 2);
    Objects()->moveObject(building, vector3df(5.0f, 0.0f, 6.0f));
    EXPECT_EQ(building->GetPosition(), vector3df(5.0f, 0.0f, 6.0f));
    // World units are cells times 300: x 5 gives 1500 and z 6 gives 1800.
    EXPECT_EQ(building->GetWorldPosition(), vector3df(1500.0f, 0.0f, 1800.0f));
    Objects()->MoveObject(building, vector3df(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(building->GetWorldPosition(), vector3df(150.0f, 0.0f, 0.0f));
}

TEST_F(TownObjectsTest, AFrameDeletesAtMostOneFinishedPickUp)
{
    TownPickUp* first = Objects()->newTownPickUp(vector3df(), "coin", 0.5f, 10, nullptr);
    // This second way of making one appends to the same list, so the index follows the order of
    // the calls.
    TownPickUp* second = Objects()->SpawnCoinPickUp(vector3df(), "coin", 1.0f, 20, nullptr);
    TownPickUp* third = Objects()->newTownPickUp(vector3df(), "coin", 1.5f, 30, nullptr);
    ASSERT_EQ(Objects()->getNumTownPickUps(), 3);
    EXPECT_EQ(Objects()->getTownPickUp(1), second);
    EXPECT_EQ(Objects()->getNumObjects(), 0) << "pick-ups are no map objects";
    first->SetState(TownPickUp::kStateFinished);
    third->SetState(TownPickUp::kStateFinished);
    // The first and the third are finished together, yet the first frame removes just the first.
    // The second frame removes the third, and the last frame finds nothing finished and leaves the
    // unfinished one alone.
    const std::vector<std::vector<TownPickUp*>> after = {{second, third}, {second}, {second}};
    for (const std::vector<TownPickUp*>& left : after) {
        Objects()->updateObjects(16);
        ASSERT_EQ(Objects()->getNumTownPickUps(), static_cast<int32_t>(left.size()));
        for (size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(Objects()->getTownPickUp(static_cast<int32_t>(i)), left[i]);
        }
    }
}

TEST_F(TownObjectsTest, AFrameEndsTheConstructionsThatAreDue)
{
    TycoonObject* building = Create("BDG_A");
    TycoonObject* piece = Create("SRD_STRAIGHT");
    // Without upgrade records an upgrade takes no time: it is due once the
    // clock reaches its start.
    building->SetUpgradeStart(sObjectsNow + 5);
    // A start equal to the present is already due, while the building's start lies five seconds
    // ahead.
    piece->SetUpgradeStart(sObjectsNow);
    EXPECT_EQ(building->GetUpgradeStart(), sObjectsNow + 5);
    Objects()->Update(0);
    EXPECT_TRUE(building->IsUpgrading()) << "started after now";
    EXPECT_FALSE(piece->IsUpgrading());
    // Ending the construction raises the level from 0 to 1 and clears the start.
    EXPECT_EQ(piece->GetLevel(), 1);
    // Brings the clock exactly to the building's start, the first moment at which it is due.
    sObjectsNow += 5;
    Objects()->updateObjects(0);
    EXPECT_EQ(building->GetUpgradeStart(), 0);
    EXPECT_EQ(building->GetLevel(), 1);
    // Setting a level ends a running construction.
    building->SetUpgradeStart(sObjectsNow + 100);
    // The level already is 1. Setting the same value still has to end the construction, so the
    // setter may not return early when nothing seems to change.
    building->SetLevel(1);
    EXPECT_EQ(building->GetUpgradeStart(), 0);
    EXPECT_EQ(building->GetLevel(), 1);
}

TEST_F(TownObjectsTest, OutlinesAndSlotsFollowTheBulkSwitches)
{
    TycoonObject* piece = Create("SRD_STRAIGHT");
    TycoonObject* road = Create("RD_TOWN_ST");
    TycoonObject* building = Create("BDG_A");
    // One call reaches both lists of the track map, the pieces and the decorations, and leaves the
    // town road as it was.
    Objects()->setAllObjectsOutline(true);
    EXPECT_TRUE(piece->IsOutlineShown());
    EXPECT_TRUE(building->IsOutlineShown());
    EXPECT_FALSE(road->IsOutlineShown()) << "town roads keep their outline";
    Objects()->setAllObjectsOutline(false);
    EXPECT_FALSE(piece->IsOutlineShown());
    EXPECT_FALSE(building->IsOutlineShown());
}

// Objects that count their deletions, one class per list.
int sDeleted = 0;

// Derives from the base class directly, so it is neither a track piece nor a town road and gets
// filed among the decorations of the current map.
class CountedObject : public TycoonObject {
public:
    CountedObject() : TycoonObject("BDG_A", vector3df(), 0) {}
    // The lists own their objects through base pointers, so this runs only because the base
    // destructor is virtual.
    ~CountedObject() override { ++sDeleted; }
};

// A real track piece, which the manager files by map kind: special road in the town, piece on a
// track map.
class CountedPiece : public TrackItem {
public:
    CountedPiece() : TrackItem(vector3df(), "SRD_STRAIGHT", nullptr, 0) {}
    ~CountedPiece() override { ++sDeleted; }
};

// Also a track piece by inheritance, but filed with the town's roads whichever map is current.
class CountedRoad : public TownTrackItem {
public:
    CountedRoad() : TownTrackItem(vector3df(), "RD_TOWN_ST", nullptr, 0) {}
    ~CountedRoad() override { ++sDeleted; }
};

class CountedPickUp : public TownPickUp {
public:
    CountedPickUp() : TownPickUp(vector3df(), "coin", 0.0f, 1, nullptr) {}
    ~CountedPickUp() override { ++sDeleted; }
};

// Made without a scene manager, so it brings no vehicle or building model into the count.
class CountedChallenger : public ChallengeCar {
public:
    CountedChallenger() : ChallengeCar(vector3df(), "gp_car", nullptr) {}
    ~CountedChallenger() override { ++sDeleted; }
};

TEST_F(TownObjectsTest, ClearingAMapsListsDeletesEachOfItsObjectsOnce)
{
    DataManager* data = Data();
    // AddObject files by class and current map kind, but pick-ups, challengers and paths are
    // pushed into their lists directly. Called once for each kind, it therefore leaves two of what
    // the kind separates and four of the rest.
    const auto fill = [data](TycoonObjectManager::MapKind kind) {
        TycoonObjectManager::GetInstance()->SetMapKind(kind);
        for (int i = 0; i < 2; ++i) {
            TycoonObjectManager::GetInstance()->AddObject(std::make_unique<CountedObject>());
            TycoonObjectManager::GetInstance()->AddObject(std::make_unique<CountedPiece>());
            TycoonObjectManager::GetInstance()->AddObject(std::make_unique<CountedRoad>());
            data->town_pickups.push_back(std::make_unique<CountedPickUp>());
            data->challengers.push_back(std::make_unique<CountedChallenger>());
            data->lane_paths.push_back(std::make_unique<LanePath>());
            data->side_paths.push_back(std::make_unique<LanePath>());
        }
    };
    fill(TycoonObjectManager::MapKind::kTown);
    fill(TycoonObjectManager::MapKind::kTrack);
    ASSERT_EQ(data->town_decorations.size(), 2u);
    ASSERT_EQ(data->track_decorations.size(), 2u);
    // Two from each call: roads belong to the town even when added while a track map is current.
    ASSERT_EQ(data->townTracks.size(), 4u);
    // Track pieces filed in the town are its special roads.
    ASSERT_EQ(data->town_specials.size(), 2u);
    ASSERT_EQ(data->tracks.size(), 2u);

    // Zeroed before each clearing, so that each sum below belongs to one call.
    sDeleted = 0;
    data->ClearTownObjects();
    // Twelve in all. A higher number would mean that objects of the track map went too, a lower
    // one that a list was only emptied or forgotten.
    EXPECT_EQ(sDeleted, 2 + 2 + 4 + 4) << "decorations, special roads, roads and pick-ups of the town";
    EXPECT_TRUE(data->town_decorations.empty());
    EXPECT_TRUE(data->town_specials.empty());
    EXPECT_TRUE(data->townTracks.empty());
    EXPECT_TRUE(data->town_pickups.empty());
    EXPECT_EQ(data->tracks.size(), 2u);

    sDeleted = 0;
    data->ClearTrackObjects();
    // Eight in all. The paths are cleared as well but do not count themselves, so their lists are
    // checked for emptiness below.
    EXPECT_EQ(sDeleted, 2 + 2 + 4) << "pieces, decorations and challengers of the track";
    EXPECT_TRUE(data->tracks.empty());
    EXPECT_TRUE(data->track_decorations.empty());
    EXPECT_TRUE(data->challengers.empty());
    EXPECT_TRUE(data->lane_paths.empty());
    EXPECT_TRUE(data->side_paths.empty());

    // Again on empty lists: nothing more goes.
    sDeleted = 0;
    // Clearing has to leave the lists empty and usable, since it may run again before anything new
    // is filed.
    data->ClearTownObjects();
    data->ClearTrackObjects();
    EXPECT_EQ(sDeleted, 0);
}

TEST_F(TownObjectsTest, ResetForLoadingForgetsDarknessAndTheLastObject)
{
    Create("BDG_A");
    // Any value other than 1 would do, to show that the reset writes the field.
    Objects()->m_Darkness = 0.25f;
    Objects()->resetForLoading();
    EXPECT_EQ(Objects()->m_Darkness, 1.0f);
    EXPECT_EQ(Objects()->getLastCreatedObject(), nullptr);
    // The reset drops the pointer to the building but not the building itself; deleting objects is
    // left to the clearing calls.
    EXPECT_EQ(Objects()->getNumObjects(), 1);
}

// The data manager clears a map's lists itself: the manager forgets the
// last object it made, and the race's chains through a deleted piece.
TEST_F(TownObjectsTest, ClearingTheListsForgetsTheLastObjectAndTheChains)
{
    TycoonObject* piece = Create("SRD_STRAIGHT");
    ASSERT_NE(piece, nullptr);
    DataManager::TrackElement element;
    // The chain keeps a bare pointer to the piece and does not own it, so it must not outlive the
    // piece.
    element.item = piece->AsTrackItem();
    Objects()->SetTrackChains({{element}});
    // Now the last created object is a decoration of the track map, which the clearing destroys
    // together with the piece.
    Create("BDG_A");
    ASSERT_NE(Objects()->getLastCreatedObject(), nullptr);
    // Goes past the manager's own delete calls, so the manager has to learn of it in another way
    // to drop its pointers.
    Data()->ClearTrackObjects();
    EXPECT_EQ(Objects()->getLastCreatedObject(), nullptr);
    std::vector<DataManager::TrackList> chains;
    // The chain given above went with its piece, so asking for the chains of a new piece finds
    // none.
    Objects()->CollectTrackChains(Create("SRD_CURVE"), chains);
    EXPECT_TRUE(chains.empty());
    EXPECT_FALSE(Objects()->deleteObjectById(-5));
}

}  // namespace townobjectstest
