/*
 * Checks how the mesh viewer draws: its sunken frame, the mesh inside it, and what happens without
 * a mesh or a skin. A recording driver stands at the end of the drawing path and notes the
 * viewport, world transform and material in force at each call, without rendering anything.
 * Viewers sit in an offset frame, so their rectangles are shifted by that offset and clipped to
 * it. The tests set known driver state, draw, and then compare both the recorded calls and the
 * state left behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIMeshViewer.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IRenderTarget.h"

namespace {

using namespace tessel;
using guitest::recti;

// Writes down, for every mesh buffer drawn, the viewport and the world
// transform it was drawn with, and every material bound.
class MeshRecordingDriver : public guitest::FillRecordingDriver {
public:
    struct SDraw {
        recti viewport;
        core::matrix4 world;
    };
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override
    {
        // Plain pointers are stored, without a reference, so the tests may compare them only while
        // they hold the material themselves.
        materials.push_back(material.get());
        maps.push_back(map.get());
    }
    video::IDrawCache* drawCached(const boost::intrusive_ptr<video::CVertexStreams>& /*streams*/,
                                  const video::SIndexStream& /*primitives*/, video::IDrawCache* cache,
                                  scene::CMeshBuffer* /*buffer*/) override
    {
        // Viewport and transform are copied at the moment of the call, because the viewer puts the
        // viewport back before draw() returns. A render target must be current here, which SetUp()
        // takes care of.
        draws.push_back({getCurrentRenderTarget()->getViewport(), getTransform(video::ETS_WORLD)});
        // The cache is handed back as it came, since nothing is uploaded.
        return cache;
    }
    std::vector<SDraw> draws;
    std::vector<const video::CMaterial*> materials;
    std::vector<const video::CMaterialVertexAttributeMap*> maps;
};

// A child that counts its draws.
class DrawCounter : public gui::IGUIElement {
public:
    // The base constructor attaches the counter to its parent, so making one is enough to have it
    // drawn.
    DrawCounter(gui::IGUIEnvironment* environment, gui::IGUIElement* parent)
        : IGUIElement(gui::EGUIET_UNKNOWN, environment, parent, -1, recti(2, 2, 20, 20))
    {
    }
    // Leaves out the base's draw(), so children of a counter would not be drawn.
    void draw() override { ++draws; }
    int draws = 0;
};

// A 400 x 300 environment over that driver, with a frame at (50, 50) to
// (250, 200) for the viewers to sit in.
class GUIMeshViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives the driver a current target of known size, which drawCached() and the viewport
        // test both read.
        driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), core::dimension2di(400, 300)));
        environment = new gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        frame = new gui::IGUIElement(gui::EGUIET_UNKNOWN, environment.get(), environment.get(), -1,
                                     recti(50, 50, 250, 200));
        // Positions are the only vertex attribute, as the tests look at the draw calls and not at
        // the picture.
        cube = scene::CPrimitiveMeshBuilder::buildCubeMesh(1u << video::EVA_POSITION, driver.get(),
                                                           core::vector3df(2, 2, 2), core::vector3df(0, 0, 0),
                                                           video::EBU_NONE, video::SColor(255, 255, 255, 255));
    }
    gui::CGUIMeshViewer* addViewer(const recti& rectangle)
    {
        // The rectangle is relative to the frame: (10, 10) ends up at (60, 60). The raw pointer
        // stays valid as long as the frame holds the viewer, that is until remove().
        return static_cast<gui::CGUIMeshViewer*>(
            environment->addMeshViewer(rectangle, frame.get(), 4, L"viewer").get());
    }

    // Declared first and so destroyed last, after the environment and the elements that draw with
    // it.
    boost::intrusive_ptr<MeshRecordingDriver> driver{new MeshRecordingDriver()};
    boost::intrusive_ptr<gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<gui::IGUIElement> frame;
    boost::intrusive_ptr<scene::IMesh> cube;
    boost::intrusive_ptr<video::CMaterial> material{new video::CMaterial(nullptr, "viewer paint")};
};

TEST_F(GUIMeshViewerTest, WithoutAMeshOnlyTheFrameIsDrawn)
{
    gui::CGUIMeshViewer* viewer = addViewer(recti(10, 10, 110, 90));
    EXPECT_EQ(viewer->getType(), gui::EGUIET_MESH_VIEWER);
    EXPECT_STREQ(viewer->getText(), L"viewer");
    EXPECT_EQ(viewer->getID(), 4);
    viewer->draw();
    gui::IGUISkin* skin = environment->getSkin();
    const u32 shadow = skin->getColor(gui::IGUISkin::kShadowColor).color;
    const u32 highlight = skin->getColor(gui::IGUISkin::kHighlightColor).color;
    // The viewer covers (60, 60) to (160, 140). Its border is one pixel wide, dark at the top and
    // left and light at the bottom and right, and the exact comparison also rules out a filled
    // background.
    EXPECT_EQ(driver->fills, (std::vector<guitest::SFill>{{recti(60, 60, 160, 61), shadow},
                                                          {recti(60, 60, 61, 140), shadow},
                                                          {recti(159, 60, 160, 140), highlight},
                                                          {recti(60, 139, 160, 140), highlight}}));
    EXPECT_TRUE(driver->draws.empty());
    EXPECT_TRUE(driver->materials.empty());
}

TEST_F(GUIMeshViewerTest, TheMeshIsDrawnIntoTheVisiblePartAndTheDriverIsLeftAsItWas)
{
    // The viewport is the viewer's absolute rectangle less one pixel of border on each side, cut
    // to the frame. The second viewer is at (200, 150) to (350, 300), which shrinks to (201,
    // 151)-(349, 299) and is cut at (250, 200). The third shrinks to x -69 to 29; cutting its left
    // side at 50 would pass the right side, so both end at 29.
    const struct {
        const char* what;
        recti rectangle;
        recti viewport;
    } cases[] = {
        {"inside", recti(10, 10, 110, 90), recti(61, 61, 159, 139)},
        {"partly outside", recti(150, 100, 300, 250), recti(201, 151, 250, 200)},
        // Clipping leaves an empty viewport at the viewer's clipped edge,
        // never an inverted one.
        {"left of the frame", recti(-120, 10, -20, 90), recti(29, 61, 29, 139)},
    };
    video::IRenderTarget* target = driver->getCurrentRenderTarget();
    core::matrix4 projection;
    // The three transforms differ from each other and from the identity, so one left unrestored or
    // mixed up with another would show.
    projection.setTranslation(core::vector3df(1, 2, 3));
    core::matrix4 view;
    view.setTranslation(core::vector3df(-4, 5, 6));
    core::matrix4 world;
    world.setTranslation(core::vector3df(7, 8, 9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gui::CGUIMeshViewer* viewer = addViewer(c.rectangle);
        viewer->setMesh(cube);
        viewer->setMaterial(material);
        driver->setTransform(video::ETS_PROJECTION, projection);
        driver->setTransform(video::ETS_VIEW, view);
        driver->setTransform(video::ETS_WORLD, world);
        // Deliberately not the whole target, so that a viewer resetting the viewport to full size
        // would be noticed.
        target->setViewport(recti(5, 6, 390, 280));
        driver->draws.clear();
        driver->materials.clear();

        viewer->draw();
        // The mesh is drawn even when the viewport is empty, as in the third case; the viewer does
        // not skip it.
        ASSERT_EQ(driver->draws.size(), cube->getMeshBufferCount());
        for (const auto& draw : driver->draws) {
            EXPECT_EQ(draw.viewport, c.viewport);
            // The world was set to a translation above, so an identity here can only have been set
            // by the viewer.
            EXPECT_EQ(draw.world, core::matrix4());
        }
        // The material is bound once for the whole mesh, however many buffers it has, and with no
        // attribute map.
        EXPECT_EQ(driver->materials, (std::vector<const video::CMaterial*>{material.get()}));
        EXPECT_EQ(driver->maps, (std::vector<const video::CMaterialVertexAttributeMap*>{nullptr}));
        EXPECT_EQ(target->getViewport(), recti(5, 6, 390, 280));
        EXPECT_EQ(driver->getTransform(video::ETS_PROJECTION), projection);
        EXPECT_EQ(driver->getTransform(video::ETS_VIEW), view);
        // Takes the viewer off the frame, after which the raw pointer must not be used again.
        viewer->remove();
        driver->maps.clear();
    }
}

TEST_F(GUIMeshViewerTest, WithoutASkinOnlyTheChildrenAreDrawn)
{
    gui::CGUIMeshViewer* viewer = addViewer(recti(10, 10, 110, 90));
    viewer->setMesh(cube);
    const boost::intrusive_ptr<DrawCounter> child(new DrawCounter(environment.get(), viewer));
    // Taken away only after the viewer and its child exist. Frame and mesh both depend on the
    // skin, while children are still drawn.
    environment->setSkin(nullptr);
    viewer->draw();
    EXPECT_TRUE(driver->draws.empty());
    EXPECT_TRUE(driver->fills.empty());
    EXPECT_EQ(child->draws, 1);
}

}  // namespace
