// The planar-shadow effect file, written by our tools with the repository's
// shader files, built into a renderer on Mesa, and the shadows it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "ShadowSceneGLFixture.h"
#include "bdae/ShadowProjection.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CShadowProjectionSceneNode.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/SRenderPass.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

namespace {

using namespace tessel;
using tessel::u8;

class ShadowProjectionGLTest : public gltest::GLWindowTest {
protected:
    ShadowProjectionGLTest() { window.size = 64; }

    zktest::TempFolder folder{"shadow_projection_gl"};
};

TEST_F(ShadowProjectionGLTest, EveryTechniqueCompilesInTheNodesOrder)
{
    const std::string path = folder / "ShadowProjection.bdae";
    const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(bdae::shadowProjection(BDAE_EFFECTS_DIR)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    boost::intrusive_ptr<tessel::video::CMaterialRenderer> renderer;
    {
        const tessel::collada::CColladaDatabase db(path.c_str());
        ASSERT_TRUE(db.getResFile());
        renderer = db.constructEffect(driver, "ShadowProjection", nullptr);
    }
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(renderer->getName(), "ShadowProjection");
    EXPECT_NE(renderer->getParameterID("shadowcolor"), tessel::video::CMaterialRenderer::INVALID_ID);
    const char* const names[] = {"stencil", "framebufferAlpha", "twoPassDepth", "twoPassShade"};
    ASSERT_EQ(renderer->getTechniqueCount(), 4);
    for (u8 t = 0; t < 4; ++t) {
        SCOPED_TRACE(names[t]);
        EXPECT_STREQ(renderer->getTechnique(t)->text, names[t]);
        auto* program = dynamic_cast<const tessel::video::CGLSLProgram*>(renderer->getTechnique(t)->passes[0].program);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->isLinked());
    }
}

// The shadow scene's cube and ground with a light above both, off to the
// left, so the shadow falls beside the cube where the camera sees the ground.
class ShadowProjectionSceneGLTest : public gltest::ShadowSceneGLTest {
protected:
    void SetUp() override
    {
        gltest::ShadowSceneGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(bdae::shadowProjection(BDAE_EFFECTS_DIR)));
        folder.Write(scene::CShadowProjectionSceneNode::kEffectFile, std::string(bytes.begin(), bytes.end()));
        // The node opens its effect file through the application's data folder.
        zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
    }
    void TearDown() override
    {
        shadow = nullptr;
        light = nullptr;
        gltest::ShadowSceneGLTest::TearDown();
    }

    // Builds the scene with a shadow of `choice` and draws one frame.
    boost::intrusive_ptr<video::CImage> drawShadowScene(u32 choice)
    {
        addGroundCubeAndCamera();
        light = new scene::CLightSceneNode(-1, core::vector3df(6, 10, 0), video::SColorf(1, 1, 1), 100.0f);
        manager->getRootSceneNode()->addChild(light.get());
        shadow = new scene::CShadowProjectionSceneNode(driver, cubeMesh.get(), cube.get(), light->getLight(), choice, 0,
                                                       1, 0, 0, video::SColor(255, 0, 0, 255));
        manager->getRootSceneNode()->addChild(shadow.get());
        return drawFrame();
    }

    static bool isColour(const video::CImage& image, int x, int y, u8 r, u8 g, u8 b)
    {
        const u8* p = image.getData() + y * image.getPitch() + x * 4;
        return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    }

    void expectShadowBesideTheCube(const video::CImage& image)
    {
        const int row = window.size / 2;
        // The caster's points at y = 3 land on the ground at x = 6 - 6 * 10 / 7
        // (the light is at (6, 10, 0)): there the ground takes the shadow colour.
        const int shadowColumn = columnOf(6.0f - 60.0f / 7.0f);
        const int groundColumn = columnOf(60.0f / 7.0f - 6.0f);
        ASSERT_GT(shadowColumn, 0);
        ASSERT_LT(groundColumn, window.size);
        EXPECT_TRUE(isColour(image, shadowColumn, row, 0, 0, 255)) << shadowColumn;
        EXPECT_TRUE(isColour(image, groundColumn, row, 0, 255, 0)) << groundColumn;
        EXPECT_TRUE(isColour(image, 1, row, 0, 255, 0));
        EXPECT_TRUE(isColour(image, window.size - 2, row, 0, 255, 0));
    }

    zktest::TempFolder folder{"shadow_projection_scene_gl"};
    boost::intrusive_ptr<scene::CLightSceneNode> light;
    boost::intrusive_ptr<scene::CShadowProjectionSceneNode> shadow;
};

class ShadowProjectionStencilGLTest : public ShadowProjectionSceneGLTest {
protected:
    ShadowProjectionStencilGLTest() { window.stencil = true; }
};

TEST_F(ShadowProjectionStencilGLTest, TheStencilTechniqueShadesTheGroundBesideTheCube)
{
    ASSERT_GE(app->GetCreationSettings().stencilBits, 8);
    ASSERT_TRUE(driver->queryFeature(video::EVDF_STENCIL_BUFFER));
    boost::intrusive_ptr<video::CImage> image = drawShadowScene(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(shadow->getFirstTechnique(), scene::CShadowProjectionSceneNode::ET_STENCIL);
    EXPECT_EQ(driver->getClearStencil(), 127);
    expectShadowBesideTheCube(*image);

    // The colour reached the program's "shadowcolor".
    video::CMaterial* material = shadow->getShadowMaterial();
    ASSERT_NE(material, nullptr);
    const u16 id = material->getMaterialRenderer()->getParameterID("shadowcolor");
    ASSERT_NE(id, video::CMaterialRenderer::INVALID_ID);
    core::vector4df colour;
    ASSERT_TRUE(material->getParameter(id, 0, colour));
    EXPECT_FLOAT_EQ(colour.X, 0.0f);
    EXPECT_FLOAT_EQ(colour.Y, 0.0f);
    EXPECT_FLOAT_EQ(colour.Z, 1.0f);
    EXPECT_FLOAT_EQ(colour.W, 1.0f);
}

TEST_F(ShadowProjectionSceneGLTest, WithoutAStencilBufferTheTwoPassesShadeTheGround)
{
    // What the window reports is what the context has, and the driver
    // agrees with it.
    EXPECT_EQ(app->GetCreationSettings().stencilBits, driver->getLimits().StencilBits);
    EXPECT_EQ(driver->queryFeature(video::EVDF_STENCIL_BUFFER), driver->getLimits().StencilBits > 0);
    // An X server may hand out a visual with a stencil buffer nobody asked
    // for: the driver is then told it has none.
    driver->setFeature(video::EVDF_STENCIL_BUFFER, false);
    boost::intrusive_ptr<video::CImage> image = drawShadowScene(0);
    ASSERT_TRUE(image);
    EXPECT_NE(findLogged("Can't use stencil technique in CShadowProjectionSceneNode"), nullptr);
    EXPECT_EQ(shadow->getFirstTechnique(), scene::CShadowProjectionSceneNode::ET_TWO_PASS_DEPTH);
    expectShadowBesideTheCube(*image);
}

}  // namespace
