// The Collada LOD mesh node 'dael': level choice once a frame, render ids
// and passes, boxes, clones, the refused indices, and nodes built from
// writer-made LOD instances (with the selector's refused descriptions).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "ColladaMeshFixtures.h"
#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaLODSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/EVertexAttribute.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::collada {
namespace {

// A mesh of `buffers` buffers with the box `box`.
boost::intrusive_ptr<scene::CMesh> lodTestMesh(u32 buffers, const core::aabbox3df& box)
{
    // Each buffer declares only the position attribute and a stream of three indices, and the mesh
    // gets no materials. That is enough for tests that look at render lists and boxes rather than
    // at drawn pixels.
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh());
    for (u32 i = 0; i < buffers; ++i) {
        video::SIndexStream stream;
        stream.IndexCount = 3;
        mesh->addMeshBuffer(new scene::CMeshBuffer(1u << video::EVA_POSITION, stream, 0));
    }
    // The box is set by hand, so a test can give each level different bounds and tell from the
    // node's box which level is current.
    mesh->setBoundingBox(box);
    return mesh;
}

// Drives LOD nodes by hand under a real scene manager and a null driver. Tests call the node's
// animate and register steps themselves, then read the manager's render lists through parts().
class ColladaLODSceneNodeTest : public ::testing::Test {
protected:
    // Two thresholds give three levels: with limits 10 and 20, a distance of 4 means level 0, 15
    // means level 1 and 99 means level 2. The hysteresis of 1 widens each limit, so the tests
    // choose distances well clear of 10 and 20.
    ColladaLODSceneNodeTest()
        : driver(video::createNullDriver(nullptr)), manager(new scene::CSceneManager(driver.get(), nullptr))
    {
        manager->drawInit(driver.get());
        const f32 thresholds[] = {10, 20};
        const f32 hysteresis[] = {1, 1};
        selector = new CDistanceLODSelector(thresholds, hysteresis, 2);
    }
    // The parts registered in `pass` from entry `from` on (the lists keep
    // their entries until a draw clears them).
    std::vector<u32> parts(u32 pass, std::size_t from = 0) const
    {
        // To see only what one registration added, a caller takes the list's size beforehand and
        // passes it as `from`.
        std::vector<u32> out;
        const std::vector<scene::SRenderListEntry>& list = manager->getRenderList(pass);
        for (std::size_t i = from; i < list.size(); ++i) {
            out.push_back(list[i].part);
        }
        return out;
    }
    void placeCamera(f32 z)
    {
        // The camera is created on the first call, so a test that has not called this yet runs
        // without an active camera. Later calls move the same node.
        if (!camera) {
            camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, z), core::vector3df(0, 0, 0));
            manager->getRootSceneNode()->addChild(camera.get());
            manager->setActiveCamera(camera.get());
        }
        // Setting the position alone does not refresh the absolute position, so it is updated here
        // before a test animates the LOD node.
        camera->setPosition(core::vector3df(0, 0, z));
        camera->updateAbsolutePosition();
    }

    // The driver must stay declared before the manager, because the manager's initializer uses
    // driver.get() and members are initialized in declaration order.
    boost::intrusive_ptr<video::IVideoDriver> driver;
    boost::intrusive_ptr<scene::CSceneManager> manager;
    boost::intrusive_ptr<ILODSelector> selector;
    boost::intrusive_ptr<scene::CCameraSceneNode> camera;
};

TEST_F(ColladaLODSceneNodeTest, RenderIdsAndPasses)
{
    // The level sits from bit 24, the mesh from bit 16 and the buffer index plus one in the low 16
    // bits, so this id is 0x02030001. The added one means that even level 0, mesh 0, buffer 0 has
    // a nonzero id.
    EXPECT_EQ(CColladaLODSceneNode::makeRenderID(2, 3, 0), (2u << 24) | (3u << 16) | 1u);
    boost::intrusive_ptr<CColladaLODSceneNode> node(new CColladaLODSceneNode(selector.get()));
    EXPECT_EQ(node->getType(), ESNT_COLLADA_LOD);
    EXPECT_EQ(node->getLevelCount(), 3u);
    manager->getRootSceneNode()->addChild(node.get());
    const core::aabbox3df box(-1, -1, -1, 1, 1, 1);
    // Level 0 gets two meshes, of two buffers and one, level 1 stays empty and level 2 gets one
    // mesh. The expected level 0 ids are therefore 0x00000001, 0x00000002 and 0x00010001, mesh by
    // mesh.
    ASSERT_TRUE(node->addMesh(0, lodTestMesh(2, box).get()));
    ASSERT_TRUE(node->addMesh(0, lodTestMesh(1, box).get()));
    ASSERT_TRUE(node->addMesh(2, lodTestMesh(1, box).get()));
    // No camera exists and the node was never animated, so it is still at its starting level 0.
    node->onRegisterSceneNode(0);
    // The current level only, solid (no material), never the automatic pass.
    const std::vector<u32> level0 = {CColladaLODSceneNode::makeRenderID(0, 0, 0),
                                     CColladaLODSceneNode::makeRenderID(0, 0, 1),
                                     CColladaLODSceneNode::makeRenderID(0, 1, 0)};
    EXPECT_EQ(parts(scene::ESNRP_SOLID), level0);
    EXPECT_TRUE(parts(scene::ESNRP_SHADOW_RECEIVER).empty());

    // The solid list still holds the first three entries, so the second registration is read from
    // here on. The shadow receiver list was empty until now and can be read from its start.
    std::size_t from = manager->getRenderList(scene::ESNRP_SOLID).size();
    node->setSecondaryPassEnabled(true);
    node->onRegisterSceneNode(0);
    EXPECT_EQ(parts(scene::ESNRP_SOLID, from), level0);
    EXPECT_EQ(parts(scene::ESNRP_SHADOW_RECEIVER), level0);

    // The renderable registration: every level, without asking the meshes.
    from = manager->getRenderList(scene::ESNRP_SOLID).size();
    node->setSecondaryPassEnabled(false);
    node->onRegisterRenderable(0);
    // Level 1 has no meshes and adds nothing, so the full list is level 0's three ids followed by
    // 0x02000001.
    std::vector<u32> all = level0;
    all.push_back(CColladaLODSceneNode::makeRenderID(2, 0, 0));
    EXPECT_EQ(parts(scene::ESNRP_SOLID, from), all);

    // A buffer that exists reports its count, here 0, while an id that leads to no mesh gives -1.
    // Level 1 is empty, so its id takes the second path.
    EXPECT_EQ(node->getVertexCount(CColladaLODSceneNode::makeRenderID(0, 1, 0)), 0);
    EXPECT_EQ(node->getVertexCount(CColladaLODSceneNode::makeRenderID(1, 0, 0)), -1);
}

// The manager's frame registers what the node shows now: the current
// level's buffers, never the other levels' (which the renderable
// registration adds).
TEST_F(ColladaLODSceneNodeTest, TheFrameRegistersTheCurrentLevelOnly)
{
    boost::intrusive_ptr<CColladaLODSceneNode> node(new CColladaLODSceneNode(selector.get()));
    manager->getRootSceneNode()->addChild(node.get());
    const core::aabbox3df box(-1, -1, -1, 1, 1, 1);
    ASSERT_TRUE(node->addMesh(0, lodTestMesh(1, box).get()));
    ASSERT_TRUE(node->addMesh(1, lodTestMesh(1, box).get()));
    // The box ends at z = 1, so the camera is 4 away, below the first limit of 10, and level 0
    // stays current. Level 1 has a mesh too, so its id would turn up in the list if the frame
    // registered every level.
    placeCamera(5);
    node->updateAbsolutePosition();
    manager->drawAll(nullptr, false, false);
    EXPECT_EQ(parts(scene::ESNRP_SOLID), std::vector<u32>{CColladaLODSceneNode::makeRenderID(0, 0, 0)});
}

TEST_F(ColladaLODSceneNodeTest, TheLevelChangesAtMostOnceAFrame)
{
    boost::intrusive_ptr<CColladaLODSceneNode> node(new CColladaLODSceneNode(selector.get()));
    manager->getRootSceneNode()->addChild(node.get());
    // The two boxes differ in size so that getBoundingBox() shows which level the node took.
    node->addMesh(0, lodTestMesh(1, core::aabbox3df(-1, -1, -1, 1, 1, 1)).get());
    node->addMesh(1, lodTestMesh(1, core::aabbox3df(-2, -2, -2, 2, 2, 2)).get());
    node->updateAbsolutePosition();

    // Without a camera the level stays.
    os::Timer::tick();
    node->onAnimate(0.0f);
    EXPECT_EQ(node->getCurrentLevel(), 0);
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));

    placeCamera(16);  // 15 from the box: level 1
    // The call before the camera existed already used up this tick's choice, although it changed
    // nothing. Moving the camera has no effect until the timer ticks again.
    node->onAnimate(0.0f);
    EXPECT_EQ(node->getCurrentLevel(), 0) << "the same frame keeps its choice";
    os::Timer::tick();
    node->onAnimate(0.0f);
    EXPECT_EQ(node->getCurrentLevel(), 1);
    // The level change marked the box dirty: now the level-1 mesh's.
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-2, -2, -2, 2, 2, 2));

    // Whichever level's box is measured, the camera is now at most 2 away. That is under 10 by
    // more than the hysteresis of 1, so the node returns to level 0.
    placeCamera(3);
    os::Timer::tick();
    node->onAnimate(0.0f);
    EXPECT_EQ(node->getCurrentLevel(), 0);
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));

    // An empty level draws nothing and has the empty box.
    placeCamera(100);
    os::Timer::tick();
    // At 99 from the level 0 box the node goes straight from level 0 to level 2, without spending
    // a frame at level 1.
    node->onAnimate(0.0f);
    EXPECT_EQ(node->getCurrentLevel(), 2);
    // An empty box is an inverted one, with its minimum above its maximum, so code that uses the
    // bounds must allow for that.
    EXPECT_GT(node->getBoundingBox().MinEdge.X, node->getBoundingBox().MaxEdge.X);
    const std::size_t from = manager->getRenderList(scene::ESNRP_SOLID).size();
    node->onRegisterSceneNode(0);
    EXPECT_TRUE(parts(scene::ESNRP_SOLID, from).empty());
}

// Levels and meshes past 255 and buffers from 65535 on would give colliding
// render ids: they are refused (reported), the rest still draws.
TEST_F(ColladaLODSceneNodeTest, IndicesBeyondTheRenderIdsAreRefused)
{
    tesseltest::RecordingLogger logger;
    std::vector<f32> thresholds;
    std::vector<f32> hysteresis;
    // The 300 thresholds give 301 levels, so level 256 exists for the selector and its refusal
    // comes from the render id's range alone.
    for (int i = 0; i < 300; ++i) {
        thresholds.push_back(static_cast<f32>(i + 1));
        hysteresis.push_back(0.0f);
    }
    boost::intrusive_ptr<ILODSelector> many(new CDistanceLODSelector(thresholds, hysteresis));
    boost::intrusive_ptr<CColladaLODSceneNode> node(new CColladaLODSceneNode(many.get()));
    manager->getRootSceneNode()->addChild(node.get());
    const core::aabbox3df box(0, 0, 0, 1, 1, 1);
    // The level has eight bits: 256 << 24 wraps to 0 in 32 bits and would look like level 0. Level
    // 255 is the last that fits.
    EXPECT_FALSE(node->addMesh(256, lodTestMesh(1, box).get()));
    EXPECT_TRUE(node->addMesh(255, lodTestMesh(1, box).get()));
    for (u32 i = 0; i < 256; ++i) {
        ASSERT_TRUE(node->addMesh(0, lodTestMesh(1, box).get()));
    }
    // Level 0 already holds meshes 0 to 255. Mesh 256 would give 256 << 16, which equals 1 << 24
    // and so reads as level 1, mesh 0.
    EXPECT_FALSE(node->addMesh(0, lodTestMesh(1, box).get()));
    EXPECT_EQ(node->getLevel(0).size(), 256u);
    EXPECT_FALSE(logger.messages.empty());
    node->onRegisterSceneNode(0);
    EXPECT_EQ(parts(scene::ESNRP_SOLID).size(), 256u);
    EXPECT_EQ(parts(scene::ESNRP_SOLID).back(), CColladaLODSceneNode::makeRenderID(0, 255, 0));
}

TEST_F(ColladaLODSceneNodeTest, ClonesShareTheSelectorWithEmptyLevels)
{
    boost::intrusive_ptr<CColladaLODSceneNode> node(new CColladaLODSceneNode(selector.get(), 4));
    node->setPosition(core::vector3df(1, 2, 3));
    node->setName("tree");
    // The original has a mesh at level 1, so finding that level empty in the copy shows that
    // cloning leaves meshes behind.
    node->addMesh(1, lodTestMesh(1, core::aabbox3df(0, 0, 0, 1, 1, 1)).get());
    // A clone walks the children, which only a holder of the scene lock may.
    const boost::intrusive_ptr<scene::ISceneNode> copy = [&] {
        // The lambda confines the lock to the clone call; it is released before the checks below
        // run.
        const scene::SSceneGraphReadLock lock;
        return node->clone();
    }();
    auto* lod = dynamic_cast<CColladaLODSceneNode*>(copy.get());
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->getSelector(), selector.get());
    // The copy has no meshes, so its three levels can only come from the shared selector.
    EXPECT_EQ(lod->getLevelCount(), 3u);
    EXPECT_TRUE(lod->getLevel(1).empty());
    EXPECT_EQ(lod->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(lod->getName(), "tree");
    EXPECT_EQ(lod->getID(), 4);
}

// Writes a small scene into a test folder and loads it back by name, so these tests cover the path
// from file bytes to finished LOD node.
class ColladaLODSceneBuildTest : public ::testing::Test {
protected:
    ColladaLODSceneBuildTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new CColladaResFileManager(fileSystem.get())),
          driver(video::createNullDriver(nullptr))
    {
    }
    // A scene of one node holding a LOD mesh instance of quads "near" and
    // "far", one per level.
    boost::intrusive_ptr<CRootSceneNode> build(const std::string& name, uint32_t levelCount,
                                               const std::vector<float>& thresholds)
    {
        bdae::Scene scene;
        scene.geometries = {{"near", tesseltest::quadMeshData(0.0f, 1)}, {"far", tesseltest::quadMeshData(5.0f, 1)}};
        bdae::Instance lod;
        lod.type = 17;
        lod.ref = "tree";
        lod.lodKind = 0;
        // The level count is written as given, independently of the thresholds and of the two mesh
        // lists below. That lets a test write a description that contradicts itself.
        lod.lodLevelCount = static_cast<int32_t>(levelCount);
        lod.thresholds = thresholds;
        lod.hysteresis = std::vector<float>(thresholds.size(), 0.5f);
        bdae::Instance nearMesh;
        nearMesh.type = 3;
        nearMesh.ref = "#near";
        nearMesh.materials = {0};
        // The copy keeps the instance type; only the geometry and the material index change. Index
        // 0 leads to "nearPaint" and index 1 to "farPaint".
        bdae::Instance farMesh = nearMesh;
        farMesh.ref = "#far";
        farMesh.materials = {1};
        scene.effects = {{"fx"}};
        scene.materials = {{"nearPaint", -1, "", "#fx"}, {"farPaint", -1, "", "#fx"}};
        lod.lodMeshes = {{nearMesh}, {farMesh}};
        bdae::Node holder;
        holder.id = "holder";
        holder.instances = {lod};
        scene.nodeLibraries = {{"lib", "Library", {holder}}};
        scene.scenes = {{6, "#lib"}};
        const std::vector<u8> bytes = bdae::buildResource(scene);
        // The string is built from an iterator pair because the resource may contain zero bytes,
        // which would cut short a C string.
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return CColladaDatabase::constructScene(name.c_str(), driver.get());
    }

    // Members are destroyed in reverse order, so the heap scope outlives the file system, manager
    // and driver declared after it.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
    boost::intrusive_ptr<video::IVideoDriver> driver;
};

TEST_F(ColladaLODSceneBuildTest, ScenesBuildLODNodesFromTheirInstances)
{
    const boost::intrusive_ptr<CRootSceneNode> root = build("lod.bdae", 2, {10});
    ASSERT_TRUE(root);
    // The node is found under "tree", the ref of the LOD instance, not under "holder", the id of
    // the node that contains it.
    const boost::intrusive_ptr<scene::ISceneNode> found = root->getSceneNodeFromUID("tree");
    auto* lod = dynamic_cast<CColladaLODSceneNode*>(found.get());
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->getLevelCount(), 2u);
    ASSERT_EQ(lod->getLevel(0).size(), 1u);
    ASSERT_EQ(lod->getLevel(1).size(), 1u);
    EXPECT_EQ(lod->getSelector()->getType(), ELODS_DISTANCE);
    EXPECT_EQ(lod->getSelector()->getThresholds(), std::vector<f32>{10});
    EXPECT_EQ(lod->getBoundingBox(), core::aabbox3df(0, 0, 0, 1, 1, 0));
    // Each level's meshes take the materials of their own bindings.
    ASSERT_NE(lod->getLevel(0)[0]->getMaterial(0), nullptr);
    ASSERT_NE(lod->getLevel(1)[0]->getMaterial(0), nullptr);
    EXPECT_STREQ(lod->getLevel(0)[0]->getMaterial(0)->getName(), "nearPaint");
    EXPECT_STREQ(lod->getLevel(1)[0]->getMaterial(0)->getName(), "farPaint");
}

// A level count of 0 (whose threshold count would wrap around) and
// thresholds that do not lie in the file give no selector and no node.
TEST_F(ColladaLODSceneBuildTest, BadLODDescriptionsAreRefused)
{
    tesseltest::RecordingLogger logger;
    // The first case has no level from which to subtract one. The second needs two thresholds and
    // has none, and the third needs 0x3FFFFFFF and has one.
    const struct {
        const char* file;
        uint32_t levels;
        std::vector<float> thresholds;
    } cases[] = {
        {"zero.bdae", 0, {}},
        {"missing.bdae", 3, {}},
        {"huge.bdae", 0x40000000u, {10}},
    };
    for (const auto& c : cases) {
        // Clearing the log for each case makes every bad description produce its own report.
        logger.messages.clear();
        const boost::intrusive_ptr<CRootSceneNode> root = build(c.file, c.levels, c.thresholds);
        // Only the LOD node is dropped: the rest of the scene still loads and gives a root.
        ASSERT_TRUE(root) << c.file;
        EXPECT_FALSE(root->getSceneNodeFromUID("tree")) << c.file;
        EXPECT_FALSE(logger.messages.empty()) << c.file;
    }
}

}  // namespace
}  // namespace tessel::collada
