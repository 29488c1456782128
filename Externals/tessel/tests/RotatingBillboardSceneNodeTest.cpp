// The rotating billboard 'crns' built from writer-made controller scene node
// records: its quad faces the camera and turns with the camera's distance,
// its size and colour attributes, the visibility test and the draw.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RendererCreationFixtures.h"
#include "bdae/Scene.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRotatingBillboardSceneNode.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SIndexStream.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::collada {
namespace {

using SVertex = CRotatingBillboardSceneNode::SVertex;

// Notes each draw: the primitive, the vertex range, the world transform,
// the depth comparison in force and the vertices the buffer holds.
class CBillboardRecordingDriver final : public video::CNullDriver {
public:
    struct SDraw {
        u16 primitive;
        u32 firstVertex;
        u32 endVertex;
        core::matrix4 world;
        video::E_COMPARE_FUNC depthFunc;
        std::vector<SVertex> vertices;
    };

    CBillboardRecordingDriver() : CNullDriver(nullptr) {}

    bool drawImpl(const boost::intrusive_ptr<video::CVertexStreams>& streams, const video::SIndexStream& primitives,
                  u32 argument) override
    {
        SDraw draw{primitives.PrimitiveType,
                   primitives.FirstVertex,
                   primitives.EndVertex,
                   getTransform(video::ETS_WORLD),
                   getRequestedRenderState().getDepthFunc(),
                   {}};
        const video::IBuffer* buffer = streams->getStreams()[0].Buffer.get();
        const auto* data = static_cast<const SVertex*>(buffer->getClientData());
        draw.vertices.assign(data, data + streams->getVertexCount());
        draws.push_back(draw);
        return CNullDriver::drawImpl(streams, primitives, argument);
    }

    std::vector<SDraw> draws;
};

core::vector3df positionOf(const SVertex& vertex)
{
    return core::vector3df(vertex.position[0], vertex.position[1], vertex.position[2]);
}

class RotatingBillboardTest : public ::testing::Test {
protected:
    RotatingBillboardTest()
        : fileSystem(new io::CFileSystem(&folder.fs())), files(new CColladaResFileManager(fileSystem.get()))
    {
        driver->getMaterialRendererManager()->setDefaultEffectDatabaseOpener(
            [this](const char*, video::IMaterialRendererFactory*) {
                return std::make_unique<tesseltest::CTestEffectDatabase>(counts);
            });
        manager->drawInit(driver.get());
    }

    // A file of billboard records, "plain" (an id alone) first.
    CColladaDatabase load(const std::vector<bdae::ControllerSceneNode>& records)
    {
        bdae::Scene scene;
        scene.controllerSceneNodes = {"plain"};
        scene.controllerSceneNodes.insert(scene.controllerSceneNodes.end(), records.begin(), records.end());
        const std::vector<u8> bytes = bdae::buildResource(scene);
        folder.write("glow.bdae", std::string(bytes.begin(), bytes.end()));
        return CColladaDatabase("glow.bdae");
    }
    boost::intrusive_ptr<CRotatingBillboardSceneNode> make(const CColladaDatabase& db, const char* id)
    {
        boost::intrusive_ptr<CRotatingBillboardSceneNode> node(
            new CRotatingBillboardSceneNode(db, driver.get(), db.getControllerSceneNode(id), nullptr));
        manager->getRootSceneNode()->addChild(node.get());
        return node;
    }
    // A glow of the given rotation values, 1 x 1, at the origin.
    boost::intrusive_ptr<CRotatingBillboardSceneNode> glow(f32 scale, f32 offset)
    {
        bdae::ControllerSceneNode record("glow");
        record.width = 1;
        record.height = 1;
        record.rotationScale = scale;
        record.rotationOffset = offset;
        return make(load({record}), "glow");
    }
    // The active camera at `position` looking at `target`; its transforms go
    // to the driver as drawing the camera does.
    void look(const core::vector3df& position, const core::vector3df& target)
    {
        if (!camera) {
            camera = new scene::CCameraSceneNode(-1, position, target);
            manager->getRootSceneNode()->addChild(camera.get());
            manager->setActiveCamera(camera.get());
        }
        camera->setPosition(position);
        camera->setTarget(target);
        camera->updateAbsolutePosition();
        camera->updateView();
        camera->render(0);
    }
    boost::intrusive_ptr<video::CMaterial> plainMaterial()
    {
        return new video::CMaterial(
            driver->getMaterialRendererManager()->getDefaultRenderer(driver.get(), 12, nullptr).get());
    }
    // Entries of `node` in every render list.
    u32 registered(const scene::ISceneNode* node) const
    {
        u32 count = 0;
        for (u32 pass = 0; pass < scene::ESNRP_FIRST; ++pass) {
            for (const scene::SRenderListEntry& entry : manager->getRenderList(pass)) {
                count += entry.node == node ? 1 : 0;
            }
        }
        return count;
    }

    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> files;
    tesseltest::CTestEffectDatabase::SCounts counts;
    boost::intrusive_ptr<CBillboardRecordingDriver> driver = new CBillboardRecordingDriver;
    boost::intrusive_ptr<scene::CSceneManager> manager = new scene::CSceneManager(driver.get(), nullptr);
    boost::intrusive_ptr<scene::CCameraSceneNode> camera;
};

TEST_F(RotatingBillboardTest, RecordsBecomeBillboards)
{
    bdae::ControllerSceneNode record("sun");
    record.name = "sun-glow";
    record.width = 3;
    record.height = 2;
    record.rotationScale = 0.5f;
    record.rotationOffset = -0.25f;
    const CColladaDatabase db = load({record});

    const boost::intrusive_ptr<CRotatingBillboardSceneNode> sun = make(db, "sun");
    EXPECT_EQ(sun->getType(), scene::makeSceneNodeType('c', 'r', 'n', 's'));
    EXPECT_STREQ(sun->getUID(), "sun");
    EXPECT_EQ(sun->getName(), "sun-glow");
    EXPECT_EQ(sun->getID(), -1);
    EXPECT_EQ(sun->getPosition(), core::vector3df(0, 0, 0));
    EXPECT_EQ(sun->getScale(), core::vector3df(1, 1, 1));
    EXPECT_FLOAT_EQ(sun->getWidth(), 3);
    EXPECT_FLOAT_EQ(sun->getHeight(), 2);
    EXPECT_FLOAT_EQ(sun->getRotationScale(), 0.5f);
    EXPECT_FLOAT_EQ(sun->getRotationOffset(), -0.25f);
    // An empty box, never grown.
    EXPECT_GT(sun->getBoundingBox().MinEdge.X, sun->getBoundingBox().MaxEdge.X);

    // Four vertices of 36 bytes in one buffer; texture coordinates in vertex
    // order; opaque white.
    ASSERT_NE(sun->getVertexStreams(), nullptr);
    EXPECT_EQ(sun->getVertexStreams()->getVertexCount(), 4u);
    EXPECT_EQ(sun->getVertexStreams()->getStreams()[0].Buffer->getSize(), 144u);
    const f32 uv[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (u32 v = 0; v < 4; ++v) {
        EXPECT_EQ(sun->getVertices()[v].texCoord[0], uv[v][0]) << v;
        EXPECT_EQ(sun->getVertices()[v].texCoord[1], uv[v][1]) << v;
        EXPECT_EQ(std::memcmp(sun->getVertices()[v].color, "\xff\xff\xff\xff", 4), 0) << v;
    }
    EXPECT_EQ(sun->getVertexColor(), video::SColor(255, 255, 255, 255));

    // A record without a size is 1 x 1, as a zero size given later is.
    const boost::intrusive_ptr<CRotatingBillboardSceneNode> plain = make(db, "plain");
    EXPECT_EQ(plain->getName(), "");
    EXPECT_FLOAT_EQ(plain->getWidth(), 1);
    EXPECT_FLOAT_EQ(plain->getHeight(), 1);
    const struct {
        f32 width, height, wantWidth, wantHeight;
    } sizes[] = {{0, 0, 1, 1}, {4, 0, 4, 1}, {0, 5, 1, 5}, {-2, 0.5f, -2, 0.5f}};
    for (const auto& c : sizes) {
        sun->setSize(c.width, c.height);
        EXPECT_FLOAT_EQ(sun->getWidth(), c.wantWidth) << c.width;
        EXPECT_FLOAT_EQ(sun->getHeight(), c.wantHeight) << c.height;
    }
}

// The quad for a camera on the +Z axis looking at the node at the origin
// (the camera's right is world +X, up +Y, view direction -Z): it faces the
// camera, keeps its size, and has turned about the view direction by
// distance / 50 x pi x scale + offset.
TEST_F(RotatingBillboardTest, TheQuadFacesTheCameraAndTurnsWithDistance)
{
    const f32 pi = 3.1415927f;
    const struct {
        f32 distance, scale, offset, angle;
    } cases[] = {
        {10, 1, 0, 10 / 50.0f * pi},
        {25, 0.5f, 0.1f, 25 / 50.0f * pi * 0.5f + 0.1f},
        {10, 0, 0.3f, 0.3f},
        // On the node: the offset alone.
        {0, 2, 0.4f, 0.4f},
        // A negative angle turns the other way.
        {20, -1, 0, -20 / 50.0f * pi},
        {0, 1, -0.5f, -0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " scale " << c.scale << " offset " << c.offset);
        const boost::intrusive_ptr<CRotatingBillboardSceneNode> node = glow(c.scale, c.offset);
        node->setSize(1.5f, 0.75f);
        node->updateAbsolutePosition();
        // A camera on the node looks along -Z all the same.
        look(core::vector3df(0, 0, c.distance), core::vector3df(0, 0, c.distance - 1));
        node->render(0);
        EXPECT_TRUE(driver->draws.empty());

        const SVertex* v = node->getVertices();
        const core::vector3df p[4] = {positionOf(v[0]), positionOf(v[1]), positionOf(v[2]), positionOf(v[3])};
        const core::vector3df right = (p[0] + p[1] - p[2] - p[3]) * 0.25f;
        const core::vector3df up = (p[1] - p[0]) * 0.5f;
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].normal[0], 0, 1e-5f);
            EXPECT_NEAR(v[i].normal[1], 0, 1e-5f);
            EXPECT_NEAR(v[i].normal[2], 1, 1e-5f);
        }
        // In the plane facing the camera, width and height twice the size.
        EXPECT_NEAR(right.Z, 0, 1e-4f);
        EXPECT_NEAR(up.Z, 0, 1e-4f);
        EXPECT_NEAR((p[3] - p[2]).Z, 0, 1e-4f);
        EXPECT_NEAR(right.getLength(), 3.0f, 1e-4f);
        EXPECT_NEAR(up.getLength(), 1.5f, 1e-4f);
        EXPECT_NEAR(right.dotProduct(up), 0, 1e-4f);
        // Turned from the screen's right (world +X) about +Z.
        EXPECT_NEAR(std::atan2(right.Y, right.X), c.angle, 1e-4f);
        EXPECT_NEAR(std::atan2(-up.X, up.Y), c.angle, 1e-4f);
        // Centred on the node's screen position, between the camera and
        // the node.
        const core::vector3df centre = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
        EXPECT_NEAR(centre.X, 0, 1e-4f);
        EXPECT_NEAR(centre.Y, 0, 1e-4f);
        EXPECT_NEAR(centre.Z, c.distance - 2, 1e-3f);
        node->remove();
    }
}

// Off the axis, the centre of the quad lies on the ray from the camera
// through the node's screen position.
TEST_F(RotatingBillboardTest, TheCentreIsSeenWhereTheNodeIs)
{
    const boost::intrusive_ptr<CRotatingBillboardSceneNode> node = glow(0, 0);
    node->setPosition(core::vector3df(3, -2, 0));
    node->updateAbsolutePosition();
    look(core::vector3df(0, 0, 20), core::vector3df(0, 0, 0));
    // The screen position divides by the projected depth, which differs
    // from the distance by about twice the near plane: a near plane close
    // to the camera keeps that small.
    camera->setNearValue(0.01f);
    camera->render(0);
    node->render(0);
    const SVertex* v = node->getVertices();
    const core::vector3df centre = (positionOf(v[0]) + positionOf(v[1]) + positionOf(v[2]) + positionOf(v[3])) * 0.25f;
    const core::vector3df toCentre = centre - core::vector3df(0, 0, 20);
    const core::vector3df toNode = core::vector3df(3, -2, -20);
    EXPECT_NEAR(toCentre.X / -toCentre.Z, toNode.X / -toNode.Z, 2e-3f);
    EXPECT_NEAR(toCentre.Y / -toCentre.Z, toNode.Y / -toNode.Z, 2e-3f);
}

TEST_F(RotatingBillboardTest, WithoutCameraNothingIsRebuilt)
{
    const boost::intrusive_ptr<CRotatingBillboardSceneNode> node = glow(1, 0);
    node->setMaterial(plainMaterial().get());
    node->render(1);
    EXPECT_TRUE(driver->draws.empty());
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(positionOf(node->getVertices()[i]), core::vector3df(0, 0, 0));
    }
}

TEST_F(RotatingBillboardTest, DrawsOneStripWithoutDepthComparison)
{
    const boost::intrusive_ptr<CRotatingBillboardSceneNode> node = glow(1, 0);
    node->updateAbsolutePosition();
    look(core::vector3df(0, 0, 10), core::vector3df(0, 0, 0));
    driver->setTransform(video::ETS_WORLD, core::matrix4().setTranslation(core::vector3df(5, 5, 5)));

    // Without a material nothing is drawn.
    node->render(1);
    EXPECT_TRUE(driver->draws.empty());

    node->setMaterial(plainMaterial().get());
    node->render(0);
    EXPECT_TRUE(driver->draws.empty());
    node->render(1);
    ASSERT_EQ(driver->draws.size(), 1u);
    const CBillboardRecordingDriver::SDraw& draw = driver->draws[0];
    EXPECT_EQ(draw.primitive, video::EPT_TRIANGLE_STRIP);
    EXPECT_EQ(draw.firstVertex, 0u);
    EXPECT_EQ(draw.endVertex, 4u);
    EXPECT_EQ(draw.world, core::matrix4());
    EXPECT_EQ(draw.depthFunc, video::ECFN_ALWAYS);
    // The buffer holds what the node built.
    ASSERT_EQ(draw.vertices.size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(positionOf(draw.vertices[i]), positionOf(node->getVertices()[i])) << i;
    }
    // The pass's own comparison is back after the draw.
    EXPECT_EQ(driver->getRequestedRenderState().getDepthFunc(), video::ECFN_LEQUAL);
}

struct SVisibilityCalls {
    std::vector<CRotatingBillboardSceneNode::SVisibilityPositions> seen;
    bool hidden = false;
};

bool recordVisibility(const CRotatingBillboardSceneNode::SVisibilityPositions* positions, void* user)
{
    auto* calls = static_cast<SVisibilityCalls*>(user);
    calls->seen.push_back(*positions);
    return calls->hidden;
}

TEST_F(RotatingBillboardTest, AVisibilityTestAnsweringTrueKeepsTheNodeOutOfTheLists)
{
    const boost::intrusive_ptr<CRotatingBillboardSceneNode> node = glow(1, 0);
    node->setMaterial(plainMaterial().get());
    node->setPosition(core::vector3df(1, 2, 3));
    node->updateAbsolutePosition();
    look(core::vector3df(0, 0, 10), core::vector3df(0, 0, 0));

    // Without a test: registered, and the walk goes on into the children.
    // (The lists keep their entries until a draw: count what is added.)
    EXPECT_TRUE(node->onRegisterSceneNode(0));
    EXPECT_EQ(registered(node.get()), 1u);

    SVisibilityCalls calls;
    node->setVisibilityTest(&recordVisibility, &calls);
    for (const bool hidden : {true, false}) {
        calls.hidden = hidden;
        const u32 before = registered(node.get());
        EXPECT_TRUE(node->onRegisterSceneNode(0));
        EXPECT_EQ(registered(node.get()) - before, hidden ? 0u : 1u) << hidden;
    }
    ASSERT_EQ(calls.seen.size(), 2u);
    EXPECT_EQ(calls.seen[0].node, core::vector3df(1, 2, 3));
    EXPECT_EQ(calls.seen[0].camera, core::vector3df(0, 0, 10));
}

TEST_F(RotatingBillboardTest, SizeAndColourRoundTripAsAttributes)
{
    const boost::intrusive_ptr<CRotatingBillboardSceneNode> node = glow(1, 0);
    node->setSize(2.5f, 4);
    node->setVertexColor(video::SColor(128, 10, 20, 30));
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    node->serializeAttributes(attributes.get());
    EXPECT_FLOAT_EQ(attributes->getFloat("Width"), 2.5f);
    EXPECT_FLOAT_EQ(attributes->getFloat("Height"), 4);
    EXPECT_EQ(attributes->getColor("VColor"), video::SColor(128, 10, 20, 30));

    const boost::intrusive_ptr<CRotatingBillboardSceneNode> copy = make(load({}), "plain");
    copy->deserializeAttributes(attributes.get());
    EXPECT_FLOAT_EQ(copy->getWidth(), 2.5f);
    EXPECT_FLOAT_EQ(copy->getHeight(), 4);
    EXPECT_EQ(copy->getVertexColor(), video::SColor(128, 10, 20, 30));
    // Only the first vertex takes the colour.
    EXPECT_EQ(std::memcmp(copy->getVertices()[1].color, "\xff\xff\xff\xff", 4), 0);
    const auto* uploaded =
        static_cast<const SVertex*>(copy->getVertexStreams()->getStreams()[0].Buffer->getClientData());
    EXPECT_EQ(std::memcmp(uploaded[0].color, "\n\x14\x1e\x80", 4), 0);

    // A zero size read back is 1 x 1.
    attributes->setFloat("Width", 0);
    attributes->setFloat("Height", 0);
    copy->deserializeAttributes(attributes.get());
    EXPECT_FLOAT_EQ(copy->getWidth(), 1);
    EXPECT_FLOAT_EQ(copy->getHeight(), 1);
}

}  // namespace
}  // namespace tessel::collada
