/*
 * Checks how a mesh scene node enters its mesh buffers in the scene manager's render lists and how
 * those entries become draws. A node is attached to the root, registers itself, and the manager
 * then renders the lists through a driver that notes the index count of each draw. Further tests
 * cover a node without a mesh and the culling settings, including what a clone takes over.
 */
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {
namespace {

// Counts the mesh buffers it is asked to draw.
class CMeshDrawDriver final : public video::IVideoDriver {
public:
    CMeshDrawDriver() : IVideoDriver(0xFFFFFFFFu) {}
    u32 getDriverType() const override { return 0; }
    video::IDrawCache* drawCached(const boost::intrusive_ptr<video::CVertexStreams>& /*streams*/,
                                  const video::SIndexStream& primitives, video::IDrawCache* cache,
                                  CMeshBuffer* /*buffer*/) override
    {
        drawnIndexCounts.push_back(primitives.IndexCount);
        // Handing back the cache it was given means that drawing never replaces a buffer's cache.
        return cache;
    }
    std::vector<u32> drawnIndexCounts;
};

boost::intrusive_ptr<CMesh> meshOfThree()
{
    boost::intrusive_ptr<CMesh> mesh(new CMesh);
    // The index counts differ, so the recorded draws show which buffer was drawn and in what
    // order.
    for (u32 count : {3u, 6u, 9u}) {
        video::SIndexStream stream;
        stream.IndexCount = count;
        mesh->addMeshBuffer(new CMeshBuffer(1u << video::EVA_POSITION, stream, 0));
    }
    return mesh;
}

TEST(MeshSceneNode, EachBufferIsOneEntryAndShadowReceiversAddTheirOwn)
{
    boost::intrusive_ptr<CMeshDrawDriver> driver(new CMeshDrawDriver);
    // Manager and node are new in each pass, but the driver is shared, so its record is cleared
    // before rendering.
    for (bool receiver : {false, true}) {
        SCOPED_TRACE(receiver);
        boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(driver.get(), nullptr));
        manager->drawInit(driver.get());
        // The temporary pointer from meshOfThree is gone after this statement, so the node has to
        // hold its own reference to the mesh.
        boost::intrusive_ptr<CMeshSceneNode> node(new CMeshSceneNode(meshOfThree().get()));
        manager->getRootSceneNode()->addChild(node.get());
        node->setIsShadowReceiver(receiver);
        EXPECT_TRUE(node->onRegisterSceneNode(0));
        std::vector<u32> parts;
        for (const SRenderListEntry& entry : manager->getRenderList(ESNRP_SOLID)) {
            parts.push_back(entry.part);
        }
        // Parts count from 1, not 0: the three buffers give 1, 2 and 3.
        EXPECT_EQ(parts, (std::vector<u32>{1, 2, 3}));
        EXPECT_EQ(manager->getRenderList(ESNRP_SHADOW_RECEIVER).size(), receiver ? 3u : 0u);
        driver->drawnIndexCounts.clear();
        manager->renderLists(driver.get(), true);
        // A shadow receiver has 3 solid and 3 receiver entries, yet this call still makes only the
        // three draws 3, 6 and 9.
        EXPECT_EQ(driver->drawnIndexCounts, (std::vector<u32>{3, 6, 9}));
    }
}

TEST(MeshSceneNode, WithoutAMeshNothingIsRegisteredAndTheBoxIsEmpty)
{
    boost::intrusive_ptr<CMeshDrawDriver> driver(new CMeshDrawDriver);
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(driver.get(), nullptr));
    boost::intrusive_ptr<CMeshSceneNode> node(new CMeshSceneNode);
    manager->getRootSceneNode()->addChild(node.get());
    // Registration still returns true without a mesh; only the render list shows that nothing was
    // added.
    EXPECT_TRUE(node->onRegisterSceneNode(0));
    EXPECT_TRUE(manager->getRenderList(ESNRP_SOLID).empty());
    EXPECT_EQ(node->getMaterialCount(), 0u);
    EXPECT_EQ(node->getMaterial(0), nullptr);
    // Culling drops a node whose box is empty.
    EXPECT_GT(node->getBoundingBox().MinEdge.X, node->getBoundingBox().MaxEdge.X);
    // Asking for a part directly, past the render lists, must also draw nothing when there is no
    // mesh.
    node->render(1);
    EXPECT_TRUE(driver->drawnIndexCounts.empty());
}

TEST(MeshSceneNode, TheCullingModeStaysOutOfTheFlagBits)
{
    boost::intrusive_ptr<CMeshSceneNode> node(new CMeshSceneNode);
    // The two getters read separate settings: a new node answers frustum box to one and off to the
    // other, and setting the first to box leaves the second off.
    EXPECT_EQ(node->getAutomaticCulling(0), EAC_FRUSTUM_BOX);
    EXPECT_EQ(node->getCullingMode(), EAC_OFF);
    node->setAutomaticCulling(0, EAC_BOX);
    EXPECT_EQ(node->getAutomaticCulling(0), EAC_BOX);
    EXPECT_EQ(node->getCullingMode(), EAC_OFF);
    boost::intrusive_ptr<ISceneNode> copy = node->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getAutomaticCulling(0), EAC_BOX);
    EXPECT_EQ(copy->getType(), ESNT_MESH);
}

}  // namespace
}  // namespace tessel::scene
