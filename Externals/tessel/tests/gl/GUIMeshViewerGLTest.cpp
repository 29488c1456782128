/*
 * Draws a mesh viewer element through the GUI environment and checks single pixels of the frame
 * read back. One test hangs the viewer over its parent's edge and gives it a huge red cube, so the
 * picture itself shows where clipping ends; the other gives it no mesh and looks for the bare
 * frame. Both rely on the opaque skin set up by the base fixture, since the frame's expected
 * colours are read straight from that skin's table.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GUIOpaqueSkin.h"
#include "GUIWindowTest.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIMeshViewer.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/tessel/OnePassRenderer.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kViewerWindowSize = 128;
// Far from the mesh's red and from the skin's grays, so a probe tells mesh, frame and untouched
// background apart.
const SColor kViewerClear(255, 40, 160, 40);
constexpr u32 kViewerTolerance = 2;

// Position is the only attribute read, which matches the cube: it is built with EVA_POSITION
// alone.
constexpr char kViewerVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kViewerFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";

// A mesh viewer drawn by the device's environment in the GUI's 2D mode,
// read back from the window.
class GUIMeshViewerGLTest : public gltest::GUIWindowTest {
protected:
    GUIMeshViewerGLTest()
        : GUIWindowTest(kViewerWindowSize, kViewerClear, "gui_mesh_viewer_gl", gltest::GUISkinChoice::OpaqueClassic)
    {
    }

    // Builds a one-pass material that paints every fragment in one colour, passed through the
    // DiffuseColor uniform of the fragment shader. ASSERT macros need a void function, so each
    // failed step is recorded with EXPECT and answered with null; callers must assert the result
    // before using it.
    boost::intrusive_ptr<video::CMaterial> plainMaterial(video::SColorf colour)
    {
        boost::intrusive_ptr<video::IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Viewer Plain", "ViewerPlainVS.glsl", kViewerVertex, "ViewerPlainFS.glsl", kViewerFragment);
        EXPECT_TRUE(program);
        if (!program) {
            return nullptr;
        }
        boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            zktest::tessel::OnePassRenderer(driver, "Viewer Plain", program.get());
        EXPECT_TRUE(renderer);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<video::CMaterial> material(new video::CMaterial(renderer.get()));
        material->setParameterColor(material->getParameterID("DiffuseColor"), 0,
                                    core::vector4df(colour.r, colour.g, colour.b, colour.a));
        return material;
    }
};

TEST_F(GUIMeshViewerGLTest, AViewerPartlyOutsideItsParentDrawsTheCubeOnlyInTheVisiblePart)
{
    // A cube far larger than the viewport fills it under the 2D mode's
    // pixel projection; it is no deeper than that projection's depth range.
    boost::intrusive_ptr<scene::IMesh> cube = scene::CPrimitiveMeshBuilder::buildCubeMesh(
        1u << video::EVA_POSITION, driver, core::vector3df(1000, 1000, 1), core::vector3df(0, 0, 0), video::EBU_NONE,
        SColor(255, 255, 255, 255));
    ASSERT_TRUE(cube);
    const SColor red(255, 255, 0, 0);
    boost::intrusive_ptr<video::CMaterial> material = plainMaterial(video::SColorf(1, 0, 0, 1));
    ASSERT_TRUE(material);

    // The parent covers (20, 20) to (100, 100); the viewer (80, 60) to
    // (140, 110) reaches beyond its right and lower edges.
    const boost::intrusive_ptr<gui::IGUIElement> holder(
        new gui::IGUIElement(gui::EGUIET_UNKNOWN, environment, environment, -1, recti(20, 20, 100, 100)));
    // The rectangle is relative to the holder at (20, 20): 20 + 60 = 80 and 20 + 40 = 60 give the
    // upper left corner, 140 and 110 the lower right.
    const auto viewer = environment->addMeshViewer(recti(60, 40, 120, 90), holder.get());
    ASSERT_TRUE(viewer);
    viewer->setMesh(cube);
    viewer->setMaterial(material);

    // The viewer leaves the 2D mode's viewport, scissor and transforms as it
    // found them.
    const boost::intrusive_ptr<CImage> shot = drawn([&] {
        // The state is read inside the callback because the 2D mode is already on there; values
        // taken before drawn() would not be the ones the viewer has to restore.
        video::IRenderTarget* target = driver->getCurrentRenderTarget();
        const recti viewport = target->getViewport();
        const recti scissor = target->getScissor();
        const bool scissorOn = target->isScissorEnabled();
        const core::matrix4 projection = driver->getTransform(video::ETS_PROJECTION);
        const core::matrix4 view = driver->getTransform(video::ETS_VIEW);
        environment->drawAll();
        EXPECT_EQ(target->getViewport(), viewport);
        EXPECT_EQ(target->getScissor(), scissor);
        EXPECT_EQ(target->isScissorEnabled(), scissorOn);
        EXPECT_EQ(driver->getTransform(video::ETS_PROJECTION), projection);
        EXPECT_EQ(driver->getTransform(video::ETS_VIEW), view);
    });
    ASSERT_TRUE(shot);

    const SColor shadow(gltest::kOpaqueSkinColors[1]);
    // Right and lower edges are exclusive, so the parent's last pixel is (99, 99) and (100, 80) is
    // already outside. The frame is one pixel wide, which puts the viewport's first pixel at (81,
    // 61). The point (120, 105) lies within the viewer's own rectangle but beyond the parent, so
    // it must stay clear.
    const struct {
        int x;
        int y;
        SColor colour;
        const char* what;
    } probes[] = {
        {81, 61, red, "the viewport's first pixel"},
        {99, 99, red, "the parent's last pixel"},
        {90, 80, red, "inside"},
        {80, 80, shadow, "the frame's left edge"},
        {90, 60, shadow, "the frame's top edge"},
        {100, 80, kViewerClear, "right of the parent"},
        {90, 100, kViewerClear, "below the parent"},
        {120, 105, kViewerClear, "the viewer's hidden part"},
        {79, 80, kViewerClear, "left of the viewer"},
        {90, 59, kViewerClear, "above the viewer"},
    };
    for (const auto& p : probes) {
        const SColor got = pixel(*shot, p.x, p.y);
        EXPECT_TRUE(near(got, p.colour, kViewerTolerance))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got.color << " not " << p.colour.color;
    }
}

TEST_F(GUIMeshViewerGLTest, WithoutAMeshOnlyTheFrameIsDrawn)
{
    const auto viewer = environment->addMeshViewer(recti(20, 20, 60, 60));
    // The frame is spelled out here instead of using drawGUI(). The capture has to come after
    // end2DMode() and before endScene(), and the image is asserted only after endScene(), so a
    // failed capture still closes the scene.
    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(kViewerClear);
    driver->clearBuffers(3);
    driver->begin2DMode();
    environment->drawAll();
    driver->end2DMode();
    const boost::intrusive_ptr<CImage> shot = driver->captureScreen(recti());
    driver->endScene();
    ASSERT_TRUE(shot);
    const SColor shadow(gltest::kOpaqueSkinColors[1]);
    const SColor highlight(gltest::kOpaqueSkinColors[3]);
    // The viewer has no parent offset here, so its edges are at 20 and, the far side being
    // exclusive, at 59. Left and top are in shadow, right and bottom in highlight, and the centre
    // keeps the clear colour because nothing is painted behind a missing mesh.
    const struct {
        int x;
        int y;
        SColor colour;
    } probes[] = {{20, 40, shadow}, {40, 20, shadow}, {59, 40, highlight}, {40, 59, highlight}, {40, 40, kViewerClear}};
    for (const auto& p : probes) {
        const SColor got = pixel(*shot, p.x, p.y);
        EXPECT_TRUE(near(got, p.colour, kViewerTolerance)) << p.x << "," << p.y << ": " << std::hex << got.color;
    }
}

}  // namespace
