// A track loaded from a file is seen on its road and the ground: both go
// under the map root through the game's scene loader, the road's edges where
// the race path's are; missing models are reported once and left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Town/TycoonMapManager.h"
#include "StuntFixture.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/IMeshSceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"

namespace trackscenerytest {

using tessel::core::vector3df;
using tessel::scene::ISceneNode;

class TrackSceneryTest : public stuntfixture::StuntTest {
protected:
    // The fixture tracks below "tracks/", and the stunt track's road beside
    // them and the ground in the data folder when `withModels`.
    void WriteTracks(bool withModels)
    {
        const zktest::CommandOutcome fixtures =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' fixtures '" + (m_folder / "tracks") + "' 2>&1");
        ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
        if (!withModels) {
            return;
        }
        const zktest::CommandOutcome road =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' road '" + (m_folder / "tracks/stunt.trk") +
                               "' '" + (m_folder / "tracks/stunt_road.bdae") + "' 2>&1");
        ASSERT_EQ(road.exitCode, 0) << road.output;
        Build("ground.json", TrackFile::kGroundFile);
    }

    bool LoadStunt()
    {
        std::string error;
        const bool loaded =
            TrackFile::LoadFile(m_folder / "tracks/stunt.trk", *TycoonObjectManager::GetInstance(), error);
        EXPECT_TRUE(loaded) << error;
        return loaded;
    }

    // The map root's children named `name`.
    static std::vector<ISceneNode*> Children(const std::string& name)
    {
        std::vector<ISceneNode*> found;
        ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
        if (root == nullptr) {
            return found;
        }
        tessel::scene::SSceneGraphReadLock lock;
        for (ISceneNode& child : root->getChildren()) {
            if (child.getName() == name) {
                found.push_back(&child);
            }
        }
        return found;
    }

    // The vertex positions of every mesh below `node`.
    static void Vertices(ISceneNode* node, std::vector<vector3df>& out)
    {
        if (auto* shown = dynamic_cast<tessel::scene::IMeshSceneNode*>(node); shown != nullptr && shown->getMesh()) {
            const tessel::video::CVertexStreams* streams = shown->getMesh()->getMeshBuffer(0)->getVertexStreams();
            ASSERT_NE(streams, nullptr);
            const tessel::video::SVertexStream& positions = streams->getStreams()[0];
            ASSERT_TRUE(positions.Buffer);
            const auto* data = static_cast<const uint8_t*>(positions.Buffer->getClientData());
            ASSERT_NE(data, nullptr);
            for (uint32_t v = 0; v < streams->getVertexCount(); ++v) {
                const auto* xyz = reinterpret_cast<const float*>(data + positions.Offset + v * positions.Stride);
                out.emplace_back(xyz[0], xyz[1], xyz[2]);
            }
        }
        tessel::scene::SSceneGraphReadLock lock;
        for (ISceneNode& child : node->getChildren()) {
            Vertices(&child, out);
        }
    }
};

// The road and the ground under the map root; the road's edge vertices at
// the lane points are the race path's edges at the waypoints there, its
// middle vertices the path's centre. A second load replaces both.
TEST_F(TrackSceneryTest, TheRoadAndTheGroundGoUnderTheMapRoot)
{
    WriteTracks(true);
    ASSERT_TRUE(LoadStunt());
    ASSERT_EQ(Children(TrackFile::kRoadNodeName).size(), 1u);
    ASSERT_EQ(Children(TrackFile::kGroundNodeName).size(), 1u);

    Data()->BuildRacePaths();
    const RacePath* path = Data()->GetRacePath(0);
    ASSERT_NE(path, nullptr);
    std::vector<vector3df> road;
    Vertices(Children(TrackFile::kRoadNodeName).front(), road);
    ASSERT_FALSE(road.empty());
    ASSERT_EQ(road.size() % 3, 0u);
    for (size_t p = 0; p < road.size(); p += 3) {
        bool onPath = false;
        for (int32_t i = 0; i < path->GetCount() && !onPath; ++i) {
            onPath = road[p].getDistanceFrom(path->GetEdgeA(i)) < 0.05f &&
                     road[p + 1].getDistanceFrom(path->GetCentre(i)) < 0.05f &&
                     road[p + 2].getDistanceFrom(path->GetEdgeB(i)) < 0.05f;
        }
        EXPECT_TRUE(onPath) << "walked point " << p / 3 << " at " << road[p + 1].X << ", " << road[p + 1].Y << ", "
                            << road[p + 1].Z;
    }

    ASSERT_TRUE(LoadStunt());
    EXPECT_EQ(Children(TrackFile::kRoadNodeName).size(), 1u);
    EXPECT_EQ(Children(TrackFile::kGroundNodeName).size(), 1u);
}

// Without the models the track still loads: each missing model is reported
// once, however often the track is loaded, and nothing is placed.
TEST_F(TrackSceneryTest, MissingModelsAreReportedOnceAndLeftOut)
{
    WriteTracks(false);
    TownTraceCatcher trace;
    ASSERT_TRUE(LoadStunt());
    ASSERT_TRUE(LoadStunt());
    const std::string road = TrackFile::RoadFileOf(m_folder / "tracks/stunt.trk");
    EXPECT_EQ(trace.Count("TrackFile: cannot load " + road + " (TRACK_ROAD): the race goes on without it"), 1);
    EXPECT_EQ(trace.Count("TrackFile: cannot load ground.bdae (TRACK_GROUND): the race goes on without it"), 1);
    EXPECT_TRUE(Children(TrackFile::kRoadNodeName).empty());
    EXPECT_TRUE(Children(TrackFile::kGroundNodeName).empty());
    EXPECT_NE(Data(), nullptr);
}

// Without a scene manager nothing is placed and nothing reported.
TEST_F(TrackSceneryTest, WithoutASceneManagerNothingIsPlaced)
{
    WriteTracks(false);
    Game::GetInstance()->SetSceneManager(nullptr);
    TownTraceCatcher trace;
    ASSERT_TRUE(LoadStunt());
    EXPECT_EQ(TrackFile::PlaceScenery(m_folder / "tracks/stunt.trk"), 0);
    EXPECT_TRUE(trace.Starting("TrackFile: cannot load").empty());
}

// The road's file is the track's name with "_road.bdae" in place of its
// extension, beside it.
TEST_F(TrackSceneryTest, TheRoadFileIsNamedAfterTheTrack)
{
    const struct {
        const char* track;
        const char* road;
    } cases[] = {
        {"tracks/sample.trk", "tracks/sample_road.bdae"},
        {"/data/a.b/loop.trk", "/data/a.b/loop_road.bdae"},
        {"/data/a.b/loop", "/data/a.b/loop_road.bdae"},
        {"loop", "loop_road.bdae"},
        {".hidden", ".hidden_road.bdae"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrackFile::RoadFileOf(c.track), c.road) << c.track;
    }
}

}  // namespace trackscenerytest
