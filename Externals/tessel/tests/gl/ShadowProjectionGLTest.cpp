// The planar-shadow effect file, written by our tools with the repository's
// shader files, built into a renderer on Mesa, and the shadows it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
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

// A cube above a ground plane, a light above both, seen from above at a
// slant: the light stands off to the left, so the shadow falls beside the
// cube where the camera sees the ground.
class ShadowProjectionSceneGLTest : public gltest::GLWindowTest {
protected:
    ShadowProjectionSceneGLTest() { window.size = 64; }

    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(bdae::shadowProjection(BDAE_EFFECTS_DIR)));
        folder.Write(scene::CShadowProjectionSceneNode::kEffectFile, std::string(bytes.begin(), bytes.end()));
        // The node opens its effect file through the application's data folder.
        zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
        manager = new scene::CSceneManager(driver, nullptr);
    }
    void TearDown() override
    {
        manager = nullptr;
        gltest::GLWindowTest::TearDown();
    }

    boost::intrusive_ptr<video::CMaterial> unlit(const core::vector4df& colour)
    {
        static constexpr char kVertex[] =
            "attribute highp vec4 Vertex;\n"
            "uniform mediump mat4 WorldViewProjectionMatrix;\n"
            "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
        static constexpr char kFragment[] =
            "uniform mediump vec4 DiffuseColor;\n"
            "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";
        boost::intrusive_ptr<video::IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Shadow Scene Unlit", "ShadowSceneVS.glsl", kVertex, "ShadowSceneFS.glsl", kFragment);
        EXPECT_TRUE(program);
        if (!program) {
            return nullptr;
        }
        video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
        video::CMaterialRendererManager::SCreationContext context;
        boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            renderers.beginMaterialRenderer(driver, "Shadow Scene Unlit", nullptr, true, context);
        if (!renderer) {
            context.beginTechnique("base", true);
            context.beginPass(program.get(), video::SRenderState());
            context.endTechnique(true, 0);
            renderer = renderers.endMaterialRenderer(context);
        }
        EXPECT_TRUE(renderer);
        boost::intrusive_ptr<video::CMaterial> material(new video::CMaterial(renderer.get()));
        material->setParameterColor(material->getParameterID("DiffuseColor"), 0, colour);
        return material;
    }

    boost::intrusive_ptr<scene::IMesh> box(const core::vector3df& size, const core::vector3df& centre,
                                           const core::vector4df& colour)
    {
        boost::intrusive_ptr<scene::IMesh> mesh = scene::CPrimitiveMeshBuilder::buildCubeMesh(
            1u << video::EVA_POSITION, driver, size, centre, video::EBU_NONE, video::SColor(255, 255, 255, 255));
        EXPECT_TRUE(mesh);
        if (mesh) {
            mesh->setMaterial(0, unlit(colour), nullptr);
        }
        return mesh;
    }

    // Builds the scene with a shadow of `choice` and draws one frame.
    boost::intrusive_ptr<video::CImage> drawShadowScene(u32 choice)
    {
        // The ground's top face is the plane y = 0.
        boost::intrusive_ptr<scene::IMesh> groundMesh = box({40, 2, 40}, {0, -1, 0}, {0, 1, 0, 1});
        boost::intrusive_ptr<scene::CMeshSceneNode> ground(new scene::CMeshSceneNode(groundMesh.get()));
        manager->getRootSceneNode()->addChild(ground.get());
        boost::intrusive_ptr<scene::IMesh> cubeMesh = box({2, 2, 2}, {0, 0, 0}, {1, 0, 0, 1});
        caster = new scene::CMeshSceneNode(cubeMesh.get(), -1, core::vector3df(0, 3, 0));
        manager->getRootSceneNode()->addChild(caster.get());
        light = new scene::CLightSceneNode(-1, core::vector3df(6, 10, 0), video::SColorf(1, 1, 1), 100.0f);
        manager->getRootSceneNode()->addChild(light.get());
        shadow = new scene::CShadowProjectionSceneNode(driver, cubeMesh.get(), caster.get(), light->getLight(), choice,
                                                       0, 1, 0, 0, video::SColor(255, 0, 0, 255));
        manager->getRootSceneNode()->addChild(shadow.get());
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 12, 8), core::vector3df(0, 0, 0));
        manager->getRootSceneNode()->addChild(camera.get());
        camera->setAspectRatio(1.0f);
        manager->setActiveCamera(camera.get());

        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(video::SColor(255, 0, 0, 0));
        driver->clearBuffers(7);
        manager->update(0.0f);
        manager->drawAll();
        boost::intrusive_ptr<video::CImage> image = driver->captureScreen(core::recti());
        driver->endScene();
        return image;
    }

    // The window column where a ground point on the camera's middle row
    // lands.
    int columnOf(const core::vector3df& point)
    {
        const core::matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
        core::vector4df clip;
        viewProjection.transformVect(clip, core::vector4df(point.X, point.Y, point.Z, 1.0f));
        return static_cast<int>((clip.X / clip.W + 1.0f) * 0.5f * static_cast<float>(window.size));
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
        const int shadowColumn = columnOf({6.0f - 60.0f / 7.0f, 0, 0});
        const int groundColumn = columnOf({60.0f / 7.0f - 6.0f, 0, 0});
        ASSERT_GT(shadowColumn, 0);
        ASSERT_LT(groundColumn, window.size);
        EXPECT_TRUE(isColour(image, shadowColumn, row, 0, 0, 255)) << shadowColumn;
        EXPECT_TRUE(isColour(image, groundColumn, row, 0, 255, 0)) << groundColumn;
        EXPECT_TRUE(isColour(image, 1, row, 0, 255, 0));
        EXPECT_TRUE(isColour(image, window.size - 2, row, 0, 255, 0));
    }

    zktest::TempFolder folder{"shadow_projection_scene_gl"};
    boost::intrusive_ptr<scene::CSceneManager> manager;
    boost::intrusive_ptr<scene::CMeshSceneNode> caster;
    boost::intrusive_ptr<scene::CLightSceneNode> light;
    boost::intrusive_ptr<scene::CShadowProjectionSceneNode> shadow;
    boost::intrusive_ptr<scene::CCameraSceneNode> camera;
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
