// The Collada mesh node 'daem': registration and drawing by the mesh's
// buffer states, UIDs, the exact vertex box, and what it does not do.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "ColladaMeshFixtures.h"
#include "FileTestFolder.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IStaticBatch.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::collada {
namespace {

// Records the index counts of the buffers it draws.
class CNodeDrawDriver final : public video::IVideoDriver {
public:
    CNodeDrawDriver() : IVideoDriver(0xFFFFFFFFu) {}
    u32 getDriverType() const override { return 0; }
    video::IDrawCache* drawCached(const boost::intrusive_ptr<video::CVertexStreams>& /*streams*/,
                                  const video::SIndexStream& primitives, video::IDrawCache* cache,
                                  scene::CMeshBuffer* /*buffer*/) override
    {
        drawn.push_back(primitives.IndexCount);
        return cache;
    }
    std::vector<u32> drawn;
};

// A Collada mesh whose buffer i answers states[i] and draws 3 * (i + 1)
// indices; it notes what the node asks of it.
class CScriptedColladaMesh final : public IColladaMesh {
public:
    explicit CScriptedColladaMesh(std::vector<u32> bufferStates, const char* name = "wheel")
        : IColladaMesh(core::aabbox3df(-1, -1, -1, 1, 1, 1)), states(std::move(bufferStates))
    {
        setName(name);
        for (u32 i = 0; i < states.size(); ++i) {
            video::SIndexStream stream;
            stream.IndexCount = 3 * (i + 1);
            appendEntry(new scene::CMeshBuffer(1u << video::EVA_POSITION, stream, 0), nullptr, nullptr);
        }
    }
    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getBufferState(u32 pass, video::IVideoDriver* /*driver*/, u32 index) override
    {
        asked.push_back({pass, index});
        return states[index];
    }
    void onBufferDrawn(video::IVideoDriver* /*driver*/, u32 index) override { notified.push_back(index); }
    void onPrepareRegister() override { ++prepared; }
    void onAnimate(f32 timeMs) override { animated.push_back(timeMs); }
    const core::aabbox3df& getBoundingBox() const override
    {
        ++boxQueries;
        return IColladaMesh::getBoundingBox();
    }

    struct SAsked {
        u32 pass;
        u32 index;
        bool operator==(const SAsked&) const = default;
    };
    std::vector<u32> states;
    std::vector<SAsked> asked;
    std::vector<u32> notified;
    std::vector<f32> animated;
    u32 prepared = 0;
    mutable u32 boxQueries = 0;
};

class ColladaMeshSceneNodeTest : public ::testing::Test {
protected:
    ColladaMeshSceneNodeTest() : driver(new CNodeDrawDriver), manager(new scene::CSceneManager(driver.get(), nullptr))
    {
        manager->drawInit(driver.get());
    }
    boost::intrusive_ptr<CColladaMeshSceneNode> place(scene::IMesh* mesh)
    {
        boost::intrusive_ptr<CColladaMeshSceneNode> node(new CColladaMeshSceneNode(mesh));
        manager->getRootSceneNode()->addChild(node.get());
        return node;
    }
    std::vector<u32> parts(u32 pass) const
    {
        std::vector<u32> out;
        for (const scene::SRenderListEntry& entry : manager->getRenderList(pass)) {
            out.push_back(entry.part);
        }
        return out;
    }

    boost::intrusive_ptr<CNodeDrawDriver> driver;
    boost::intrusive_ptr<scene::CSceneManager> manager;
};

// States 4 and 16 register the buffer in the automatic pass (and in pass 8
// with flag 0x4000); 5 registers nothing and refreshes the mesh's box; any
// other state registers nothing.
TEST_F(ColladaMeshSceneNodeTest, RegistrationFollowsTheBufferStates)
{
    const struct {
        const char* what;
        std::vector<u32> states;
        bool secondPass;
        std::vector<u32> solid;
        std::vector<u32> secondary;
        u32 boxQueries;
    } cases[] = {
        {"draw and draw-and-notify", {16, 4}, false, {1, 2}, {}, 0},
        {"with the second pass", {16, 4}, true, {1, 2}, {1, 2}, 0},
        {"box refresh and unknown", {5, 7, 16}, true, {3}, {3}, 1},
        {"every buffer refreshing the box", {5, 5}, false, {}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager = new scene::CSceneManager(driver.get(), nullptr);
        manager->drawInit(driver.get());
        boost::intrusive_ptr<CScriptedColladaMesh> mesh(new CScriptedColladaMesh(c.states));
        boost::intrusive_ptr<CColladaMeshSceneNode> node = place(mesh.get());
        node->setSecondaryPassEnabled(c.secondPass);
        EXPECT_EQ(node->isSecondaryPassEnabled(), c.secondPass);
        mesh->boxQueries = 0;
        EXPECT_TRUE(node->onRegisterSceneNode(0));
        EXPECT_EQ(mesh->prepared, 1u);
        EXPECT_EQ(parts(scene::ESNRP_SOLID), c.solid);
        EXPECT_EQ(parts(scene::ESNRP_SHADOW_RECEIVER), c.secondary);
        EXPECT_EQ(mesh->boxQueries, c.boxQueries);
        for (const CScriptedColladaMesh::SAsked& asked : mesh->asked) {
            EXPECT_EQ(asked.pass, 0u);
        }
        node->remove();
    }
}

// Drawing sets the world transform, draws the buffer of the render id and,
// for a state with bit 2, tells the mesh; a buffer whose flag bit is set is
// drawn as it is without asking.
TEST_F(ColladaMeshSceneNodeTest, RenderDrawsTheBufferAndNotifiesByState)
{
    boost::intrusive_ptr<CScriptedColladaMesh> mesh(new CScriptedColladaMesh({4, 16, 4}));
    boost::intrusive_ptr<CColladaMeshSceneNode> node = place(mesh.get());
    node->setPosition(core::vector3df(1, 2, 3));
    node->updateAbsolutePosition();
    mesh->setBufferFlags(0x4);
    for (const u32 part : {1u, 2u, 3u, 0u, 9u}) {
        node->render(part);
    }
    EXPECT_EQ(driver->drawn, (std::vector<u32>{3, 6, 9}));
    EXPECT_EQ(mesh->notified, (std::vector<u32>{0}));
    EXPECT_EQ(mesh->asked, (std::vector<CScriptedColladaMesh::SAsked>{{1, 0}, {1, 1}}));
    EXPECT_EQ(driver->getTransform(video::ETS_WORLD), node->getAbsoluteTransformation());
    EXPECT_EQ(driver->getWorldBoundingBox(), node->getTransformedBoundingBox());
    EXPECT_EQ(node->getVertexCount(1), 0);
    EXPECT_EQ(node->getVertexCount(9), -1);
}

TEST_F(ColladaMeshSceneNodeTest, TheMeshStepsOnlyWhenTheNodeAnimates)
{
    boost::intrusive_ptr<CScriptedColladaMesh> mesh(new CScriptedColladaMesh({16}));
    boost::intrusive_ptr<CColladaMeshSceneNode> node = place(mesh.get());
    node->onAnimate(10.0f);
    node->setFlagBits(scene::ESNF_UPDATE_ENABLED, false);
    node->onAnimate(20.0f);
    EXPECT_EQ(mesh->animated, (std::vector<f32>{10.0f}));
}

// The instance's UID first; without one the mesh's name for a node without
// parent, else "<parent's UID>_<mesh name>", made once.
TEST_F(ColladaMeshSceneNodeTest, UidForms)
{
    boost::intrusive_ptr<CScriptedColladaMesh> mesh(new CScriptedColladaMesh({16}, "wheel"));
    boost::intrusive_ptr<CColladaMeshSceneNode> alone(new CColladaMeshSceneNode(mesh.get()));
    EXPECT_STREQ(alone->getUID(), "wheel");
    alone->setUID("Front_wheel");
    EXPECT_STREQ(alone->getUID(), "Front_wheel");

    boost::intrusive_ptr<CColladaMeshSceneNode> car(new CColladaMeshSceneNode(mesh.get()));
    car->setUID("Car");
    boost::intrusive_ptr<CColladaMeshSceneNode> first(new CColladaMeshSceneNode(mesh.get()));
    boost::intrusive_ptr<CColladaMeshSceneNode> second(new CColladaMeshSceneNode(mesh.get()));
    car->addChild(first.get());
    car->addChild(second.get());
    const char* made = first->getUID();
    EXPECT_STREQ(made, "Car_wheel");
    EXPECT_STREQ(second->getUID(), "Car_wheel");
    EXPECT_EQ(first->getUID(), made);
    EXPECT_EQ(car->getSceneNodeFromUID("Car_wheel"), first);
}

TEST_F(ColladaMeshSceneNodeTest, NotClonedMeshFixedTypeAndCulling)
{
    boost::intrusive_ptr<CScriptedColladaMesh> mesh(new CScriptedColladaMesh({16, 16}));
    boost::intrusive_ptr<CColladaMeshSceneNode> node(new CColladaMeshSceneNode(mesh.get()));
    EXPECT_FALSE(node->clone());
    boost::intrusive_ptr<CScriptedColladaMesh> other(new CScriptedColladaMesh({16}));
    node->setMesh(other.get());
    EXPECT_EQ(node->getMesh(), mesh);
    EXPECT_EQ(node->getType(), ESNT_COLLADA_MESH);
    EXPECT_EQ(node->getAutomaticCulling(0), scene::EAC_FRUSTUM_BOX);
    node->setAutomaticCulling(0, scene::EAC_BOX);
    EXPECT_EQ(node->getAutomaticCulling(0), scene::EAC_BOX);
    EXPECT_EQ(node->getCullingMode(), scene::EAC_OFF);
    EXPECT_EQ(node->getMaterialCount(), 2u);
    EXPECT_EQ(node->getBatchKey(), -1);
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
}

// Records what a node asks of the static batch its buffers lie in.
class CRecordingStaticBatch final : public scene::IStaticBatch {
public:
    void reAddBuffer(u32 entry, scene::CMeshBuffer* buffer, s32 key, bool visible, video::CMaterial* /*material*/,
                     u8 /*technique*/, video::CMaterialVertexAttributeMap* /*map*/) override
    {
        calls.push_back("add " + std::to_string(entry) + " key " + std::to_string(key) + (visible ? " shown" : "") +
                        (buffer != nullptr ? "" : " null"));
    }
    void setEntryVisible(u32 entry, bool visible) override
    {
        calls.push_back("show " + std::to_string(entry) + (visible ? " on" : " off"));
    }
    std::vector<std::string> calls;
};

// Shown again, a node hands back the batched buffers another node took over
// (under its own batch key) and becomes their owner; each batched entry
// follows the visibility; buffers outside a batch are left alone.
TEST_F(ColladaMeshSceneNodeTest, VisibilityHandsBatchedBuffersBack)
{
    boost::intrusive_ptr<CScriptedColladaMesh> mesh(new CScriptedColladaMesh({16, 16, 16}));
    // The node hears of its visibility through its parent (a node is not
    // told of its own setVisible).
    boost::intrusive_ptr<scene::CEmptySceneNode> group(new scene::CEmptySceneNode());
    manager->getRootSceneNode()->addChild(group.get());
    boost::intrusive_ptr<CColladaMeshSceneNode> node(new CColladaMeshSceneNode(mesh.get()));
    group->addChild(node.get());
    boost::intrusive_ptr<CColladaMeshSceneNode> other = place(mesh.get());
    node->setBatchKey(7);
    CRecordingStaticBatch batch;
    mesh->getMeshBuffer(0)->getStaticBatchRecord() = {&batch, other.get(), 3};
    mesh->getMeshBuffer(2)->getStaticBatchRecord() = {&batch, node.get(), 5};

    group->setVisible(false);
    EXPECT_EQ(batch.calls, (std::vector<std::string>{"show 3 off", "show 5 off"}));
    EXPECT_EQ(mesh->getMeshBuffer(0)->getStaticBatchRecord().Owner, other.get());

    batch.calls.clear();
    group->setVisible(true);
    EXPECT_EQ(batch.calls, (std::vector<std::string>{"add 3 key 7 shown", "show 3 on", "show 5 on"}));
    EXPECT_EQ(mesh->getMeshBuffer(0)->getStaticBatchRecord().Owner, node.get());
    EXPECT_EQ(mesh->getMeshBuffer(1)->getStaticBatchRecord().Batch, nullptr);
}

// With flag 0x800 the box holds every vertex in world space and the
// children's boxes, grown from the origin (not from the empty box); without
// it, the mesh's stored box moved.
TEST(ColladaMeshSceneNodeBoxTest, TheExactBoxStartsFromTheOrigin)
{
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    boost::intrusive_ptr<CColladaResFileManager> manager(new CColladaResFileManager(fileSystem.get()));
    boost::intrusive_ptr<video::IVideoDriver> driver = video::createNullDriver(nullptr);
    bdae::MeshData quad = tesseltest::quadMeshData(2.0f);
    // The stored box is wider than the vertices: the exact box does not read it.
    quad.box = {-9, -9, -9, 9, 9, 9};
    const std::vector<u8> bytes = tesseltest::geometryResource(quad);
    folder.write("quad.bdae", std::string(bytes.begin(), bytes.end()));
    CColladaDatabase db(manager->load("quad.bdae", 0), nullptr);
    const u8* geometry =
        db.getArrayElement(db.getResFile()->getRoot() + res::layout::RootGeometries, res::layout::GeometrySize, 0);
    boost::intrusive_ptr<CColladaMesh> mesh(
        new CColladaMesh(db, driver.get(), geometry, {4, false, 6}, {4, false, 6}, true, 0));
    boost::intrusive_ptr<CColladaMeshSceneNode> node(new CColladaMeshSceneNode(mesh.get()));
    boost::intrusive_ptr<scene::CEmptySceneNode> child(new scene::CEmptySceneNode());
    node->addChild(child.get());
    node->setPosition(core::vector3df(0, 0, 5));
    node->updateAbsolutePositionRecursive(true, true);
    EXPECT_EQ(node->getTransformedBoundingBox(), core::aabbox3df(-9, -9, -4, 9, 9, 14));

    node->setBoundingBoxPositioning(true);
    node->setPosition(core::vector3df(0, 0, 6));
    node->updateAbsolutePositionRecursive(true, true);
    // The vertices reach x 3, y 1, z 6; the empty child adds its unit box
    // around its position (0, 0, 6).
    const core::aabbox3df exact(-0.5f, -0.5f, 0, 3, 1, 6.5f);
    EXPECT_EQ(node->getTransformedBoundingBox(), exact);
    // Cached until the node moves again.
    EXPECT_EQ(node->getFlags() & scene::ESNF_BOX_DIRTY, 0u);
    EXPECT_EQ(node->getTransformedBoundingBox(), exact);
}

}  // namespace
}  // namespace tessel::collada
