// The road models: written the same for the same track, loaded through the
// engine's Collada database, their vertices on the road's edges and centre
// where the race path walks its lane points.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "MktrackRun.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/IMeshSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace mktrackroadtest {

using mktracktest::Distance;
using mktracktest::Mktrack;
using mktracktest::Quoted;
using mktracktest::Vector;

constexpr double kHalfWidth = 0.4 * 300.0;

// The folder is the engine's data directory, so roads load by file name.
class RoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_fs = std::make_unique<zkf::Fs>();
        m_fs->SetDataDir(m_folder.Path().c_str());
        m_streams = std::make_unique<zkf::FileStreamManager>();
        m_fileSystem = new tessel::io::CFileSystem(m_fs.get());
        m_resFiles = new tessel::collada::CColladaResFileManager(m_fileSystem.get());
        m_driver = tessel::video::createNullDriver(nullptr);
        const zktest::CommandOutcome fixtures = Mktrack("fixtures " + Quoted(m_folder / "tracks"));
        ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    }

    // The positions of every mesh of the road of `track`, node by node in
    // scene order, each mesh's vertices in order.
    std::vector<std::vector<Vector>> RoadVertices(const std::string& track)
    {
        const std::string road = track + "_road.bdae";
        const zktest::CommandOutcome written =
            Mktrack("road " + Quoted(m_folder / ("tracks/" + track + ".trk")) + " " + Quoted(m_folder / road));
        EXPECT_EQ(written.exitCode, 0) << written.output;
        const boost::intrusive_ptr<tessel::collada::CRootSceneNode> root =
            tessel::collada::CColladaDatabase::constructScene(road.c_str(), m_driver.get());
        EXPECT_TRUE(root) << road;
        std::vector<std::vector<Vector>> meshes;
        if (root) {
            Collect(root.get(), meshes);
        }
        return meshes;
    }

    static void Collect(tessel::scene::ISceneNode* node, std::vector<std::vector<Vector>>& meshes)
    {
        if (auto* shown = dynamic_cast<tessel::scene::IMeshSceneNode*>(node); shown != nullptr && shown->getMesh()) {
            const tessel::scene::IMesh& mesh = *shown->getMesh();
            ASSERT_GE(mesh.getMeshBufferCount(), 1u);
            // Both shades share the mesh's vertices.
            const tessel::video::CVertexStreams* streams = mesh.getMeshBuffer(0)->getVertexStreams();
            ASSERT_NE(streams, nullptr);
            const tessel::video::SVertexStream& positions = streams->getStreams()[0];
            ASSERT_TRUE(positions.Buffer);
            const auto* data = static_cast<const uint8_t*>(positions.Buffer->getClientData());
            ASSERT_NE(data, nullptr);
            std::vector<Vector>& out = meshes.emplace_back();
            for (uint32_t v = 0; v < streams->getVertexCount(); ++v) {
                const auto* xyz = reinterpret_cast<const float*>(data + positions.Offset + v * positions.Stride);
                out.push_back({xyz[0], xyz[1], xyz[2]});
            }
        }
        tessel::scene::SSceneGraphReadLock lock;
        for (tessel::scene::ISceneNode& child : node->getChildren()) {
            Collect(&child, meshes);
        }
    }

    zktest::tessel::SharedStringHeapScope m_heap;
    zktest::TempFolder m_folder{"mktrack-road"};
    std::unique_ptr<zkf::Fs> m_fs;
    std::unique_ptr<zkf::FileStreamManager> m_streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver;
};

Vector Minus(const Vector& a, const Vector& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// One mesh per list; three vertices per walked lane point: its first edge,
// its centre and its second edge. The centre is the dumped lane centre;
// each edge lies a half-width (0.4 tile) from it across the road, the first
// on the side of (0, 1, 0) x the walk's heading, the second opposite, so
// that an element driven back to front has its edges changed over.
TEST_F(RoadTest, TheRoadRunsBetweenTheEdgesTheRacePathWalks)
{
    for (const char* track : {"rectangle", "slopes", "hairpin_neg", "branch", "stunt"}) {
        SCOPED_TRACE(track);
        const std::vector<mktracktest::DumpedList> lists =
            mktracktest::Dump(m_folder / ("tracks/" + std::string(track) + ".trk"));
        const std::vector<std::vector<Vector>> meshes = RoadVertices(track);
        ASSERT_EQ(meshes.size(), lists.size());
        for (size_t l = 0; l < lists.size(); ++l) {
            ASSERT_TRUE(lists[l].elements.front().along) << "the race path walks the first element as laid";
            // The walk's lane points with the heading the walk drives them.
            std::vector<std::pair<Vector, Vector>> walk;
            for (size_t i = 0; i <= lists[l].elements.size(); ++i) {
                const mktracktest::DumpedElement& element = lists[l].elements[i % lists[l].elements.size()];
                const size_t n = element.lanes.size();
                for (size_t k = 0; k < n; ++k) {
                    const mktracktest::DumpedLane& lane = element.lanes[element.along ? k : n - 1 - k];
                    const double sense = element.along ? 1.0 : -1.0;
                    walk.push_back(
                        {lane.centre, {sense * lane.forward[0], sense * lane.forward[1], sense * lane.forward[2]}});
                }
            }
            ASSERT_EQ(meshes[l].size(), 3 * walk.size()) << "list " << l;
            for (size_t p = 0; p < walk.size(); ++p) {
                const auto& [centre, heading] = walk[p];
                const Vector& a = meshes[l][3 * p];
                const Vector& c = meshes[l][3 * p + 1];
                const Vector& b = meshes[l][3 * p + 2];
                EXPECT_LT(Distance(c, centre), 1e-2) << "list " << l << " point " << p;
                // (0, 1, 0) x heading, made a unit.
                const double across = std::hypot(heading[2], heading[0]);
                ASSERT_GT(across, 0.0);
                const Vector side{heading[2] / across, 0.0, -heading[0] / across};
                const Vector toA = Minus(a, c);
                const Vector toB = Minus(b, c);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_NEAR(toA[i], kHalfWidth * side[i], 1e-2) << "list " << l << " point " << p;
                    EXPECT_NEAR(toB[i], -kHalfWidth * side[i], 1e-2) << "list " << l << " point " << p;
                }
            }
        }
    }
}

// Two runs on one track give the same bytes; a second track other bytes.
TEST_F(RoadTest, TheSameTrackGivesTheSameRoad)
{
    const struct {
        const char* track;
        const char* out;
    } runs[] = {{"stunt", "a.bdae"}, {"stunt", "b.bdae"}, {"slopes", "c.bdae"}};
    for (const auto& run : runs) {
        const zktest::CommandOutcome outcome =
            Mktrack("road " + Quoted(m_folder / ("tracks/" + std::string(run.track) + ".trk")) + " " +
                    Quoted(m_folder / run.out));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }
    EXPECT_EQ(m_folder.Read("a.bdae"), m_folder.Read("b.bdae"));
    EXPECT_NE(m_folder.Read("a.bdae"), m_folder.Read("c.bdae"));
}

// `sample` writes the sample track's road beside it, the road of the track
// it writes.
TEST_F(RoadTest, TheSampleTrackComesWithItsRoad)
{
    const zktest::CommandOutcome sample = Mktrack("sample " + Quoted(m_folder / "sample"));
    ASSERT_EQ(sample.exitCode, 0) << sample.output;
    const zktest::CommandOutcome road =
        Mktrack("road " + Quoted(m_folder / "sample/sample.trk") + " " + Quoted(m_folder / "road.bdae"));
    ASSERT_EQ(road.exitCode, 0) << road.output;
    EXPECT_EQ(m_folder.Read("sample/sample_road.bdae"), m_folder.Read("road.bdae"));
    EXPECT_TRUE(tessel::collada::CColladaDatabase::constructScene("sample/sample_road.bdae", m_driver.get()));
}

// The start piece's entry and exit carry the two trigger nodes, on the
// road's centre line where the race path enters and leaves the piece.
TEST_F(RoadTest, TheStartPieceCarriesItsTriggers)
{
    const zktest::CommandOutcome sample = Mktrack("sample " + Quoted(m_folder / "sample"));
    ASSERT_EQ(sample.exitCode, 0) << sample.output;
    const zktest::CommandOutcome dump = Mktrack("dump " + Quoted(m_folder / "sample/sample.trk"));
    ASSERT_NE(dump.output.find("template=TRK_START flags=2"), std::string::npos) << dump.output;
    const boost::intrusive_ptr<tessel::collada::CRootSceneNode> root =
        tessel::collada::CColladaDatabase::constructScene("sample/sample_road.bdae", m_driver.get());
    ASSERT_TRUE(root);
    root->updateAbsolutePosition();
    const boost::intrusive_ptr<tessel::scene::ISceneNode> start = root->getSceneNodeFromName("trigger_start");
    const boost::intrusive_ptr<tessel::scene::ISceneNode> end = root->getSceneNodeFromName("trigger_end");
    ASSERT_TRUE(start);
    ASSERT_TRUE(end);
    start->updateAbsolutePosition();
    end->updateAbsolutePosition();
    const tessel::core::vector3df a = start->getAbsolutePosition();
    const tessel::core::vector3df b = end->getAbsolutePosition();
    // One piece apart: more than a tenth of a tile, at most a tile and a half.
    const double apart = Distance({a.X, a.Y, a.Z}, {b.X, b.Y, b.Z});
    EXPECT_GT(apart, 30.0);
    EXPECT_LE(apart, 450.0);
    EXPECT_FALSE(start->getChildren().begin() != start->getChildren().end()) << "no mesh under a trigger";
}

// Bad input is a message and exit code 1, and no file.
TEST_F(RoadTest, BadInputIsReported)
{
    m_folder.Write("short.trk", "TRK");
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"road " + Quoted(m_folder / "missing.trk") + " " + Quoted(m_folder / "out.bdae"), "missing.trk"},
        {"road " + Quoted(m_folder / "short.trk") + " " + Quoted(m_folder / "out.bdae"), "short.trk"},
        {"road " + Quoted(m_folder / "tracks/stunt.trk"), "missing TRACK and OUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const zktest::CommandOutcome outcome = Mktrack(c.arguments);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_FALSE(std::filesystem::exists(m_folder / "out.bdae"));
    }
}

}  // namespace mktrackroadtest
