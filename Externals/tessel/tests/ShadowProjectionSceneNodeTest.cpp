// Planar shadows: the technique each driver gets, the render-list entries,
// the two passes, the flattening matrix and what the shadow follows.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/ShadowProjection.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CShadowProjectionSceneNode.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using scene::CShadowProjectionSceneNode;

// A programmable null driver (renderers are built from effects) that keeps
// what each draw was made with.
class CDrawRecordingDriver : public video::CNullDriver {
public:
    CDrawRecordingDriver() : video::CNullDriver(nullptr) {}
    u32 getDriverType() const override { return 16; }

    struct SDraw {
        u8 technique;
        bool colorWrites;
        core::matrix4 world;
    };
    std::vector<SDraw> draws;

protected:
    bool drawImpl(const boost::intrusive_ptr<video::CVertexStreams>& streams, const video::SIndexStream& primitives,
                  u32 argument) override
    {
        // The state is copied at the moment of the draw because the two passes change technique
        // and colour mask between them; afterwards just the final state could be seen.
        draws.push_back({getCurrentTechnique(), getColorMask(0), getTransform(video::ETS_WORLD)});
        return video::CNullDriver::drawImpl(streams, primitives, argument);
    }
};

constexpr u32 kCubeAttributes = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);

class ShadowProjectionSceneNodeTest : public ::testing::Test {
protected:
    ShadowProjectionSceneNodeTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          resFiles(new collada::CColladaResFileManager(fileSystem.get())),
          driver(new CDrawRecordingDriver)
    {
        // The effect package is built in memory and stored under kEffectFile before any shadow
        // node is made, since the node takes its material from that effect.
        const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(bdae::shadowProjection()));
        folder.write(CShadowProjectionSceneNode::kEffectFile, std::string(bytes.begin(), bytes.end()));
        manager = new scene::CSceneManager(driver.get(), fileSystem.get());
        caster = new scene::CEmptySceneNode;
        manager->getRootSceneNode()->addChild(caster.get());
        light = video::CLight::create();
        // The camera stands at z = -10 and looks towards the origin, so objects near the origin
        // are in view and one at z = -30 is behind it.
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -10), core::vector3df(0, 0, 0));
        manager->getRootSceneNode()->addChild(camera.get());
        manager->setActiveCamera(camera.get());
    }

    // A unit cube around the origin, with corners at plus and minus 0.5 on each axis.
    boost::intrusive_ptr<scene::IMesh> cube() const
    {
        return scene::CPrimitiveMeshBuilder::buildCubeMesh(kCubeAttributes, driver.get(), core::vector3df(1, 1, 1),
                                                           core::vector3df(0, 0, 0), video::EBU_NONE,
                                                           video::SColor(255, 255, 255, 255));
    }
    boost::intrusive_ptr<CShadowProjectionSceneNode> makeShadow(u32 choice,
                                                                video::SColor color = video::SColor(128, 0, 0, 0))
    {
        // The plane arguments 0, 1, 0, -1 describe y - 1 = 0, the level plane at height 1, which
        // the expected matrices below have to use too. The pointer returned by cube() ends with
        // this statement, so the mesh lives on through the node's own reference.
        boost::intrusive_ptr<CShadowProjectionSceneNode> shadow(new CShadowProjectionSceneNode(
            driver.get(), cube().get(), caster.get(), light.get(), choice, 0, 1, 0, -1, color));
        manager->getRootSceneNode()->addChild(shadow.get());
        return shadow;
    }
    void setLightPosition(const core::vector3df& position)
    {
        core::matrix4* matrix = light->getTransformationHolder().getWritable();
        // ASSERT_NE leaves this helper but not the calling test, which would carry on with the
        // light where it was.
        ASSERT_NE(matrix, nullptr);
        matrix->setTranslation(position);
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the log can still be printed, and it
        // is printed just for failed tests.
        if (HasFailure()) {
            for (const tesseltest::RecordingLogger::Message& m : log.messages) {
                std::printf("logged: %s %s\n", m.text.c_str(), m.hint.c_str());
            }
        }
    }
    bool logged(const std::string& text) const
    {
        return std::any_of(log.messages.begin(), log.messages.end(),
                           [&](const tesseltest::RecordingLogger::Message& m) { return m.text == text; });
    }

    // Members are destroyed in reverse order: the references to camera, light and caster go before
    // the manager, then the driver and file system, and the string heap last.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<CDrawRecordingDriver> driver;
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<scene::CSceneManager> manager;
    boost::intrusive_ptr<scene::ISceneNode> caster;
    boost::intrusive_ptr<video::CLight> light;
    boost::intrusive_ptr<scene::CCameraSceneNode> camera;
};

constexpr const char* kNoStencil =
    "Can't use stencil technique in CShadowProjectionSceneNode as the driver does not support stencil buffer";
constexpr const char* kNoSeparateBlending =
    "Can't use FramebufferAlpha technique in CShadowProjectionSceneNode as the driver does not support separate "
    "blending";

TEST_F(ShadowProjectionSceneNodeTest, TechniquesFollowTheChoiceAndTheDriver)
{
    // first and second are the techniques of the passes, with 255 for no second pass. The pair 2
    // and 3 is the two-pass technique, where a missing feature or an unknown choice ends up. The
    // clear value 127 appears just when stencil is really used; the other rows leave it at 0.
    struct Case {
        u32 choice;
        bool stencil;
        bool separateBlending;
        u8 first;
        u8 second;
        const char* error;
        u8 clearStencil;
    } cases[] = {
        {0, true, true, 0, 255, nullptr, 127},
        {0, false, true, 2, 3, kNoStencil, 0},
        {1, true, true, 2, 3, nullptr, 0},
        {2, true, true, 1, 255, nullptr, 0},
        {2, true, false, 2, 3, kNoSeparateBlending, 0},
        // Any other value is drawn with the two passes, and said to be wrong.
        {3, true, true, 2, 3, "Unknown technique 3 in CShadowProjectionSceneNode, using the two-pass technique", 0},
        {0xFFFFFFFFu, true, true, 2, 3,
         "Unknown technique 4294967295 in CShadowProjectionSceneNode, using the two-pass technique", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        // The features must be set before the node is made, because it settles its techniques in
        // the constructor. Resetting the clear value removes the 127 of an earlier row.
        driver->setFeature(video::EVDF_STENCIL_BUFFER, c.stencil);
        driver->setFeature(video::EVDF_BLENDING_SEPARATE, c.separateBlending);
        driver->setClearStencil(0);
        log.messages.clear();
        boost::intrusive_ptr<CShadowProjectionSceneNode> shadow = makeShadow(c.choice);
        std::vector<std::string> errors;
        for (const tesseltest::RecordingLogger::Message& m : log.messages) {
            // Messages of other levels are passed over, so that the comparison covers errors
            // alone.
            if (m.level == ELL_ERROR) {
                errors.push_back(m.text);
            }
        }
        EXPECT_EQ(shadow->getFirstTechnique(), c.first);
        EXPECT_EQ(shadow->getSecondTechnique(), c.second);
        EXPECT_EQ(driver->getClearStencil(), c.clearStencil);
        EXPECT_EQ(errors, c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        // The root node also holds the shadow, so dropping the local pointer would not be enough
        // to keep it out of the later cases.
        shadow->remove();
    }
}

TEST_F(ShadowProjectionSceneNodeTest, TheEffectGivesTheMaterial)
{
    boost::intrusive_ptr<CShadowProjectionSceneNode> shadow = makeShadow(1, video::SColor(200, 10, 20, 30));
    EXPECT_EQ(shadow->getType(), scene::makeSceneNodeType('s', 'h', 'd', 'p'));
    video::CMaterial* material = shadow->getShadowMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_STREQ(material->getMaterialRenderer()->getName(), "ShadowProjection");
    // The null driver's placeholder programs use no parameters, so the
    // colour itself is checked on a real program by the GL test.
    EXPECT_EQ(shadow->getShadowColor(), video::SColor(200, 10, 20, 30));
    EXPECT_FLOAT_EQ(shadow->getPlane().D, -1.0f);

    shadow->setIsShadowReceiver(true);
    // The request to receive shadows is ignored: the node still reports false after being set to
    // true.
    EXPECT_FALSE(shadow->isShadowReceiver());
}

TEST_F(ShadowProjectionSceneNodeTest, StencilRegistersOneEntryAndTwoPassTwoDrawnInOrder)
{
    driver->setFeature(video::EVDF_STENCIL_BUFFER, true);
    boost::intrusive_ptr<CShadowProjectionSceneNode> stencil = makeShadow(0);
    // The two false arguments leave the render lists filled after drawing, so that their sizes can
    // be checked.
    manager->drawAll(nullptr, false, false);
    EXPECT_EQ(manager->getRenderList(scene::ESNRP_SHADOW).size(), 1u);
    ASSERT_EQ(driver->draws.size(), 1u);
    EXPECT_EQ(driver->draws[0].technique, CShadowProjectionSceneNode::ET_STENCIL);
    EXPECT_TRUE(driver->draws[0].colorWrites);
    // Empties the kept lists before the second shadow.
    manager->renderLists(driver.get(), true);
    stencil->remove();

    driver->draws.clear();
    boost::intrusive_ptr<CShadowProjectionSceneNode> twoPass = makeShadow(1);
    manager->drawAll(nullptr, false, false);
    EXPECT_EQ(manager->getRenderList(scene::ESNRP_SHADOW).size(), 2u);
    ASSERT_EQ(driver->draws.size(), 2u);
    EXPECT_EQ(driver->draws[0].technique, CShadowProjectionSceneNode::ET_TWO_PASS_DEPTH);
    // The first pass draws with colour writes off, and the second turns them on again to shade, so
    // the order of the two list entries matters.
    EXPECT_FALSE(driver->draws[0].colorWrites);
    EXPECT_EQ(driver->draws[1].technique, CShadowProjectionSceneNode::ET_TWO_PASS_SHADE);
    EXPECT_TRUE(driver->draws[1].colorWrites);
    // The mask must be on again after the frame, or whatever is drawn next would lose its colour
    // output.
    EXPECT_TRUE(driver->getColorMask(0) && driver->getColorMask(3));
    // Both passes need the same matrix, so that the shading lands on the surface the first pass
    // laid down.
    EXPECT_EQ(driver->draws[0].world, driver->draws[1].world);
}

// The planar matrix is a projection, so the result has to be divided by W. With the light at (0,
// 10, 0) and the plane y = 1, the point (1, 5, 0) gives X = 9, Y = 5, W = 5, and so (1.8, 1, 0). A
// point level with that light would give W = 0 and cannot be projected.
core::vector3df project(const core::matrix4& m, const core::vector3df& p)
{
    core::vector4df out;
    m.transformVect(out, core::vector4df(p.X, p.Y, p.Z, 1.0f));
    return core::vector3df(out.X / out.W, out.Y / out.W, out.Z / out.W);
}

TEST(PlanarShadowMatrix, PointsMoveAlongTheLightRayOntoThePlane)
{
    // In the last row the normal (4, 0, 0) is brought to length 1 while D stays -2, giving x = 2.
    // The ray from (6, 0, 0) through (4, 2, 2) gains 2 in Y and Z for each 2 it loses in X, so it
    // meets the plane at (2, 4, 4).
    struct Case {
        core::plane3df plane;
        core::vector3df light;
        core::vector3df point;
        core::vector3df expected;
    } cases[] = {
        {core::plane3df(0, 1, 0, -1), {0, 10, 0}, {1, 5, 0}, {1.8f, 1, 0}},
        // A point of the plane stays put.
        {core::plane3df(0, 1, 0, -1), {0, 10, 0}, {3, 1, -2}, {3, 1, -2}},
        // The normal is normalised; D is taken as it is (the plane x = 2).
        {core::plane3df(4, 0, 0, -2), {6, 0, 0}, {4, 2, 2}, {2, 4, 4}},
    };
    for (const Case& c : cases) {
        const core::vector3df out =
            project(CShadowProjectionSceneNode::makePlanarShadowMatrix(c.light, c.plane), c.point);
        EXPECT_NEAR(out.X, c.expected.X, 1e-5f);
        EXPECT_NEAR(out.Y, c.expected.Y, 1e-5f);
        EXPECT_NEAR(out.Z, c.expected.Z, 1e-5f);
    }
    const core::matrix4 m = CShadowProjectionSceneNode::makePlanarShadowMatrix({0, 10, 0}, core::plane3df(0, 1, 0, -1));
    // d = 9: the diagonal, then the light's row times the plane.
    const f32 expected[16] = {9, 0, 0, 0, 0, -1, 0, -1, 0, 0, 9, 0, 0, 10, 0, 10};
    // d is the normal times the light position plus D, 10 - 1 = 9. From d on the diagonal the
    // product of light and plane is taken away: element 5 is 9 - 10 * 1 = -1, element 13 is -(10 *
    // -1) = 10, and element 15 is 9 - (1 * -1) = 10.
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
    }
}

TEST_F(ShadowProjectionSceneNodeTest, MovingTheLightOrTheCasterShowsInTheNextFrame)
{
    boost::intrusive_ptr<CShadowProjectionSceneNode> shadow = makeShadow(1);
    // Must match the plane that makeShadow passes to the node, or the expected matrices would
    // flatten onto another one.
    const core::plane3df plane(0, 1, 0, -1);
    setLightPosition({0, 10, 0});
    caster->setPosition({0, 4, 0});
    manager->update(0.0f);
    manager->drawAll();
    ASSERT_FALSE(driver->draws.empty());
    // The caster's transformation applies first and places the mesh in the world; the flattening
    // follows, since plane and light are given in world coordinates. The product is not
    // interchangeable.
    EXPECT_EQ(
        shadow->getAbsoluteTransformation(),
        CShadowProjectionSceneNode::makePlanarShadowMatrix({0, 10, 0}, plane) * caster->getAbsoluteTransformation());
    EXPECT_EQ(driver->draws.back().world, shadow->getAbsoluteTransformation());

    // Nothing is said to the shadow node: it reads both at draw time.
    setLightPosition({5, 20, 0});
    caster->setPosition({2, 6, 1});
    manager->update(0.0f);
    manager->drawAll();
    const core::matrix4 moved =
        CShadowProjectionSceneNode::makePlanarShadowMatrix({5, 20, 0}, plane) * caster->getAbsoluteTransformation();
    EXPECT_EQ(shadow->getAbsoluteTransformation(), moved);
    // A corner of the cube in its own coordinates. Wherever light and caster stand, its flattened
    // height must be 1, the height of the plane, which checks the matrix without repeating its
    // formula.
    const core::vector3df corner = project(driver->draws.back().world, {0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(corner.Y, 1.0f, 1e-5f);
}

TEST_F(ShadowProjectionSceneNodeTest, TheShadowHasItsCastersBoxesAndIsCulledWithIt)
{
    boost::intrusive_ptr<CShadowProjectionSceneNode> shadow = makeShadow(1);
    setLightPosition({0, 10, 0});
    caster->setPosition({0, 2, 0});
    manager->update(0.0f);
    // The addresses are compared, not the contents: the shadow hands out the caster's own boxes,
    // so they cannot drift apart when the caster moves.
    EXPECT_EQ(&shadow->getBoundingBox(), &caster->getBoundingBox());
    EXPECT_EQ(&shadow->getTransformedBoundingBox(), &caster->getTransformedBoundingBox());
    manager->drawAll();
    // Two draws mean one visible shadow, since choice 1 draws it in two passes; the caster is an
    // empty node and adds none.
    EXPECT_EQ(driver->draws.size(), 2u);

    // Behind the camera the caster is culled, and its shadow with it.
    driver->draws.clear();
    caster->setPosition({0, 2, -30});
    manager->update(0.0f);
    manager->drawAll();
    EXPECT_TRUE(driver->draws.empty());
}

}  // namespace
