/*
 * Runs an external track writer to make binary track files, loads them through TrackFile::Load
 * into the object manager, and checks the lists that CollectTrackChains reads back from there. The
 * files are written once for the suite, and the tests work on a singleton manager, so object
 * counts depend on what the same test loaded before. The world-space helpers replay the order in
 * which lane points are driven, which lets tests compare where lists start and end and how many
 * waypoints they yield. The later tests damage a one-straight file in memory and check that a
 * refused load leaves the earlier lists in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Core/TrackFileFormat.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "TownDataFixture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace TrackFileTests {

using tessel::core::vector3df;

// Runs the track writer; a failing run fails the test and shows what it said.
std::string RunMktrack(const std::string& arguments)
{
    // The single quotes keep a program path with spaces as one shell word, and 2>&1 adds the error
    // stream to the output, so a failed run's message reaches the test log.
    const zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' " + arguments + " 2>&1");
    // A fatal ASSERT is not allowed in a function that returns a value, so the caller goes on
    // after a failed run.
    EXPECT_EQ(outcome.exitCode, 0) << arguments << "\n" << outcome.output;
    return outcome.output;
}

// Where the race path puts an element: 300 world units a tile, each grid
// coordinate taken down to a multiple of 0.5.
vector3df WorldPosition(const DataManager::TrackElement& element)
{
    // trunc cuts toward zero: 1.3 gives trunc(2.6) / 2 = 1 and so 300, while -0.7 gives
    // trunc(-1.4) / 2 = -0.5 and so -150.
    auto world = [](float c) { return 300.0f * std::trunc(2.0f * c) / 2.0f; };
    return {world(element.gridPosition.X), world(element.gridPosition.Y), world(element.gridPosition.Z)};
}

// Lane points are in tiles relative to their element, so the turn comes first, then the scale to
// world units, then the element's position. A point (0, 0, -0.25) on an unturned element at the
// origin lands at (0, 0, -75).
vector3df Centre(const DataManager::TrackElement& element, const PiecePathPoint& point)
{
    return WorldPosition(element) + element.orientation.rotateVect(point.position) * 300.0f;
}

// The lane centres in the order the race path walks a list: every element
// (backwards when it is not along the list), then the first once more.
std::vector<vector3df> WalkedCentres(const DataManager::TrackList& list)
{
    std::vector<vector3df> centres;
    // The list must not be empty, since the index is taken modulo its size. Twelve elements of two
    // points each give 13 * 2 = 26 centres.
    for (size_t i = 0; i <= list.size(); ++i) {
        const DataManager::TrackElement& element = list[i % list.size()];
        const size_t n = element.lanePoints.size();
        for (size_t k = 0; k < n; ++k) {
            // A two-point element driven backwards gives point 1 and then point 0, which keeps
            // neighbouring centres in driving order.
            centres.push_back(Centre(element, element.lanePoints[element.alongPath ? k : n - 1 - k]));
        }
    }
    return centres;
}

// The waypoints the race path samples: trunc(chord * 16 / 300) per chord, at
// least one, and one that ends the path.
int32_t SampledWaypoints(const DataManager::TrackList& list)
{
    const std::vector<vector3df> centres = WalkedCentres(list);
    int32_t count = 1;
    for (size_t i = 0; i + 1 < centres.size(); ++i) {
        // A chord of 150 units gives 150 * 16 / 300 = 8 waypoints, and one of 50 gives 2 because
        // the cast drops the fraction of 2.67. A chord of 10 would give 0 and is raised to 1.
        count += std::max(1, static_cast<int32_t>(centres[i].getDistanceFrom(centres[i + 1]) * 16.0f / 300.0f));
    }
    return count;
}

// When the first element is driven backwards, this is its last lane point, not its first.
vector3df StartPoint(const DataManager::TrackList& list)
{
    return WalkedCentres(list).front();
}

// The walk comes back to the first element, so this is that element's far lane point and not the
// end of the last element. A closed list therefore ends beyond its own start point.
vector3df EndPoint(const DataManager::TrackList& list)
{
    return WalkedCentres(list).back();
}

const char* const kNamedFixtures[] = {"rectangle.trk",    "hairpin_pos.trk", "hairpin_neg.trk",
                                      "four_corners.trk", "link_merge.trk",  "branch.trk",
                                      "slopes.trk",       "stunt.trk",       "straight_into_corners.trk"};

// Joins the steps from a file's bytes to a load and on to the lists found in the manager. Several
// tests compare total object counts, so the manager must hold no pieces when such a test begins.
class TrackFileTest : public TownDataTest {
protected:
    // Once for the suite is enough because the tests only read these files; any damage is done to
    // copies in memory.
    static void SetUpTestSuite()
    {
        sFixtures = new zktest::TempFolder("track-file");
        RunMktrack("fixtures '" + sFixtures->Path() + "'");
        // The offsets in namespace single describe the file built from this one-piece layout, so a
        // change here moves them.
        sFixtures->Write("single.layout", "TRK_STRAIGHT 0 0 0 0\n");
        RunMktrack("build --layout '" + (*sFixtures / "single.layout") + "' -o '" + (*sFixtures / "single.trk") + "'");
    }
    static void TearDownTestSuite()
    {
        delete sFixtures;
        sFixtures = nullptr;
    }

    static std::string Fixture(const std::string& name)
    {
        const std::string bytes = sFixtures->Read(name);
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    }
    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    static bool Load(const std::string& bytes, std::string& error)
    {
        // The length goes along with the pointer because the data is binary and may hold zero
        // bytes. Reading it as uint8_t also turns a byte stored as char -56 back into 200.
        return TrackFile::Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *Objects(), error);
    }
    // Loads a fixture that must load, and answers the lists the manager holds.
    static std::vector<DataManager::TrackList> LoadFixture(const std::string& name)
    {
        // The text starts out non-empty so that the comparison with "" shows a successful load
        // clearing an old message.
        std::string error = "not cleared";
        EXPECT_TRUE(Load(Fixture(name), error)) << name << ": " << error;
        EXPECT_EQ(error, "");
        return Chains();
    }
    static std::vector<DataManager::TrackList> Chains()
    {
        std::vector<DataManager::TrackList> lists;
        // The walk begins at the manager's first flagged object, which the rectangle test finds to
        // be the start piece. The lists thus show what was really placed, not merely what the
        // loader answered.
        Objects()->CollectTrackChains(Objects()->getFirstFlaggedObject(), lists);
        return lists;
    }

    static zktest::TempFolder* sFixtures;
};

zktest::TempFolder* TrackFileTest::sFixtures = nullptr;

TEST_F(TrackFileTest, LoadsTheRectangleAsOneClosedList)
{
    const std::vector<DataManager::TrackList> lists = LoadFixture("rectangle.trk");
    ASSERT_EQ(lists.size(), 1u);
    const DataManager::TrackList& list = lists[0];
    // Twelve is the 1 start piece, 7 straights and 4 corners counted next. ASSERT stops the test
    // on another size, since the loop below indexes a table of twelve exits.
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(Objects()->getNumObjects("TRK_START"), 1);
    EXPECT_EQ(Objects()->getNumObjects("TRK_STRAIGHT"), 7);
    EXPECT_EQ(Objects()->getNumObjects("TRK_CORNER_POS"), 4);

    ASSERT_NE(list[0].item, nullptr);
    EXPECT_EQ(list[0].item->GetTemplateName(), "TRK_START");
    EXPECT_TRUE(list[0].item->IsStartFinishPiece());
    EXPECT_EQ(list[0].item->GetFlags(), TycoonObject::kFlagStart | TycoonObject::kFlagLoaded);
    EXPECT_EQ(Objects()->getFirstFlaggedObject(), list[0].item);

    // The straight after the first corner is placed facing back, driven
    // reversed.
    const int32_t exits[] = {3, 3, 3, 2, 2, 1, 1, 1, 1, 0, 0, 3};
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(list[i].item, nullptr);
        // The direction flag of the element and the reversed state of its item have to agree, and
        // both single out index 4.
        EXPECT_EQ(list[i].alongPath, i != 4);
        EXPECT_EQ(list[i].item->IsReversed(), i == 4);
        EXPECT_FALSE(list[i].item->IsStartFinishPiece() && i != 0);
        EXPECT_EQ(list[i].exitDirection, exits[i]);
        EXPECT_TRUE(list[i].item->GetSuccessClip().empty());
        // The cell each element leaves toward is the next element's.
        const vector3df steps[] = {{-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}};
        // Exit 0 leads to -x, 1 to -z, 2 to +x and 3 to +z. The start at (0, 0, 0) leaves by 3 to
        // (0, 0, 1); the modulo makes the last corner at (0, 0, -1) lead back to the start, which
        // closes the lap.
        const vector3df next = list[(i + 1) % list.size()].gridPosition;
        EXPECT_EQ(list[i].gridPosition + steps[list[i].exitDirection], next);
    }

    const DataManager::TrackElement& start = list[0];
    ASSERT_EQ(start.lanePoints.size(), 2u);
    EXPECT_EQ(start.gridPosition, vector3df(0, 0, 0));
    EXPECT_EQ(start.orientation, tessel::core::quaternion(0, 0, 0, 1));
    // The two points lie half a tile, or 150 world units, apart, and the next straight's first
    // point follows after another half tile, so the spacing stays even across the joint.
    EXPECT_EQ(start.lanePoints[0].position, vector3df(0, 0, -0.25f));
    EXPECT_EQ(start.lanePoints[1].position, vector3df(0, 0, 0.25f));
    // A lane point's +z faces back along the lane: half a turn about up.
    EXPECT_EQ(start.lanePoints[0].rotation, tessel::core::quaternion(0, 1, 0, 0));
    EXPECT_EQ(start.lanePoints[0].kind, PiecePathPoint::kKindFirst);
    EXPECT_EQ(start.lanePoints[1].kind, PiecePathPoint::kKindLast);
    EXPECT_FLOAT_EQ(start.lanePoints[0].rightRoadWidth, 0.4f);
    EXPECT_FLOAT_EQ(start.lanePoints[0].leftRoadWidth, 0.4f);

    // A corner's lane points lie on its arc of half a tile, yawed along it.
    const DataManager::TrackElement& corner = list[3];
    ASSERT_EQ(corner.lanePoints.size(), 2u);
    for (const PiecePathPoint& point : corner.lanePoints) {
        // The arc's centre is the tile's corner at (0.5, 0, -0.5), so the lane enters at (0, 0,
        // -0.5) heading +z and leaves at (0.5, 0, 0) heading +x.
        EXPECT_NEAR(point.position.getDistanceFrom(vector3df(0.5f, 0, -0.5f)), 0.5f, 1e-6f);
    }
    // Both vectors face back along the lane, and the two minus signs cancel in the cross product.
    // For a turn from +z to +x it is (0, 0, 1) x (1, 0, 0) = (0, 1, 0), so a positive Y marks this
    // turning sense.
    const vector3df in = corner.lanePoints[0].rotation.rotateVect(vector3df(0, 0, 1));
    const vector3df out = corner.lanePoints[1].rotation.rotateVect(vector3df(0, 0, 1));
    EXPECT_GT(in.crossProduct(out).Y, 0.0f) << "a positive corner";
}

TEST_F(TrackFileTest, StuntElementsCarryTheirClips)
{
    const std::vector<DataManager::TrackList> lists = LoadFixture("stunt.trk");
    ASSERT_EQ(lists.size(), 1u);
    int32_t stunts = 0;
    for (const DataManager::TrackElement& element : lists[0]) {
        const TrackItem& item = *element.item;
        if (item.GetTemplateName() != "TRK_STUNT") {
            EXPECT_TRUE(item.GetSuccessClip().empty() && item.GetFailureReversedClip().empty());
            continue;
        }
        ++stunts;
        EXPECT_EQ(item.GetSuccessClip(), "TRK_STUNT_success");
        EXPECT_EQ(item.GetSuccessReversedClip(), "TRK_STUNT_success_reversed");
        EXPECT_EQ(item.GetFailureClip(), "TRK_STUNT_failure");
        EXPECT_EQ(item.GetFailureReversedClip(), "TRK_STUNT_failure_reversed");
        EXPECT_FALSE(item.IsReversed());
    }
    // Without this count the clip checks could pass unrun on a list that has no stunt piece.
    EXPECT_EQ(stunts, 1);
}

TEST_F(TrackFileTest, SlopesClimbAndFallHalfATile)
{
    const std::vector<DataManager::TrackList> lists = LoadFixture("slopes.trk");
    ASSERT_EQ(lists.size(), 1u);
    float highest = 0.0f;
    for (const DataManager::TrackElement& element : lists[0]) {
        highest = std::max(highest, element.gridPosition.Y);
        const std::string name = element.item->GetTemplateName();
        if (name == "TRK_SLOPE_UP" || name == "TRK_SLOPE_DOWN") {
            // The lane point's +z faces back down the lane.
            const vector3df back =
                element.orientation.rotateVect(element.lanePoints[0].rotation.rotateVect(vector3df(0, 0, 1)));
            // On a climb the way back points down, so its Y is negative; on a descent it points
            // up. One comparison covers both piece types.
            EXPECT_EQ(back.Y < 0.0f, name == "TRK_SLOPE_UP");
        }
    }
    EXPECT_EQ(highest, 0.5f);
    EXPECT_EQ(lists[0].back().gridPosition.Y, 0.0f);
}

// The smallest loop must stay within the race path's end stretch.
TEST_F(TrackFileTest, TheFourCornerLoopSamplesFiftyWaypoints)
{
    const std::vector<DataManager::TrackList> lists = LoadFixture("four_corners.trk");
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 4u);
    // The chords give 49 of these and the waypoint that ends the path is the fiftieth.
    EXPECT_EQ(SampledWaypoints(lists[0]), 50);
    EXPECT_LE(SampledWaypoints(lists[0]), RacePath::kEndWaypoints);
}

TEST_F(TrackFileTest, EveryFixtureLoadsWithoutCoincidingLanePoints)
{
    std::vector<std::string> names(std::begin(kNamedFixtures), std::end(kNamedFixtures));
    for (int i = 1; i <= 50; ++i) {
        // Numbers below 10 get a leading zero, as in random_07.trk and random_10.trk.
        names.push_back((i < 10 ? "random_0" : "random_") + std::to_string(i) + ".trk");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A load adds its items to those already there, so without this the pieces of all earlier
        // files would pile up.
        Objects()->ClearObjects();
        const std::vector<DataManager::TrackList> lists = LoadFixture(name);
        ASSERT_FALSE(lists.empty());
        for (const DataManager::TrackList& list : lists) {
            // WalkedCentres divides by the list's size, so an empty list has to stop the test
            // before that call.
            ASSERT_FALSE(list.empty());
            const std::vector<vector3df> centres = WalkedCentres(list);
            for (size_t i = 0; i + 1 < centres.size(); ++i) {
                // Above 50 units a chord yields at least trunc(2.67) = 2 waypoints, so the minimum
                // of one in SampledWaypoints does not come into play.
                EXPECT_GT(centres[i].getDistanceFrom(centres[i + 1]), 50.0f) << "chord " << i;
            }
            for (const DataManager::TrackElement& element : list) {
                EXPECT_EQ(element.lanePoints.front().kind, PiecePathPoint::kKindFirst);
                EXPECT_EQ(element.lanePoints.back().kind, PiecePathPoint::kKindLast);
            }
        }
    }
}

TEST_F(TrackFileTest, ALinkedListStartsWhereTheMainListsWalkEnds)
{
    const std::vector<DataManager::TrackList> lists = LoadFixture("link_merge.trk");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(RacePath::PointsMeet(EndPoint(lists[0]), StartPoint(lists[1])));
    // This is the start element's far point, 0.25 * 300 = 75. The linked list's first element sits
    // at z = 0.5, or 150 units, and its first lane point a quarter tile back comes to the same 75.
    EXPECT_EQ(EndPoint(lists[0]), vector3df(0, 0, 75));
    EXPECT_FALSE(RacePath::PointsMeet(EndPoint(lists[0]), StartPoint(lists[0])));
    EXPECT_FALSE(RacePath::PointsMeet(EndPoint(lists[1]), StartPoint(lists[0])));
    EXPECT_FALSE(RacePath::PointsMeet(EndPoint(lists[1]), StartPoint(lists[1])));
    EXPECT_EQ(lists[1][0].gridPosition, vector3df(0, 0, 0.5f));
}

TEST_F(TrackFileTest, ABranchStartsTwoListsWhereTheMainListsWalkEnds)
{
    const std::vector<DataManager::TrackList> lists = LoadFixture("branch.trk");
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_TRUE(RacePath::PointsMeet(EndPoint(lists[0]), StartPoint(lists[1])));
    EXPECT_TRUE(RacePath::PointsMeet(EndPoint(lists[0]), StartPoint(lists[2])));
    // Counting from 1 leaves out the main list, whose end does meet the other two starts.
    for (size_t from = 1; from < lists.size(); ++from) {
        for (size_t to = 0; to < lists.size(); ++to) {
            EXPECT_FALSE(RacePath::PointsMeet(EndPoint(lists[from]), StartPoint(lists[to]))) << from << " " << to;
        }
    }
    // Every element has an item of its own, the branches' first straights too.
    EXPECT_EQ(Objects()->getNumObjects("TRK_STRAIGHT"), 7 + 2 + 3);
    EXPECT_EQ(Objects()->getNumObjects("TRK_CORNER_NEG"), 1);
    // Both lists start at the same place, so comparing positions would not show that two separate
    // straights stand there.
    EXPECT_NE(lists[1][0].item, lists[2][0].item);
}

TEST_F(TrackFileTest, ALoadReplacesTheListsAndAddsItsItems)
{
    LoadFixture("four_corners.trk");
    const std::vector<DataManager::TrackList> lists = LoadFixture("rectangle.trk");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].size(), 12u);
    EXPECT_EQ(Objects()->getNumObjects("TRK_CORNER_POS"), 4 + 4);
    // After the rebuild the data manager's own lists must begin at the same item as the chain
    // collected above, not at a piece of the first track.
    Data()->BuildRacePaths();
    ASSERT_EQ(Data()->GetTrackLists().size(), 1u);
    EXPECT_EQ(Data()->GetTrackLists()[0][0].item, lists[0][0].item);
}

TEST_F(TrackFileTest, LoadsAFileByPathAndNamesAFileItCannotOpen)
{
    std::string error;
    EXPECT_TRUE(TrackFile::LoadFile(*sFixtures / "stunt.trk", *Objects(), error)) << error;
    EXPECT_EQ(Chains().size(), 1u);
    const std::string missing = *sFixtures / "missing.trk";
    EXPECT_FALSE(TrackFile::LoadFile(missing, *Objects(), error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // The stunt track is still there, so the failed open has not disturbed the lists.
    EXPECT_EQ(Chains().size(), 1u);
    // A folder is no track file either.
    EXPECT_FALSE(TrackFile::LoadFile(sFixtures->Path(), *Objects(), error));
    EXPECT_FALSE(error.empty());
}

// Byte offsets in single.trk: one list of one straight ("TRK_STRAIGHT", 12
// bytes) with two lane points and no clip names.
namespace single {
namespace format = TrackFileFormat;
// The version sits at byte 4 and this 16-bit count at 6, so the first list's element count follows
// at byte 8.
constexpr size_t kListCount = 6;
constexpr size_t kElementCount = format::kHeaderSize;
constexpr size_t kNameLength = kElementCount + 2;
constexpr size_t kName = kNameLength + 1;
constexpr size_t kFlags = kName + 12;
constexpr size_t kAlong = kFlags + 4;
// Four length bytes, one for each clip name; as all four names are empty, the orientation follows
// directly.
constexpr size_t kClips = kAlong + 2;
// Four floats with the real part last, at +12. Clearing that one part of an unturned piece leaves
// a quaternion of length zero.
constexpr size_t kOrientation = kClips + 4;
constexpr size_t kGrid = kOrientation + 16;
constexpr size_t kExit = kGrid + 12;
constexpr size_t kLaneCount = kExit + 1;
constexpr size_t kLane = kLaneCount + 1;
constexpr size_t kLanePosition = kLane;
constexpr size_t kLaneRotation = kLane + 12;
constexpr size_t kLaneWidth = kLane + 28;
constexpr size_t kLaneMarker = kLane + 36;
constexpr size_t kSize = kLane + 2 * format::kLanePointSize;
}  // namespace single

// memcpy can write at an offset that is not aligned for a float; the four bytes from at onward
// must lie inside the string.
void PutFloat(std::string& bytes, size_t at, float value)
{
    std::memcpy(&bytes[at], &value, sizeof value);
}

// The low byte goes first whatever the host's byte order: 2 is stored as 02 00.
void PutU16(std::string& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

TEST_F(TrackFileTest, RefusesCorruptFilesWithAMessageAndChangesNothing)
{
    const std::vector<DataManager::TrackList> before = LoadFixture("rectangle.trk");
    const std::string good = Fixture("single.trk");
    // A change in the file's layout stops the test here, before the offsets could spoil the wrong
    // fields.
    ASSERT_EQ(good.size(), single::kSize);
    ASSERT_EQ(good.substr(single::kName, 12), "TRK_STRAIGHT");

    // Comparing item pointers shows that the very same pieces are still in the list, and the
    // straight count reveals items added by a load that failed halfway. An ASSERT in here leaves
    // just the lambda, not the test.
    auto unchanged = [&](const std::string& what) {
        const std::vector<DataManager::TrackList> now = Chains();
        ASSERT_EQ(now.size(), before.size()) << what;
        ASSERT_EQ(now[0].size(), before[0].size()) << what;
        for (size_t i = 0; i < now[0].size(); ++i) {
            EXPECT_EQ(now[0][i].item, before[0][i].item) << what;
        }
        EXPECT_EQ(Objects()->getNumObjects("TRK_STRAIGHT"), 7) << what;
    };

    // Cut short anywhere.
    for (size_t length = 0; length < good.size(); ++length) {
        std::string error;
        EXPECT_FALSE(Load(good.substr(0, length), error)) << length;
        // rfind from position 0 can match at the very start or not at all, so a result of 0 means
        // that the message has this prefix.
        EXPECT_EQ(error.rfind("track file: ", 0), 0u) << length << ": " << error;
        unchanged("cut at " + std::to_string(length));
    }
    std::string error;
    EXPECT_FALSE(TrackFile::Load(nullptr, 0, *Objects(), error));
    EXPECT_NE(error.find("header"), std::string::npos) << error;

    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
        const char* message;  // found in the error
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // A case spoils one field and names a part of the message that must follow. The NaN case also
    // pins the reported offset: kGrid is 8 + 2 + 1 + 12 + 4 + 2 + 4 + 16 = 49.
    const Case cases[] = {
        {"bad magic", [](std::string& b) { b[0] = 'X'; }, "not a track file"},
        {"newer version", [](std::string& b) { PutU16(b, 4, 2); }, "version 2"},
        {"no lists", [](std::string& b) { PutU16(b, single::kListCount, 0); }, "0 lists"},
        {"huge list count", [](std::string& b) { PutU16(b, single::kListCount, 0xFFFF); }, "65535 lists"},
        {"a list count the bytes cannot hold", [](std::string& b) { PutU16(b, single::kListCount, 2); }, "cannot fit"},
        {"an empty list", [](std::string& b) { PutU16(b, single::kElementCount, 0); }, "list 0: empty"},
        {"huge element count", [](std::string& b) { PutU16(b, single::kElementCount, 0xFFFF); }, "at most 4096"},
        {"an element count the bytes cannot hold", [](std::string& b) { PutU16(b, single::kElementCount, 2); },
         "list 0: 2 elements cannot fit"},
        {"a long name", [](std::string& b) { b[single::kNameLength] = static_cast<char>(200); }, "at most 63"},
        {"an empty name", [](std::string& b) { b[single::kNameLength] = 0; }, "template name is empty"},
        {"a control byte in the name", [](std::string& b) { b[single::kName + 3] = '\n'; }, "control byte"},
        {"an along flag of 2", [](std::string& b) { b[single::kAlong] = 2; }, "along flag: 2"},
        {"a reversed flag of 9", [](std::string& b) { b[single::kAlong + 1] = 9; }, "reversed flag: 9"},
        {"a clip name past the end", [](std::string& b) { b[single::kClips + 3] = 60; }, "clip name"},
        {"a zero orientation", [](std::string& b) { PutFloat(b, single::kOrientation + 12, 0.0f); },
         "orientation: not of unit length"},
        {"a NaN grid coordinate", [nan](std::string& b) { PutFloat(b, single::kGrid, nan); },
         "grid position: NaN at byte 49"},
        {"an infinite grid coordinate", [infinity](std::string& b) { PutFloat(b, single::kGrid + 8, -infinity); },
         "grid position: an infinite value"},
        {"a far grid coordinate", [](std::string& b) { PutFloat(b, single::kGrid + 4, 1e9f); },
         "grid position: 1000000000"},
        {"exit direction 4", [](std::string& b) { b[single::kExit] = 4; }, "exit direction 4"},
        {"no lane points", [](std::string& b) { b[single::kLaneCount] = 0; }, "0 lane points"},
        {"200 lane points", [](std::string& b) { b[single::kLaneCount] = static_cast<char>(200); }, "200 lane points"},
        {"more lane points than bytes", [](std::string& b) { b[single::kLaneCount] = 3; }, "3 lane points cannot fit"},
        {"a NaN lane position", [nan](std::string& b) { PutFloat(b, single::kLanePosition + 4, nan); },
         "lane point 0, position: NaN"},
        {"an infinite lane rotation", [infinity](std::string& b) { PutFloat(b, single::kLaneRotation, infinity); },
         "lane point 0, rotation: an infinite value"},
        {"a negative half-width", [](std::string& b) { PutFloat(b, single::kLaneWidth, -0.4f); },
         "negative half-width"},
        {"a NaN half-width",
         [nan](std::string& b) { PutFloat(b, single::kLaneWidth + 4 + single::format::kLanePointSize, nan); },
         "lane point 1, second half-width: NaN"},
        {"marker 3", [](std::string& b) { b[single::kLaneMarker] = 3; }, "lane point 0: marker 3"},
        {"a byte after the last list", [](std::string& b) { b.push_back('\0'); }, "1 bytes follow the last list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the damage from adding up, so the message belongs to
        // this case's field.
        std::string bytes = good;
        c.spoil(bytes);
        error.clear();
        EXPECT_FALSE(Load(bytes, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        unchanged(c.what);
    }
    // The file itself loads.
    EXPECT_TRUE(Load(good, error)) << error;
    // The undamaged bytes load and replace the rectangle, so the refusals above came from the
    // damage and not from the file or the manager's state.
    ASSERT_EQ(Chains().size(), 1u);
    EXPECT_EQ(Chains()[0].size(), 1u);
}

}  // namespace TrackFileTests
