/*
 * Checks what a sky box node draws, using a null driver that records draw calls instead of showing
 * them. The fixture sets up a test effect database, a 64 by 48 screen target, six textures of
 * different widths and a scene manager; a test then adds a sky box and usually a camera, renders
 * the node directly and reads the records. With a perspective camera the textured faces arrive as
 * 3D draws, and with an orthographic one a single 2D image arrives. Tests that render set an
 * active camera first.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "RendererCreationFixtures.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CSkyBoxSceneNode.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::scene {
namespace {

// Notes each 3D draw (first vertex, count, primitive, texture, world
// matrix) and each 2D image.
class CSkyRecordingDriver final : public video::CNullDriver {
public:
    struct SDraw {
        u32 firstVertex;
        u32 count;
        u16 primitive;
        u16 indexType;
        video::ITexture* texture;
        core::matrix4 world;
    };
    struct SImage {
        core::recti destination;
        core::recti source;
    };

    CSkyRecordingDriver() : CNullDriver(nullptr) {}

    bool drawImpl(const boost::intrusive_ptr<video::CVertexStreams>& streams, const video::SIndexStream& primitives,
                  u32 argument) override
    {
        // Stays null when there is no current material or the material gives no texture, so a
        // recorded null means that nothing was bound.
        video::ITexture* texture = nullptr;
        if (video::CMaterial* material = getCurrentMaterial()) {
            // The parameter is found by its meaning rather than by name, so this works for
            // whichever effect the material uses.
            const u16 id = material->getMaterialRenderer()->getParameterIDBySemantic(video::ESPS_TEXTURE);
            material->getParameter(id, 0, texture);
        }
        // Texture and world matrix are copied out during the call, because both are driver state
        // that the next face may change.
        draws.push_back({primitives.FirstVertex, primitives.IndexCount, primitives.PrimitiveType, primitives.IndexType,
                         texture, getTransform(video::ETS_WORLD)});
        return CNullDriver::drawImpl(streams, primitives, argument);
    }
    // Colours and clipping are ignored. Unlike the 3D draw, this one is not passed on to the base
    // class.
    void draw2DImageImpl(const core::recti& destination, const core::recti& source, const video::SColor*,
                         const core::recti*) override
    {
        images.push_back({destination, source});
    }

    // The lists grow across render calls and are not cleared, so a test that renders twice sees
    // the sum of both.
    std::vector<SDraw> draws;
    std::vector<SImage> images;
};

class SkyBoxSceneNodeTest : public ::testing::Test {
protected:
    SkyBoxSceneNodeTest()
    {
        // Set before any sky box is made, so that its materials get the test effect database. The
        // lambda holds the fixture's address and uses its counts, which are declared before the
        // driver and so outlive it.
        m_driver->getMaterialRendererManager()->setDefaultEffectDatabaseOpener(
            [this](const char*, video::IMaterialRendererFactory*) {
                return std::make_unique<tesseltest::CTestEffectDatabase>(m_counts);
            });
        m_driver->pushRenderTarget(new video::CScreenRenderTarget(m_driver.get(), core::dimension2di(64, 48)));
        for (u32 i = 0; i < 6; ++i) {
            video::STextureDesc desc;
            // Widths run from 4 to 9, so the size alone tells which texture was used. Slot 0 is
            // named t1, and t3 in slot 2 is 6 texels wide.
            desc.width = 4 + static_cast<s32>(i);
            desc.height = 2;
            m_textures[i] = m_driver->createTexture(("t" + std::to_string(i + 1)).c_str(), desc);
        }
    }

    // Passes the six textures in slot order, or six nulls. The absolute position is updated by
    // hand because the tests call render directly, without a scene update before it.
    boost::intrusive_ptr<CSkyBoxSceneNode> makeSky(bool textured)
    {
        auto t = [&](u32 i) { return textured ? m_textures[i].get() : nullptr; };
        boost::intrusive_ptr<CSkyBoxSceneNode> sky(
            new CSkyBoxSceneNode(m_driver.get(), t(0), t(1), t(2), t(3), t(4), t(5)));
        m_manager->getRootSceneNode()->addChild(sky.get());
        sky->updateAbsolutePosition();
        return sky;
    }

    // The projection kind and the absolute position are set before the camera becomes the active
    // one, so a render that follows sees them complete.
    boost::intrusive_ptr<CCameraSceneNode> addCamera(const core::vector3df& position, const core::vector3df& target,
                                                     bool orthogonal)
    {
        boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode(-1, position, target));
        m_manager->getRootSceneNode()->addChild(camera.get());
        camera->setOrthogonal(orthogonal);
        camera->updateAbsolutePosition();
        m_manager->setActiveCamera(camera.get());
        return camera;
    }

    // Declared first and therefore destroyed last, after the driver, the manager and the textures.
    zktest::tessel::SharedStringHeapScope m_heap;
    tesseltest::CTestEffectDatabase::SCounts m_counts;
    boost::intrusive_ptr<CSkyRecordingDriver> m_driver = new CSkyRecordingDriver;
    boost::intrusive_ptr<video::C2DDrawer> m_drawer = new video::C2DDrawer(m_driver.get());
    boost::intrusive_ptr<CSceneManager> m_manager = new CSceneManager(m_driver.get(), nullptr);
    boost::intrusive_ptr<video::ITexture> m_textures[6];
};

TEST_F(SkyBoxSceneNodeTest, FacesTakeTheirTexturesInFaceOrder)
{
    boost::intrusive_ptr<CSkyBoxSceneNode> sky = makeSky(true);
    EXPECT_EQ(sky->getType(), makeSceneNodeType('s', 'k', 'y', '_'));
    EXPECT_EQ(sky->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    ASSERT_EQ(sky->getMaterialCount(), 6u);
    // Six faces use indices 0 to 5; an index past the end gives null.
    EXPECT_EQ(sky->getMaterial(6), nullptr);
    // Numbers in the texture names, counted from 1: face 0 shows t5, which is slot 4. The
    // constructor's order is not the face order, and this table is the mapping between them.
    const u32 expected[6] = {5, 3, 6, 4, 1, 2};
    for (u32 face = 0; face < 6; ++face) {
        ASSERT_NE(sky->getMaterial(face), nullptr) << face;
        EXPECT_EQ(sky->getFaceTexture(face), m_textures[expected[face] - 1].get()) << face;
        // Here the index simply walks the six textures. Clamping keeps filtering at a face's
        // border from blending in the opposite side of the image, which would show as seams
        // between faces.
        EXPECT_EQ(m_textures[face]->getWrap(0), video::ETW_CLAMP_TO_EDGE) << face;
        EXPECT_EQ(m_textures[face]->getWrap(2), video::ETW_CLAMP_TO_EDGE) << face;
    }
    // Six faces of four vertices each, with no corners shared between faces.
    EXPECT_EQ(sky->getVertexStreams()->getVertexCount(), 24u);

    boost::intrusive_ptr<ISceneNode> copy;
    {
        // Cloning is done under the scene graph read lock; the inner block releases it before the
        // comparisons and the registration below.
        const SSceneGraphReadLock lock;
        copy = sky->clone();
    }
    for (u32 face = 0; face < 6; ++face) {
        // The copy shares the original's material objects, so changing a parameter through one
        // node changes the other as well.
        EXPECT_EQ(copy->getMaterial(face), sky->getMaterial(face)) << face;
    }

    // Compared as a difference, so entries already in the list do not matter.
    const size_t listed = m_manager->getRenderList(ESNRP_SKY_BOX).size();
    EXPECT_TRUE(sky->onRegisterSceneNode(0));
    EXPECT_EQ(m_manager->getRenderList(ESNRP_SKY_BOX).size(), listed + 1);
}

TEST_F(SkyBoxSceneNodeTest, TheBoxFollowsTheCameraPositionButNotItsRotation)
{
    boost::intrusive_ptr<CSkyBoxSceneNode> sky = makeSky(true);
    // The target is off all three axes, so a camera rotation leaking into the world matrix would
    // make the comparison below fail.
    addCamera(core::vector3df(5, 6, 7), core::vector3df(50, -3, 2), false);
    sky->render(0);
    ASSERT_EQ(m_driver->draws.size(), 6u);
    const u32 expected[6] = {5, 3, 6, 4, 1, 2};
    for (u32 face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        const CSkyRecordingDriver::SDraw& draw = m_driver->draws[face];
        // Faces lie one after another in the vertex streams: face 3 starts at vertex 12.
        EXPECT_EQ(draw.firstVertex, face * 4);
        EXPECT_EQ(draw.count, 4u);
        // A fan of four vertices makes the two triangles of a face without needing indices.
        EXPECT_EQ(draw.primitive, video::EPT_TRIANGLE_FAN);
        EXPECT_EQ(draw.indexType, video::EIT_NONE);
        EXPECT_EQ(draw.texture, m_textures[expected[face] - 1].get());
        core::matrix4 identityAtCamera;
        identityAtCamera.setTranslation(core::vector3df(5, 6, 7));
        EXPECT_EQ(draw.world, identityAtCamera);
    }
}

TEST_F(SkyBoxSceneNodeTest, FacesWithoutTexturesAreNotDrawn)
{
    addCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, -1), false);
    boost::intrusive_ptr<CSkyBoxSceneNode> sky = makeSky(false);
    sky->render(0);
    EXPECT_TRUE(m_driver->draws.empty());

    // Gives only face 4 a texture after the node was built, which shows that the choice is made
    // from the material at render time.
    sky->getMaterial(4)->setParameterTexture(
        sky->getMaterial(4)->getMaterialRenderer()->getParameterIDBySemantic(video::ESPS_TEXTURE), 0,
        m_textures[0].get());
    sky->render(0);
    ASSERT_EQ(m_driver->draws.size(), 1u);
    // Face 4 starts at vertex 4 * 4 = 16. The first render recorded nothing, so this draw belongs
    // to the second.
    EXPECT_EQ(m_driver->draws[0].firstVertex, 16u);
}

TEST_F(SkyBoxSceneNodeTest, OrthographicCamerasSeeTheFaceTheyLookAt)
{
    // About 0.707, which gives the diagonal direction below a length of 1.
    const f32 half = std::sqrt(0.5f);
    struct SCase {
        core::vector3df look;
        u32 face;
    };
    // The component with the largest size picks the face and its sign picks the side: (0.2, -0.9,
    // 0.3) is mostly downward, so face 5. On the diagonal x and z are equal, and x wins with face
    // 1.
    const SCase cases[] = {
        {{0, -1, 0}, 5}, {{0, 1, 0}, 4},  {{1, 0, 0}, 1},       {{-1, 0, 0}, 3},
        {{0, 0, 1}, 2},  {{0, 0, -1}, 0}, {{half, 0, half}, 1}, {{0.2f, -0.9f, 0.3f}, 5},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CSkyBoxSceneNode::getFaceSeenAlong(c.look), c.face) << c.look.X << " " << c.look.Y << " " << c.look.Z;
    }

    boost::intrusive_ptr<CSkyBoxSceneNode> sky = makeSky(true);
    // Looking along positive x, which the table above maps to face 1.
    addCamera(core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), true);
    sky->render(0);
    EXPECT_TRUE(m_driver->draws.empty());
    // One image replaces the six faces. Its destination is as large as the 64 by 48 target but
    // lies one pixel to the left, from -1 to 63.
    ASSERT_EQ(m_driver->images.size(), 1u);
    // Face 1 (x = 10) shows t3, four plus two texels wide.
    EXPECT_EQ(m_driver->images[0].destination, core::recti(-1, 0, 63, 48));
    // The source rectangle covers the whole texture, 6 by 2 texels.
    EXPECT_EQ(m_driver->images[0].source, core::recti(0, 0, 6, 2));
}

}  // namespace
}  // namespace tessel::scene
