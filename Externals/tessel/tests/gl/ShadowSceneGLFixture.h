/*
 * Builds a scene of plain-coloured boxes, renders it once and hands back the pixels, so that a
 * test can check the colour found at a known place on the ground. SetUp makes the manager,
 * addGroundCubeAndCamera fills it by way of box and material, drawFrame renders and captures it,
 * and columnOf turns a ground x into an image column through the same camera. The order matters,
 * because the later steps use the `manager` and `camera` pointers that the earlier ones set.
 */
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/scene/CCameraSceneNode.h"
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
#include "tessel/video/SRenderState.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"

namespace gltest {

// The scene the shadow tests draw on a 64-pixel window: a red cube above a
// green ground, seen from above at a slant, in a scene manager of its own.
// Each test adds its light and its shadow, then draws one frame.
class ShadowSceneGLTest : public GLWindowTest {
protected:
    // GoogleTest runs the constructor before SetUp, so the size is in place when the base class's
    // SetUp starts.
    ShadowSceneGLTest() { window.size = 64; }

    void SetUp() override
    {
        GLWindowTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on with a driver that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        manager = new tessel::scene::CSceneManager(driver, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest destroys the fixture after TearDown, so pointers left set here would keep
        // their references while the base class tears its part down.
        camera = nullptr;
        cube = nullptr;
        cubeMesh = nullptr;
        manager = nullptr;
        GLWindowTest::TearDown();
    }

    // A material of one pass per state (one plain pass by default) whose
    // program draws `colour`.
    boost::intrusive_ptr<tessel::video::CMaterial> material(const char* name, const tessel::core::vector4df& colour,
                                                            const std::vector<tessel::video::SRenderState>& passes = {
                                                                tessel::video::SRenderState()})
    {
        static constexpr char kVertex[] =
            "attribute highp vec4 Position;\n"
            "uniform mediump mat4 WorldViewProjectionMatrix;\n"
            "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Position;\n}\n";
        static constexpr char kFragment[] =
            "uniform mediump vec4 DiffuseColor;\n"
            "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";
        boost::intrusive_ptr<tessel::video::IShaderProgram> program =
            driver->getGLSLShaderManager()->getProgramFromSources("Shadow Scene Colour", "ShadowSceneVS.glsl", kVertex,
                                                                  "ShadowSceneFS.glsl", kFragment);
        // ASSERT macros need a function returning void, so a failure is recorded with EXPECT and
        // passed on to the caller as a null pointer.
        EXPECT_TRUE(program);
        if (!program) {
            return nullptr;
        }
        tessel::video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
        tessel::video::CMaterialRendererManager::SCreationContext context;
        boost::intrusive_ptr<tessel::video::CMaterialRenderer> renderer =
            renderers.beginMaterialRenderer(driver, name, nullptr, true, context);
        // A renderer handed back by beginMaterialRenderer is used as it is, and `passes` is then
        // not read. Otherwise one technique is described, with a pass per state in list order, all
        // sharing the one program.
        if (!renderer) {
            context.beginTechnique("base", true);
            for (const tessel::video::SRenderState& state : passes) {
                context.beginPass(program.get(), state);
            }
            context.endTechnique(true, 0);
            renderer = renderers.endMaterialRenderer(context);
        }
        EXPECT_TRUE(renderer);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<tessel::video::CMaterial> made(new tessel::video::CMaterial(renderer.get()));
        // The name must match the uniform that kFragment reads. The colour is set on the new
        // material, not on the renderer.
        made->setParameterColor(made->getParameterID("DiffuseColor"), 0, colour);
        return made;
    }

    boost::intrusive_ptr<tessel::scene::IMesh> box(const char* name, const tessel::core::vector3df& size,
                                                   const tessel::core::vector3df& centre,
                                                   const tessel::core::vector4df& colour)
    {
        // Only positions are requested and the shader reads no other attribute, so the white
        // passed here does not show; the visible colour comes from the material.
        boost::intrusive_ptr<tessel::scene::IMesh> mesh = tessel::scene::CPrimitiveMeshBuilder::buildCubeMesh(
            1u << tessel::video::EVA_POSITION, driver, size, centre, tessel::video::EBU_NONE,
            tessel::video::SColor(255, 255, 255, 255));
        EXPECT_TRUE(mesh);
        if (mesh) {
            mesh->setMaterial(0, material(name, colour), nullptr);
        }
        return mesh;
    }

    // The ground (its top face the plane y = 0), the 2-unit cube centred 3
    // above the origin (`cube`, its mesh `cubeMesh`) and the camera.
    void addGroundCubeAndCamera()
    {
        // Each call adds another ground, cube and camera to the current manager, so call this once
        // per manager.
        boost::intrusive_ptr<tessel::scene::IMesh> groundMesh =
            box("Shadow Scene Ground", {40, 2, 40}, {0, -1, 0}, {0, 1, 0, 1});
        boost::intrusive_ptr<tessel::scene::CMeshSceneNode> ground(new tessel::scene::CMeshSceneNode(groundMesh.get()));
        manager->getRootSceneNode()->addChild(ground.get());
        cubeMesh = box("Shadow Scene Cube", {2, 2, 2}, {0, 0, 0}, {1, 0, 0, 1});
        // The mesh is centred on its own origin and the node lifts it by 3, so the cube spans y
        // from 2 to 4.
        cube = new tessel::scene::CMeshSceneNode(cubeMesh.get(), -1, tessel::core::vector3df(0, 3, 0));
        manager->getRootSceneNode()->addChild(cube.get());
        // With the camera and its target both at x = 0, the ground points x and -x land equally
        // far from the middle column. The aspect ratio of 1 matches the square window.
        camera = new tessel::scene::CCameraSceneNode(-1, tessel::core::vector3df(0, 12, 8),
                                                     tessel::core::vector3df(0, 0, 0));
        manager->getRootSceneNode()->addChild(camera.get());
        camera->setAspectRatio(1.0f);
        manager->setActiveCamera(camera.get());
    }

    // One frame of the scene on a black window, read back.
    boost::intrusive_ptr<tessel::video::CImage> drawFrame()
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(7);
        manager->update(0.0f);
        manager->drawAll();
        // The image has to be taken after drawAll and before endScene, while the frame just drawn
        // is still open.
        boost::intrusive_ptr<tessel::video::CImage> image = driver->captureScreen(tessel::core::recti());
        driver->endScene();
        return image;
    }

    // The window column where the ground point (x, 0, 0), on the camera's
    // middle row, lands.
    int columnOf(tessel::f32 x)
    {
        // The view is applied first, then the projection. Dividing by W gives -1 to 1 across the
        // window, which is scaled to 0 to 64: x = 0 gives (0 + 1) * 0.5 * 64 = 32. A point out of
        // view gives a column outside the image, so callers check the range before reading a
        // pixel.
        const tessel::core::matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
        tessel::core::vector4df clip;
        viewProjection.transformVect(clip, tessel::core::vector4df(x, 0.0f, 0.0f, 1.0f));
        return static_cast<int>((clip.X / clip.W + 1.0f) * 0.5f * static_cast<float>(window.size));
    }

    // A test may put a new manager here to start from an empty scene; the other three pointers
    // keep the old objects until addGroundCubeAndCamera replaces them.
    boost::intrusive_ptr<tessel::scene::CSceneManager> manager;
    boost::intrusive_ptr<tessel::scene::IMesh> cubeMesh;
    boost::intrusive_ptr<tessel::scene::CMeshSceneNode> cube;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
};

}  // namespace gltest
