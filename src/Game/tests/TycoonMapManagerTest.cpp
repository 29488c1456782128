// The current map: which file a map loads from, how many steps it takes,
// the town kept hidden while a track map is shown, and the map saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/DiskUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "ModelSceneFixture.h"
#include "TownRecords.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "tessel/scene/ISceneNode.h"
#include "zktest/AssertRecorder.h"
#include "zktest/RunProgram.h"

namespace tycoonmapmanagertest {

using tessel::scene::ISceneNode;

// A file count that is no file at all, and a file of zero bytes.
constexpr int kNoFile = -1;
constexpr int kEmptyFile = -2;

// The saves the map manager writes and empties.
const char* const kMapSaves[] = {"map_town.dat",    "map_track_1.dat", "map_track_2.dat",
                                 "map_track_3.dat", "map_track_4.dat", "map_track_5.dat"};

// The templates the records use, cycled: a building, a road piece of the
// map's kind and a decoration.
const char* const kTownTemplates[] = {"BDG_A", "RD_TOWN_STRAIGHT", "DECO_TREE"};
const char* const kTrackTemplates[] = {"BDG_A", "RD_STRAIGHT", "DECO_TREE"};

// One object record: the template name, placed by its index, turned,
// flagged as the start, at level 1 with a running upgrade, and a
// decoration's pick-up timer for "DECO_TREE".
std::string Record(const std::string& templateName, int index)
{
    townrecords::Record record(templateName);
    record.X(2.0f * static_cast<float>(index)).Z(4.0f).Rotation(index % 4).Level(1).ProductionTime(500000);
    record.variant = 0;
    record.flags = 2;
    record.constructionStart = -1;
    if (templateName == "DECO_TREE") {
        record.Extra(1);
    }
    return townrecords::Bytes(record);
}

// The profile part as the profile writes it.
std::string ProfilePart()
{
    sociallib::CDynamicMemoryStream stream;
    UserData::GetInstance()->WriteMapProfilePart(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
}

// A map file of `records` objects: the profile part, the object block
// (version 1, count, records) and the pick-up part.
std::string MapImage(int records, bool town)
{
    const char* const* templates = town ? kTownTemplates : kTrackTemplates;
    std::string image = ProfilePart();
    image += townrecords::Header(1, records);
    for (int i = 0; i < records; ++i) {
        image += Record(templates[i % 3], i);
    }
    townrecords::PutBytes(image, 0xFFFFFFFFu, 4);
    return image;
}

// The files the game reads, as "name@saves" or "name@data", and a look at
// the game at each read.
struct Reads {
    static void Add(const char* name, int location, void* user)
    {
        auto* reads = static_cast<Reads*>(user);
        const std::string entry = std::string(name) + (location == DiskUtils::kLocationSaves ? "@saves" : "@data");
        reads->names.push_back(entry);
        if (reads->onRead) {
            reads->onRead(entry);
        }
    }
    std::vector<std::string> names;
    std::function<void(const std::string&)> onRead;
};

// The scene over the null driver, the data and saves locations in the
// test's folder ("data", "home"), no map save at the start, and every file
// read seen.
class TycoonMapManagerTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        m_folder.MakeDir("data");
        m_folder.MakeDir("home");
        m_fs->SetDataDir((m_folder / "data").c_str());
        m_fs->SetHomeDir((m_folder / "home").c_str());
        // Made here: a new data manager finds no profile and empties the
        // map saves.
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_A,2\nRD_STRAIGHT,8\nRD_TOWN_STRAIGHT,0\nDECO_TREE,4\n");
        ClearMapFiles();
        DiskUtils::SetReadObserver(&Reads::Add, &m_reads);
    }
    void TearDown() override
    {
        DiskUtils::SetReadObserver(nullptr, nullptr);
        ModelSceneTest::TearDown();
    }

    static TycoonMapManager* Maps() { return TycoonMapManager::GetInstance(); }
    // The objects of every map list.
    static size_t ObjectCount()
    {
        const DataManager* data = Data();
        return data->townTracks.size() + data->town_specials.size() + data->town_decorations.size() +
               data->tracks.size() + data->track_decorations.size();
    }
    ISceneNode* SceneRoot() const { return m_sceneManager->getRootSceneNode().get(); }
    ISceneNode* Node(const std::string& name) const { return SceneRoot()->getSceneNodeFromName(name.c_str()).get(); }

    void ClearMapFiles() const
    {
        for (const char* folder : {"data", "home"}) {
            for (const auto& entry : std::filesystem::directory_iterator(m_folder / folder)) {
                if (entry.path().extension() == ".dat") {
                    std::filesystem::remove_all(entry.path());
                }
            }
        }
    }
    // `records` objects, or kNoFile / kEmptyFile, as the save of `map` and as
    // its starting layout.
    void WriteMap(const std::string& map, int saveRecords, int layoutRecords) const
    {
        const bool town = map.find("map_town") != std::string::npos;
        WriteFile("home/" + map + ".dat", saveRecords, town);
        WriteFile("data/first_" + map + ".dat", layoutRecords, town);
    }
    void WriteFile(const std::string& name, int records, bool town) const
    {
        if (records == kNoFile) {
            return;
        }
        m_folder.Write(name, records == kEmptyFile ? std::string() : MapImage(records, town));
    }
    // LoadMapStep calls until one answers true (at most 1000).
    static int Steps()
    {
        int steps = 1;
        while (!Maps()->LoadMapStep() && steps < 1000) {
            ++steps;
        }
        return steps;
    }
    // A new manager over an empty scene, no map objects and no map files.
    void Reset()
    {
        Data()->ClearTownObjects();
        Data()->ClearTrackObjects();
        TycoonMapManager::DestroyInstance();
        SceneRoot()->removeAll();
        ClearMapFiles();
        m_reads.names.clear();
    }

    Reads m_reads;
};

TEST_F(TycoonMapManagerTest, AMapLoadsFromItsSaveOrItsStartingLayoutAnObjectAStep)
{
    struct Case {
        const char* what;
        const char* map;
        int save;
        int layout;
        std::vector<std::string> reads;
        bool loading;  // a file was read
        int steps;     // N objects: N + 1
    };
    const Case cases[] = {
        {"a save", "map_town", 3, 2, {"map_town.dat@saves"}, true, 4},
        {"a zero-byte save", "map_town", kEmptyFile, 2, {"map_town.dat@saves", "first_map_town.dat@data"}, true, 3},
        {"no save", "map_track_2", kNoFile, 1, {"map_track_2.dat@saves", "first_map_track_2.dat@data"}, true, 2},
        {"neither file",
         "map_track_4",
         kNoFile,
         kNoFile,
         {"map_track_4.dat@saves", "first_map_track_4.dat@data"},
         false,
         1},
        {"a save without objects", "map_track_1", 0, 2, {"map_track_1.dat@saves"}, true, 1},
        {"the tutorial over a save of its own", "map_tutorial", 5, 2, {"first_map_tutorial.dat@data"}, true, 3},
        {"the tutorial's zero-byte layout", "map_tutorial", 5, kEmptyFile, {"first_map_tutorial.dat@data"}, false, 1},
    };
    zktest::AssertRecorder reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        WriteMap(c.map, c.save, c.layout);
        Maps()->LoadMapStart(c.map);
        EXPECT_EQ(m_reads.names, c.reads);
        EXPECT_EQ(Maps()->IsMapLoadPending(), c.loading);
        EXPECT_EQ(Steps(), c.steps);
        EXPECT_EQ(ObjectCount(), static_cast<size_t>(c.steps - 1));
        EXPECT_FALSE(Maps()->IsMapLoadPending());
        EXPECT_TRUE(Maps()->LoadMapStep());
        // Current, visible and the root of its objects, even when empty.
        EXPECT_EQ(Maps()->GetCurrentMapName(), c.map);
        ISceneNode* node = Node(c.map);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getParent(), SceneRoot());
        EXPECT_TRUE(node->isVisible());
        EXPECT_EQ(Maps()->GetMapRootNode(), node);
        EXPECT_EQ(m_reads.names.size(), c.reads.size());
    }
    EXPECT_EQ(reports.Count(), 0) << reports.Last();
}

TEST_F(TycoonMapManagerTest, StartingTheCurrentMapDoesNothingEvenWhileItLoads)
{
    WriteMap("map_town", 3, kNoFile);
    Maps()->LoadMapStart("map_town");
    EXPECT_FALSE(Maps()->LoadMapStep());
    ISceneNode* node = Node("map_town");
    m_reads.names.clear();
    Maps()->LoadMapStart("map_town");
    EXPECT_TRUE(m_reads.names.empty());
    EXPECT_TRUE(Maps()->IsMapLoadPending());
    EXPECT_EQ(Node("map_town"), node);
    // The load goes on where it was: 3 more steps of the 4.
    EXPECT_EQ(Steps(), 3);
    Maps()->LoadMapStart("map_town");
    EXPECT_TRUE(m_reads.names.empty());
    EXPECT_TRUE(Maps()->LoadMapStep());
}

// The town is hidden while track map 1 is shown and comes back from the
// scene without a file read; the track map is discarded when left.
TEST_F(TycoonMapManagerTest, TheTownComesBackFromTrackMapOneWithoutReadingAFile)
{
    zktest::AssertRecorder reports;
    WriteMap("map_town", 2, kNoFile);
    WriteMap("map_track_1", kNoFile, 1);
    Maps()->LoadMapStart("map_town");
    EXPECT_EQ(Steps(), 3);
    ISceneNode* town = Node("map_town");
    ASSERT_NE(town, nullptr);

    m_reads.names.clear();
    Maps()->LoadMapStart("map_track_1");
    EXPECT_EQ(m_reads.names, (std::vector<std::string>{"map_track_1.dat@saves", "first_map_track_1.dat@data"}));
    EXPECT_FALSE(town->isVisible());
    EXPECT_TRUE(Maps()->IsMapSceneCached("map_town"));
    EXPECT_TRUE(Maps()->IsTrackMapLoaded());
    EXPECT_EQ(Steps(), 2);

    m_reads.names.clear();
    Maps()->LoadMapStart("map_town");
    EXPECT_TRUE(m_reads.names.empty());
    EXPECT_FALSE(Maps()->IsMapLoadPending());
    EXPECT_TRUE(Maps()->LoadMapStep());
    EXPECT_EQ(Node("map_town"), town);
    EXPECT_TRUE(town->isVisible());
    EXPECT_EQ(Node("map_track_1"), nullptr);
    EXPECT_TRUE(Maps()->IsTownMapLoaded());
    EXPECT_EQ(Maps()->GetMapRootNode(), town);
    // The town's objects stayed; the track map's went with it.
    EXPECT_EQ(Data()->townTracks.size() + Data()->town_decorations.size(), 2u);
    EXPECT_TRUE(Data()->tracks.empty());
    EXPECT_TRUE(Data()->track_decorations.empty());
    EXPECT_EQ(reports.Count(), 0) << reports.Last();
}

TEST_F(TycoonMapManagerTest, TrackMapTwoIsUnloadedBeforeTrackMapThreeIsRead)
{
    WriteMap("map_track_2", 2, kNoFile);
    WriteMap("map_track_3", 1, kNoFile);
    Maps()->LoadMapStart("map_track_2");
    EXPECT_EQ(Steps(), 3);
    ASSERT_NE(Node("map_track_2"), nullptr);
    // Track-map objects the unload must delete: a track list, which goes
    // with them.
    Data()->GetTrackListsToFill().emplace_back();
    ASSERT_EQ(Data()->GetTrackLists().size(), 1u);
    ASSERT_EQ(Data()->tracks.size() + Data()->track_decorations.size(), 2u);

    bool sawRead = false;
    m_reads.onRead = [&](const std::string& entry) {
        if (entry != "map_track_3.dat@saves") {
            return;
        }
        sawRead = true;
        EXPECT_EQ(Node("map_track_2"), nullptr);
        EXPECT_TRUE(Data()->GetTrackLists().empty());
        EXPECT_TRUE(Data()->tracks.empty());
        EXPECT_TRUE(Data()->track_decorations.empty());
        EXPECT_TRUE(Maps()->GetCurrentMapName() == "map_track_3");
    };
    Maps()->LoadMapStart("map_track_3");
    m_reads.onRead = nullptr;
    EXPECT_TRUE(sawRead);
    EXPECT_EQ(Steps(), 2);
    EXPECT_NE(Node("map_track_3"), nullptr);
    EXPECT_FALSE(Maps()->IsMapSceneCached("map_track_2"));
}

TEST_F(TycoonMapManagerTest, TheMapIsSavedOutsideTheTutorialOnly)
{
    Maps()->LoadMapStart("map_track_1");
    struct Case {
        int32_t step;
        bool written;
    };
    const Case cases[] = {{30, false}, {1, false}, {58, false}, {0, true}, {59, true}, {61, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        RemoveSave("map_track_1.dat");
        TutorialManager::GetInstance()->SetStep(c.step);
        Maps()->SaveCurrentMap(false);
        EXPECT_EQ(m_folder.Has("home/map_track_1.dat"), c.written);
    }
    // The profile part, the empty map's object block and the pick-up part.
    std::string expected = ProfilePart();
    expected += townrecords::Header(1, 0);
    townrecords::PutBytes(expected, 0xFFFFFFFFu, 4);
    EXPECT_EQ(m_folder.Read("home/map_track_1.dat"), expected);
}

// The save goes to a temporary file renamed over the old one: a write that
// cannot complete keeps the old save.
TEST_F(TycoonMapManagerTest, AFailedSaveKeepsTheOldFile)
{
    Maps()->LoadMapStart("map_town");
    m_folder.Write("home/map_town.dat", "old");
    m_folder.MakeDir("home/map_town.dat.tmp");
    Maps()->SaveCurrentMap(true);
    EXPECT_EQ(m_folder.Read("home/map_town.dat"), "old");
    std::filesystem::remove_all(m_folder / "home/map_town.dat.tmp");
    Maps()->SaveCurrentMap(true);
    EXPECT_NE(m_folder.Read("home/map_town.dat"), "old");
    EXPECT_EQ(m_folder.Read("home/map_town.dat").substr(0, ProfilePart().size()), ProfilePart());
    EXPECT_FALSE(m_folder.Has("home/map_town.dat.tmp"));
}

TEST_F(TycoonMapManagerTest, DeletingTheMapFilesLeavesSixZeroByteSaves)
{
    m_folder.Write("home/map_town.dat", MapImage(2, true));
    m_folder.Write("home/map_track_3.dat", MapImage(1, false));
    Maps()->LoadMapStart("map_track_2");
    Maps()->DeleteMapFiles();
    for (const char* save : kMapSaves) {
        SCOPED_TRACE(save);
        EXPECT_TRUE(m_folder.Has(std::string("home/") + save));
        EXPECT_EQ(m_folder.Read(std::string("home/") + save), "");
    }
    EXPECT_FALSE(m_folder.Has("home/map_tutorial.dat"));
    // Nothing is unloaded; the map is no longer current.
    EXPECT_TRUE(Maps()->GetCurrentMapName().empty());
    EXPECT_NE(Node("map_track_2"), nullptr);
}

TEST_F(TycoonMapManagerTest, OnlyAHiddenMapNodeCountsAsCached)
{
    zktest::AssertRecorder reports;
    Maps()->LoadMapStart("map_town");
    struct Case {
        const char* what;
        const char* name;
        bool cached;
    };
    const Case visible[] = {{"a visible node", "map_town", false}, {"no node", "map_track_5", false}};
    for (const Case& c : visible) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Maps()->IsMapSceneCached(c.name), c.cached);
    }
    Maps()->SetMapSceneVisible("map_town", false);
    EXPECT_TRUE(Maps()->IsMapSceneCached("map_town"));
    // Names compare without regard to case in the scene.
    EXPECT_TRUE(Maps()->IsMapSceneCached("MAP_TOWN"));
    Maps()->SetCurrentMapVisible(true);
    EXPECT_FALSE(Maps()->IsMapSceneCached("map_town"));
    // Hiding or showing a map without a node changes nothing.
    Maps()->SetMapSceneVisible("map_track_5", false);
    EXPECT_EQ(Node("map_track_5"), nullptr);
    EXPECT_EQ(reports.Count(), 0);
    EXPECT_FALSE(Maps()->IsMapSceneCached(""));
    EXPECT_TRUE(reports.Saw("Error : !mapRootName.empty()"));
}

TEST_F(TycoonMapManagerTest, MapKindsGoByTheName)
{
    struct Case {
        const char* name;
        bool town;
        bool track;
        const char* background;
    };
    const Case cases[] = {
        {"map_town", true, false, "deco_bg_town.bdae"},
        {"first_map_town", true, false, "deco_bg_town.bdae"},
        {"map_track_3", false, true, "deco_bg_track.bdae"},
        {"map_tutorial", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Maps()->LoadMapStart(c.name);
        EXPECT_EQ(Maps()->IsTownMapLoaded(), c.town);
        EXPECT_EQ(Maps()->IsTrackMapLoaded(), c.track);
        EXPECT_EQ(Maps()->GetBackgroundModelName(), c.background);
    }
    Reset();
    EXPECT_FALSE(Maps()->IsTownMapLoaded());
    EXPECT_FALSE(Maps()->IsTrackMapLoaded());
    EXPECT_EQ(Maps()->GetBackgroundModelName(), "");
    EXPECT_EQ(TycoonMapManager::GetTrackMapName(1), "map_track_1");
    EXPECT_EQ(TycoonMapManager::GetTrackMapName(5), "map_track_5");
}

// A race on a track file has no map: its nodes go under a root of their
// own, which a map's root replaces while the map is current.
TEST_F(TycoonMapManagerTest, WithoutAMapTheRootIsMadeOnDemand)
{
    ISceneNode* own = Maps()->GetMapRootNode();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getName(), TycoonMapManager::kUnmappedRootName);
    EXPECT_EQ(own->getParent(), SceneRoot());
    EXPECT_EQ(Maps()->GetMapRootNode(), own);

    Maps()->LoadMapStart("map_track_1");
    ISceneNode* map = Maps()->GetMapRootNode();
    EXPECT_EQ(map, Node("map_track_1"));
    // The scene was emptied under a current map: its node is made again.
    SceneRoot()->removeAll();
    ISceneNode* again = Maps()->GetMapRootNode();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getName(), "map_track_1");
    EXPECT_EQ(again->getParent(), SceneRoot());

    Maps()->UnloadCurrentMap();
    EXPECT_EQ(Node("map_track_1"), nullptr);
    ISceneNode* after = Maps()->GetMapRootNode();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->getName(), TycoonMapManager::kUnmappedRootName);
    EXPECT_EQ(after->getParent(), SceneRoot());
}

TEST_F(TycoonMapManagerTest, CallsWithoutACurrentMapAreReported)
{
    zktest::AssertRecorder reports;
    Maps()->SaveCurrentMap(false);
    EXPECT_TRUE(reports.Saw("Error : false"));
    Maps()->HideAndCacheCurrentMap();
    EXPECT_TRUE(reports.Saw("Error : !m_CurrentMapName.empty()"));
    EXPECT_TRUE(reports.Saw("Error : m_MapRootSceneNode != NULL"));
    Maps()->UnloadCurrentMap();
    EXPECT_TRUE(reports.Saw("Error : IsTrackMapLoaded()"));
    for (const char* save : kMapSaves) {
        EXPECT_FALSE(m_folder.Has(std::string("home/") + save)) << save;
    }
}

}  // namespace tycoonmapmanagertest

namespace tycoonmapmanagertest {

// The starting layouts the content tool writes load through the map manager
// and save back to the same bytes: the tool's writer and the game's agree,
// and a load restores every field it wrote.
TEST_F(TycoonMapManagerTest, TheToolsStartingLayoutsSaveBackByteForByte)
{
    const zktest::CommandOutcome sample =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (m_folder / "sample") + "' 2>&1");
    ASSERT_EQ(sample.exitCode, 0) << sample.output;
    const std::string templates = m_folder.Read("sample/element_templates.data");
    ASSERT_TRUE(Data()->LoadList(DataManager::kElementTemplates, reinterpret_cast<const uint8_t*>(templates.data()),
                                 static_cast<int64_t>(templates.size())));
    TutorialManager::GetInstance()->SetStep(61);
    for (const std::string map :
         {"map_town", "map_tutorial", "map_track_1", "map_track_2", "map_track_3", "map_track_4", "map_track_5"}) {
        SCOPED_TRACE(map);
        Reset();
        const std::string layout = m_folder.Read("sample/first_" + map + ".dat");
        m_folder.Write("data/first_" + map + ".dat", layout);
        Maps()->LoadMapStart(map);
        const int steps = Steps();
        EXPECT_GT(steps, 1) << "the layout has objects";
        EXPECT_EQ(ObjectCount() + 1, static_cast<size_t>(steps));
        Maps()->SaveCurrentMap(false);
        const std::string saved = m_folder.Read("home/" + map + ".dat");
        EXPECT_EQ(saved.size(), layout.size());
        const auto differ = std::mismatch(saved.begin(), saved.end(), layout.begin(), layout.end());
        EXPECT_EQ(differ.first, saved.end()) << "first difference at byte " << (differ.first - saved.begin());
    }
}

// The tutorial town is left for the town: its objects go, its road pieces
// among them, and the town loads into empty lists.
TEST_F(TycoonMapManagerTest, TheTutorialTownGoesWhenTheTownLoads)
{
    // A town's records: a building, a road piece and a decoration.
    m_folder.Write("data/first_map_tutorial.dat", MapImage(3, true));
    WriteMap("map_town", 4, kNoFile);
    Maps()->LoadMapStart("map_tutorial");
    Steps();
    // Its road piece is filed with the town's roads, its others in the
    // track-map lists, and a save of it keeps all three.
    EXPECT_EQ(Data()->townTracks.size(), 1u);
    EXPECT_EQ(Data()->track_decorations.size(), 2u);
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 3);
    {
        const zktest::AssertRecorder asserts;
        Maps()->LoadMapStart("map_town");
        Steps();
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
    }
    EXPECT_EQ(Node("map_tutorial"), nullptr);
    EXPECT_TRUE(Data()->track_decorations.empty());
    EXPECT_EQ(Data()->townTracks.size(), 1u) << "the town's own road piece only";
    EXPECT_EQ(Data()->town_decorations.size(), 3u);
}

}  // namespace tycoonmapmanagertest

namespace tycoonmapmanagertest {

// A reset empties the map files and forgets the current town without
// unloading it: the next map load takes the old town away, so that the
// town loads afresh from its starting layout rather than beside its old
// objects, and the tutorial map shows no town under it.
TEST_F(TycoonMapManagerTest, TheTownAResetForgetsGoesWithTheNextLoad)
{
    WriteMap("map_town", 4, 2);
    m_folder.Write("data/first_map_tutorial.dat", MapImage(3, false));
    Maps()->LoadMapStart("map_town");
    Steps();
    ASSERT_EQ(Data()->town_decorations.size() + Data()->townTracks.size(), 4u);
    Maps()->DeleteMapFiles();
    ASSERT_NE(Node("map_town"), nullptr);
    {
        const zktest::AssertRecorder asserts;
        Maps()->LoadMapStart("map_tutorial");
        Steps();
        EXPECT_EQ(Node("map_town"), nullptr);
        EXPECT_EQ(Data()->town_decorations.size() + Data()->townTracks.size(), 0u);
        Maps()->LoadMapStart("map_town");
        Steps();
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
    }
    EXPECT_EQ(Data()->town_decorations.size() + Data()->townTracks.size(), 2u) << "the starting layout alone";
}

}  // namespace tycoonmapmanagertest
