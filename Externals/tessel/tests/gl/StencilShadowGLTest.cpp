// Stencil shadows on Mesa: a shadow volume node counts the ground pixels
// inside its volume into the stencil, and the scene's stencil-shadow quad
// darkens exactly those.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "ShadowSceneGLFixture.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"

namespace stencilshadowgl {

using namespace tessel;
using tessel::u8;

// A mesh node drawn in the shadow-volume pass instead of by its material.
class CShadowVolumeNode final : public scene::CMeshSceneNode {
public:
    explicit CShadowVolumeNode(scene::IMesh* mesh) : scene::CMeshSceneNode(mesh) {}
    bool onRegisterSceneNode(u32 context) override
    {
        scene::CSceneManager* manager = getSceneManager();
        if (manager != nullptr && getMesh()) {
            manager->registerNodeForRendering(this, context, getMesh()->getMaterial(0).get(), 1,
                                              scene::ESNRP_SHADOW_VOLUME);
        }
        return true;
    }
};

// The cube's cross-section in the plane z = 0 swept away from a light far
// off along (1, 1, 0) until below the ground: a convex hexagon, counter-
// clockwise seen from +z. The volume is that hexagon from z = -1 to 1, so
// on the ground (y = 0) it covers x from -5 to -1.
constexpr f32 kHexagon[6][2] = {{1, 2}, {1, 4}, {-1, 4}, {-7, -2}, {-7, -4}, {-5, -4}};

class StencilShadowGLTest : public gltest::ShadowSceneGLTest {
protected:
    StencilShadowGLTest() { window.stencil = true; }

    // The closed volume, drawn as z-pass counting: front faces in front of
    // the scene add one, back faces in front of it take one away.
    boost::intrusive_ptr<scene::IMesh> volume()
    {
        std::vector<u16> indices;
        for (u16 i = 1; i + 1 < 6; ++i) {
            indices.insert(indices.end(), {0, i, static_cast<u16>(i + 1)});
            indices.insert(indices.end(), {6, static_cast<u16>(i + 7), static_cast<u16>(i + 6)});
        }
        for (u16 i = 0; i < 6; ++i) {
            const u16 j = static_cast<u16>((i + 1) % 6);
            indices.insert(indices.end(), {i, static_cast<u16>(i + 6), static_cast<u16>(j + 6)});
            indices.insert(indices.end(), {i, static_cast<u16>(j + 6), j});
        }
        boost::intrusive_ptr<scene::CMeshBuffer> buffer = scene::CPrimitiveMeshBuilder::createMeshBuffer(
            1u << video::EVA_POSITION, driver, 12, static_cast<u32>(indices.size()), video::EBU_NONE);
        EXPECT_TRUE(buffer);
        if (!buffer) {
            return nullptr;
        }
        auto* positions =
            static_cast<f32*>(buffer->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer->getClientData());
        for (u32 side = 0; side < 2; ++side) {
            for (u32 i = 0; i < 6; ++i) {
                f32* p = positions + (side * 6 + i) * 3;
                p[0] = kHexagon[i][0];
                p[1] = kHexagon[i][1];
                p[2] = side == 0 ? 1.0f : -1.0f;
            }
        }
        auto* out = static_cast<u16*>(buffer->getIndexStream().Buffer->getClientData());
        std::copy(indices.begin(), indices.end(), out);

        video::SRenderState front;
        front.setCullFaceEnable(true);
        front.setCullFace(video::ECF_BACK);
        front.setDepthMask(false);
        front.setStencilTestEnable(true);
        front.setStencilFunc(video::ECFN_ALWAYS);
        front.setStencilOpZPass(video::ESO_INCR_WRAP);
        video::SRenderState back = front;
        back.setCullFace(video::ECF_FRONT);
        back.setStencilOpZPass(video::ESO_DECR_WRAP);
        boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
        mesh->addMeshBuffer(buffer);
        mesh->recalculateBoundingBox();
        mesh->setMaterial(0, material("Stencil Scene Volume", {1, 1, 1, 1}, {front, back}), nullptr);
        return mesh;
    }

    // The ground and cube, a light far off to the upper right and, with
    // `withVolume`, the cube's shadow volume; one frame.
    boost::intrusive_ptr<video::CImage> drawScene(bool withVolume)
    {
        addGroundCubeAndCamera();
        boost::intrusive_ptr<scene::CLightSceneNode> light(
            new scene::CLightSceneNode(-1, core::vector3df(50, 50, 0), video::SColorf(1, 1, 1), 1000.0f));
        manager->getRootSceneNode()->addChild(light.get());
        boost::intrusive_ptr<scene::IMesh> volumeMesh = volume();
        boost::intrusive_ptr<CShadowVolumeNode> shadow(new CShadowVolumeNode(volumeMesh.get()));
        if (withVolume) {
            manager->getRootSceneNode()->addChild(shadow.get());
        }
        return drawFrame();
    }

    // The green of the pixel, -1 when it has red or blue.
    static int greenAt(const video::CImage& image, int column, int row)
    {
        const u8* p = image.getData() + row * image.getPitch() + column * 4;
        return p[0] <= 2 && p[2] <= 2 ? p[1] : -1;
    }
};

TEST_F(StencilShadowGLTest, TheQuadDarkensTheGroundInsideTheVolumeOnly)
{
    ASSERT_GE(app->GetCreationSettings().stencilBits, 8);
    // The shadow colour's alpha is 150 of 255: the ground's green keeps
    // 105 of 255 under it.
    constexpr int kLit = 255;
    constexpr int kShaded = 105;
    struct SCase {
        const char* name;
        bool withVolume;
        bool stencilFeature;
        int shadowGreen;
    };
    const SCase cases[] = {
        {"the volume's ground is shaded", true, true, kShaded},
        {"no volume, no shadow", false, true, kLit},
        {"a driver told it has no stencil draws none", true, false, kLit},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        manager = new scene::CSceneManager(driver, nullptr);
        driver->setFeature(video::EVDF_STENCIL_BUFFER, c.stencilFeature);
        boost::intrusive_ptr<video::CImage> image = drawScene(c.withVolume);
        ASSERT_TRUE(image);
        const int row = window.size / 2;
        const int inside = columnOf(-3.0f);
        const int mirrored = columnOf(3.0f);
        const int beyond = columnOf(-6.5f);
        ASSERT_GT(beyond, 0);
        ASSERT_LT(mirrored, window.size);
        EXPECT_NEAR(greenAt(*image, inside, row), c.shadowGreen, 3) << inside;
        EXPECT_NEAR(greenAt(*image, mirrored, row), kLit, 3) << mirrored;
        EXPECT_NEAR(greenAt(*image, beyond, row), kLit, 3) << beyond;
    }
}

}  // namespace stencilshadowgl
