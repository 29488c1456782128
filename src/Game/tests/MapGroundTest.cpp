// A map's ground: the grid model at the start piece, the track's scenery
// with its crowds, and the debug boxes over the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/AnimatedObject.h"
#include "Game/GameData/DataManager.h"
#include "Game/Town/TycoonMapGrid.h"
#include "Game/Town/TycoonObject.h"
#include "GameTestDevice.h"
#include "ModelSceneFixture.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zktest/AssertRecorder.h"
#include "zktest/RunProgram.h"

namespace mapgroundtest {

using tessel::core::vector3df;
using tessel::scene::ISceneNode;

// The driver's boxes, in drawing order.
class BoxRecordingDriver : public RecordingDriver {
public:
    void draw3DBox(const tessel::core::aabbox3df& box, tessel::video::SColor) override { boxes.push_back(box); }
    std::vector<tessel::core::aabbox3df> boxes;
};

// A scenery of two crowd places, one of each animated and still crowd, and
// a third whose crowd model is not there; the other three places are left
// out.
constexpr const char* kScenery = R"({
  "materials": [{"id": "dirt", "effect": "Unlit Non Textured"}],
  "nodes": [
    {"name": "scenery_slab", "boxes": [{"size": [4, 0.01, 4], "centre": [0, -0.03, 0], "material": "dirt"}]},
    {"name": "Main_track_crowd01-node", "position": [2, 0.5, 3]},
    {"name": "Main_track_crowd02-node1", "position": [1, 0, 0]},
    {"name": "Main_track_crowd03-node", "position": [-1, 0, 2], "rotation": [0, 90, 0]}
  ]
})";

constexpr const char* kGrid = R"({
  "materials": [{"id": "grid", "effect": "Unlit Non Textured"}],
  "nodes": [{"name": "grid_root", "children": [
    {"name": "grid_cells", "boxes": [{"size": [5, 0.01, 5], "centre": [0, -0.005, 0], "material": "grid"}]}]}]
})";

class MapGroundTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        BuildOwn("grid.json", kGrid, "grid.bdae");
        BuildOwn("scenery.json", kScenery, "scenery.bdae");
        // The game's crowds: the first animated, the third without clips;
        // the second is missing.
        Build("deco_us_crowd_ani.json", "deco_us_crowd_ani.bdae");
        Build("deco_us_crowd3_ani.json", "deco_us_crowd3_ani.bdae");
        Data()->GetCrowdList().clear();
    }

    // Writes the description `json` as `description` in the test's folder
    // and the model kit's model of it as `file`.
    void BuildOwn(const std::string& description, const std::string& json, const std::string& file) const
    {
        m_folder.Write(description, json);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + (m_folder / description) + "' '" +
                               (m_folder / file) + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }

    static void ExpectNear(const vector3df& actual, const vector3df& expected)
    {
        EXPECT_NEAR(actual.X, expected.X, 0.01f);
        EXPECT_NEAR(actual.Y, expected.Y, 0.01f);
        EXPECT_NEAR(actual.Z, expected.Z, 0.01f);
    }

    // The crowd standing at `world` under the ground node, or null.
    static ISceneNode* CrowdAt(const MapGround& ground, const vector3df& world)
    {
        // Walks of child lists hold the scene graph for reading.
        const tessel::scene::SSceneGraphReadLock lock;
        for (ISceneNode& child : ground.GetGroundNode()->getChildren()) {
            if (&child != ground.GetGridModelNode() && &child != ground.GetTrackSceneNode() &&
                child.getPosition().getDistanceFrom(world) < 0.01f) {
                return &child;
            }
        }
        return nullptr;
    }

    static size_t ChildCount(ISceneNode* node)
    {
        // Walks of child lists hold the scene graph for reading.
        const tessel::scene::SSceneGraphReadLock lock;
        size_t count = 0;
        for ([[maybe_unused]] ISceneNode& child : node->getChildren()) {
            ++count;
        }
        return count;
    }

    static bool LayerEverywhere(ISceneNode* node, int layer)
    {
        if (node->getRenderingLayer() != layer) {
            return false;
        }
        // Walks of child lists hold the scene graph for reading.
        const tessel::scene::SSceneGraphReadLock lock;
        for (ISceneNode& child : node->getChildren()) {
            if (!LayerEverywhere(&child, layer)) {
                return false;
            }
        }
        return true;
    }
};

// The grid model lies at the origin object's tile, or at the world origin
// without one: a quarter turn, one unit a tile across, drawn over the
// scenery; a grid model that does not load leaves the ground node empty.
TEST_F(MapGroundTest, TheGridLiesAtTheOriginObject)
{
    TycoonObject start;
    start.SetPosition(vector3df(2.0f, 0.0f, 3.5f));
    const struct {
        const char* what;
        const TycoonObject* origin;
        const char* model;
        bool loaded;
        vector3df position;
    } cases[] = {
        {"no origin object", nullptr, "grid.bdae", true, vector3df(0, 0, 0)},
        {"at the start piece", &start, "grid.bdae", true, vector3df(600, 0, 1050)},
        {"a missing model", &start, "largegrid.bdae", false, vector3df()},
        {"no model", nullptr, "", false, vector3df()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MapGround ground(20, 20, 75.0f, 75.0f, c.origin, c.model);
        ASSERT_NE(ground.GetGroundNode(), nullptr);
        EXPECT_EQ(ground.GetGroundNode()->getName(), std::string("ground"));
        EXPECT_EQ(ground.GetCountX(), 20);
        EXPECT_EQ(ground.GetSizeZ(), 75.0f);
        EXPECT_EQ(ground.GetTrackSceneNode(), nullptr);
        EXPECT_TRUE(ground.GetCrowdTable().empty());
        ISceneNode* grid = ground.GetGridModelNode();
        EXPECT_EQ(grid != nullptr, c.loaded);
        EXPECT_EQ(ChildCount(ground.GetGroundNode()), c.loaded ? 1u : 0u);
        if (grid == nullptr) {
            continue;
        }
        EXPECT_EQ(grid->getParent(), ground.GetGroundNode());
        EXPECT_EQ(grid->getPosition(), c.position);
        EXPECT_EQ(grid->getScale(), vector3df(300.0f, 1.0f, 300.0f));
        ExpectNear(grid->getRotation().rotateVect(vector3df(1, 0, 0)), vector3df(0, 0, -1));
        EXPECT_TRUE(LayerEverywhere(grid, 10));
        ExpectNear(grid->getAbsolutePosition(), c.position);
    }
}

// The scenery at tile (10, 0, 10): lifted a little over the ground, a tile
// a unit, turned a quarter and drawn first; every crowd place it has gets
// its crowd, laid on the ground where the turned scenery puts the place.
TEST_F(MapGroundTest, CrowdsStandWhereTheTurnedSceneryPutsThem)
{
    MapGround ground(20, 20, 75.0f, 75.0f, nullptr, "grid.bdae");
    ground.LoadTrackScene(vector3df(10.0f, 0.0f, 10.0f), "scenery.bdae");
    ISceneNode* scenery = ground.GetTrackSceneNode();
    ASSERT_NE(scenery, nullptr);
    EXPECT_EQ(scenery->getParent(), ground.GetGroundNode());
    EXPECT_EQ(scenery->getPosition(), vector3df(3000.0f, 1.2f, 3000.0f));
    EXPECT_EQ(scenery->getScale(), vector3df(300.0f, 300.0f, 300.0f));
    ExpectNear(scenery->getRotation().rotateVect(vector3df(0, 0, -1)), vector3df(-1, 0, 0));
    EXPECT_TRUE(LayerEverywhere(scenery, -1));
    EXPECT_EQ(ground.GetCrowdTable().size(), 6u);
    EXPECT_EQ(ground.GetCrowdTable().at("Main_track_crowd02-node"), "deco_us_crowd2_ani.bdae");

    const struct {
        const char* place;
        vector3df tile;  // where the crowd stands; none when created is false
        bool created;
        bool animated;
    } crowds[] = {
        {"Main_track_crowd01-node at (2, 0.5, 3)", vector3df(13, 0, 8), true, true},
        {"Main_track_crowd02-node1, its model missing", vector3df(10, 0, 9), false, false},
        {"Main_track_crowd03-node, a crowd without clips", vector3df(12, 0, 11), true, false},
    };
    size_t created = 0;
    for (const auto& c : crowds) {
        SCOPED_TRACE(c.place);
        const vector3df world = TycoonObject::GridToWorld(c.tile);
        ISceneNode* crowd = CrowdAt(ground, world);
        EXPECT_EQ(crowd != nullptr, c.created);
        if (crowd == nullptr) {
            continue;
        }
        ++created;
        EXPECT_EQ(crowd->getScale(), vector3df(300.0f, 300.0f, 300.0f));
        if (created == 1) {
            // Unturned in the scenery: the scenery's turn taken back.
            ExpectNear(crowd->getRotation().rotateVect(vector3df(-1, 0, 0)), vector3df(0, 0, -1));
        } else {
            // Turned a quarter in the scenery, as the scenery turns: unturned.
            ExpectNear(crowd->getRotation().rotateVect(vector3df(1, 0, 0)), vector3df(1, 0, 0));
        }
        EXPECT_EQ(crowd->getAnimators().empty(), !c.animated);
        // The crowd list holds it at its place; its object plays the
        // race's clips when it has them.
        const DataManager::CrowdRecord* record = nullptr;
        for (const DataManager::CrowdRecord& r : Data()->GetCrowdList()) {
            if (r.object != nullptr && r.object->GetRoot() == crowd) {
                record = &r;
            }
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->position, world);
        EXPECT_EQ(record->state, 0);
        EXPECT_EQ(record->object->GetAnimationCount(), c.animated ? 2 : 0);
        if (!c.animated) {
            continue;
        }
        tessel::collada::ITimeline* timeline = crowd->getAnimators().front()->getTimeline().get();
        ASSERT_NE(timeline, nullptr);
        EXPECT_STREQ(timeline->getClipName(timeline->getCurrentClipIndex()), "idle");
        EXPECT_TRUE(timeline->isLooping());
        EXPECT_EQ(record->object->GetAnimationName(1), "active");
    }
    EXPECT_EQ(ChildCount(ground.GetGroundNode()), 2 + created) << "the grid, the scenery and the crowds";
    EXPECT_EQ(Data()->GetCrowdList().size(), created);
}

// The crowds stay in the list after the ground goes, and go with the track
// map's objects.
TEST_F(MapGroundTest, CrowdsOutliveTheGroundUntilTheMapIsUnloaded)
{
    const struct {
        const char* what;
        bool town;
    } cases[] = {{"a track map", false}, {"the town", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Data()->RegisterAnimatedObject(nullptr, vector3df(1, 2, 3));
        boost::intrusive_ptr<ISceneNode> groundNode;
        {
            MapGround ground(20, 20, 75.0f, 75.0f, nullptr, "grid.bdae");
            ground.LoadTrackScene(vector3df(), "scenery.bdae");
            groundNode = ground.GetGroundNode();
        }
        ASSERT_EQ(Data()->GetCrowdList().size(), 3u);
        ASSERT_NE(Data()->GetCrowdList()[1].object, nullptr);
        EXPECT_EQ(Data()->GetCrowdList()[1].object->GetRoot()->getParent(), groundNode.get());
        if (c.town) {
            Data()->ClearTownObjects();
            EXPECT_TRUE(Data()->GetCrowdList().empty());
        } else {
            Data()->ClearTrackObjects();
            ASSERT_EQ(Data()->GetCrowdList().size(), 1u) << "a piece's own record is the piece's";
            EXPECT_EQ(Data()->GetCrowdList()[0].object, nullptr);
        }
        Data()->GetCrowdList().clear();
    }
}

// A scenery file that yields no scene adds nothing: no scenery node, no
// crowd table, no crowd.
TEST_F(MapGroundTest, ASceneryThatYieldsNoSceneAddsNothing)
{
    m_folder.Write("truncated.bdae", m_folder.Read("scenery.bdae").substr(0, 40));
    m_folder.Write("noise.bdae", std::string(300, 'x'));
    // A truncated package is the engine's bad asset: it reports the missing
    // archive end, then the failed conversion of what is not a package.
    const struct {
        const char* file;
        std::vector<std::string> reports;
    } cases[] = {
        {"missing.bdae", {}},
        {"truncated.bdae",
         {"eocd.Sig == END_OF_CENTRAL_DIRECTORY_SIGN",
          "ColladaConverter failed to update the BDAE to the requested version"}},
        {"noise.bdae", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const char* file = c.file;
        SCOPED_TRACE(file);
        MapGround ground(20, 20, 75.0f, 75.0f, nullptr, "grid.bdae");
        {
            zktest::AssertRecorder asserts;
            ground.LoadTrackScene(vector3df(10.0f, 0.0f, 10.0f), file);
            ASSERT_EQ(asserts.messages.size(), c.reports.size());
            for (size_t i = 0; i < c.reports.size(); ++i) {
                EXPECT_NE(asserts.messages[i].find(c.reports[i]), std::string::npos) << asserts.messages[i];
            }
        }
        EXPECT_EQ(ground.GetTrackSceneNode(), nullptr);
        EXPECT_TRUE(ground.GetCrowdTable().empty());
        EXPECT_EQ(ChildCount(ground.GetGroundNode()), 1u) << "the grid alone";
        EXPECT_TRUE(Data()->GetCrowdList().empty());
    }
}

// Debug boxes: one per tile of a footprint, a count below 1 counting as
// one, each kept 12 units inside its tile on x and z; a footprint box
// around the whole footprint.
TEST_F(MapGroundTest, TileBoxesCoverTheFootprintsTiles)
{
    const struct {
        TycoonObject::Footprint counts;
        size_t boxes;
    } cases[] = {
        {{2, 0, 3}, 6}, {{1, 1, 1}, 1}, {{0, 0, 0}, 1}, {{-3, 2, 1}, 2}, {{4, 1, -1}, 4},
    };
    const tessel::video::SColor colour(255, 255, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counts.x << " " << c.counts.y << " " << c.counts.z);
        BoxRecordingDriver driver;
        MapGround::DrawTileBoxes(&driver, vector3df(2.0f, 0.0f, 3.0f), colour, c.counts);
        ASSERT_EQ(driver.boxes.size(), c.boxes);
        EXPECT_EQ(driver.boxes.front().MinEdge, vector3df(612.0f, 0.0f, 912.0f));
        EXPECT_EQ(driver.boxes.front().MaxEdge, vector3df(888.0f, 0.0f, 1188.0f));
    }

    BoxRecordingDriver driver;
    MapGround::DrawTileBoxes(&driver, vector3df(0.0f, 0.0f, 0.0f), colour, {2, 0, 3});
    ASSERT_EQ(driver.boxes.size(), 6u);
    for (size_t i = 0; i < driver.boxes.size(); ++i) {
        const float x = static_cast<float>(i / 3) * 300.0f;
        const float z = static_cast<float>(i % 3) * 300.0f;
        EXPECT_EQ(driver.boxes[i].MinEdge, vector3df(x + 12.0f, 0.0f, z + 12.0f)) << i;
    }

    driver.boxes.clear();
    MapGround::DrawFootprintBox(&driver, vector3df(1.0f, 0.0f, 1.0f), colour, {2, 1, 3});
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].MinEdge, vector3df(312.0f, 0.0f, 312.0f));
    EXPECT_EQ(driver.boxes[0].MaxEdge, vector3df(888.0f, 300.0f, 1188.0f));

    MapGround::DrawTileBox(nullptr, vector3df(), colour);  // no driver: nothing drawn
}

}  // namespace mapgroundtest
