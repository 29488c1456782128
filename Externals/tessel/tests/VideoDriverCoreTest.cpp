/*
 * Checks the parts of the video driver that need no graphics hardware: start-up and release, the
 * attribute dump, options, windows and their render targets, frame statistics and the debugging
 * mirror of its switches. The fixture sets up the globals and then a headless application, whose
 * settings give the window size. Some tests reach the driver through a whole device, others make a
 * counting subclass directly, to move the clock and see internal calls. A frame runs from
 * beginScene to endScene and then swapBuffers, and the window given to beginScene decides whose
 * target and statistics are used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <memory>

#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/debugger/CVideoDriverTweakable.h"
#include "tessel/io/CAttributes.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IShaderManager.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"
#include "zktest/AssertRecorder.h"

namespace tessel::video {
namespace {

// The framework application without a window.
class HeadlessApp : public zkf::App {
public:
    HeadlessApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// An application whose platform has a second window, which SDL 1.2 never
// gives us.
class TwoWindowApp final : public HeadlessApp {
public:
    int32_t GetWindowSurface(int window) const override { return window == 0 || window == 1 ? 0 : -1; }
};

// A null driver that counts the batches it draws and reads a clock the
// test moves.
class CCountingDriver final : public CNullDriver {
public:
    CCountingDriver() : CNullDriver(nullptr) {}
    void countFrame(E_FRAME_COUNTER counter, u32 count) { addFrameCount(counter, count); }

    // Milliseconds, returned by getRealTime. It moves only when a test adds to it, so frame times
    // are exact.
    u64 now = 0;
    int batchDraws = 0;
    // -2 means that no target has been created through the override: it differs from surface 0 and
    // from the -1 of a missing window.
    s32 screenSurface = -2;

protected:
    boost::intrusive_ptr<IRenderTarget> createScreenRenderTarget(const core::dimension2di& size, s32 surface) override
    {
        screenSurface = surface;
        return new CScreenRenderTarget(this, size);
    }
    bool drawPendingBatch() override
    {
        ++batchDraws;
        return CNullDriver::drawPendingBatch();
    }
    u64 getRealTime() const override { return now; }
};

class VideoDriverCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(1, mArgv);
        useApp<HeadlessApp>();
    }
    // Makes an `App` the application (the old one goes first: there is one
    // at a time), with the null renderer and a 64 x 32 window.
    template <class App>
    void useApp()
    {
        // make_unique builds the new object before the assignment destroys the old one, so without
        // this reset two applications would exist for a moment.
        mApp.reset();
        mApp = std::make_unique<App>();
        // Settings must be in place before a device or driver is created, since the window target
        // takes its size from them.
        mApp->GetCreationSettings().renderer = 0;
        mApp->GetCreationSettings().width = 64;
        mApp->GetCreationSettings().height = 32;
    }
    void TearDown() override
    {
        mApp.reset();
        mGlobals.reset();
    }

    // A writable array, because the arguments are passed as char pointers. It is a member declared
    // ahead of the globals, so that it outlives them.
    char mProgram[8] = "program";
    char* mArgv[1] = {mProgram};
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::unique_ptr<HeadlessApp> mApp;
};

TEST_F(VideoDriverCoreTest, NullDriverInitRegistersParametersAndPushesItsWindow)
{
    // Parameter names are interned in the engine's string heap, which the
    // device brings up.
    boost::intrusive_ptr<IDevice> device = createDevice(mApp.get());
    ASSERT_TRUE(device);
    IVideoDriver* driver = device->getVideoDriver();
    CGlobalMaterialParameterManager* parameters = driver->getGlobalMaterialParameterManager();
    ASSERT_NE(parameters, nullptr);
    EXPECT_NE(driver->getMaterialRendererManager(), nullptr);
    EXPECT_NE(driver->getStateFlags() & EDSF_INITIALISED, 0u);

    // Registration order: one dynamic light by default, then the scene
    // ambient light, the colour matrix and the fog sets, set after set.
    const char* const order[] = {"DynamicLight0", "SceneAmbientLight", "ColorMatrix", "FogColor0",    "FogDensity0",
                                 "FogStartEnd0",  "FogColor1",         "FogDensity1", "FogStartEnd1", "FogColor2",
                                 "FogDensity2",   "FogStartEnd2",      "FogColor3",   "FogDensity3",  "FogStartEnd3"};
    // Only the first ID is asked for; the others follow from registration order. One light, the
    // ambient light, the colour matrix and four fog sets of three make 15, and FogColor2 lands at
    // first + 3 + 2 * 3 = first + 9.
    const u16 first = driver->getFirstDynamicLightParameter();
    for (u16 i = 0; i < sizeof(order) / sizeof(order[0]); ++i) {
        EXPECT_EQ(parameters->getParameterID(order[i]), first + i) << order[i];
    }
    EXPECT_EQ(driver->getSceneAmbientLightParameter(), first + 1);
    EXPECT_EQ(driver->getFirstFogParameter(), first + 3);
    EXPECT_EQ(driver->getFirstFramebufferParameter(), 0xFFFF);
    EXPECT_EQ(parameters->getParameterID("FramebufferColor0"), CGlobalMaterialParameterManager::INVALID_ID);

    SColor fog;
    ASSERT_TRUE(parameters->getParameter(parameters->getParameterID("FogColor2"), 0, fog));
    EXPECT_EQ(fog, SColor(255, 255, 0, 128));
    f32 density = 0.f;
    ASSERT_TRUE(parameters->getParameter(parameters->getParameterID("FogDensity0"), 0, density));
    EXPECT_EQ(density, 1.0f);
    CLight* light = nullptr;
    ASSERT_TRUE(parameters->getParameter(first, 0, light));
    EXPECT_EQ(light, driver->getDefaultLight());
    EXPECT_EQ(light->getType(), 3);

    // The window target is on top, with the window size of the settings.
    IRenderTarget* window = driver->getCurrentRenderTarget();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, driver->getWindowRenderTarget(0));
    EXPECT_EQ(driver->getCurrentRenderTargetArea(), core::recti(0, 0, 64, 32));

    // Two dynamic batches in client memory, every attribute, 16-bit indices.
    ASSERT_EQ(driver->getDynamicBatchCount(), 2u);
    EXPECT_EQ(driver->getDynamicBatch(0)->getIndexSize(), 2u);
    EXPECT_TRUE(driver->getDynamicBatch(1)->usesClientMemory());
    EXPECT_EQ(driver->getDynamicBatch(2), nullptr);

    // Release undoes the start-up while the object itself can still be queried: no target is
    // current, the batches are gone and the first light ID returns to 0xFFFF.
    driver->releaseResources();
    EXPECT_EQ(driver->getCurrentRenderTarget(), nullptr);
    EXPECT_EQ(driver->getFirstDynamicLightParameter(), 0xFFFF);
    EXPECT_EQ(driver->getDynamicBatchCount(), 0u);
    EXPECT_EQ(driver->getStateFlags() & EDSF_INITIALISED, 0u);
}

TEST_F(VideoDriverCoreTest, AttributeDumpShowsNoTechniqueMapAndTheFramebufferState)
{
    boost::intrusive_ptr<IDevice> device = createDevice(mApp.get());
    ASSERT_TRUE(device);
    IVideoDriver* driver = device->getVideoDriver();
    driver->setClearColor(SColor(255, 10, 20, 30));
    core::matrix4 view;
    view.setTranslation(core::vector3df(1.f, 2.f, 3.f));
    driver->setTransform(ETS_VIEW, view);
    driver->serializeAttributes(nullptr);

    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(driver));
    driver->serializeAttributes(out.get());
    // Without a technique map the dump names "(none)", the only literal.
    ASSERT_EQ(driver->getTechniqueMapIndex(), -1);
    EXPECT_STREQ(out->getEnum("Material Technique Map"), "(none)");
    std::vector<std::string> literals;
    out->getEnumLiterals("Material Technique Map", literals);
    EXPECT_EQ(literals, std::vector<std::string>{"(none)"});
    // The root holds just the technique map, since the rest of the dump sits in groups that are
    // not counted here.
    EXPECT_EQ(out->getAttributeCount(), 1);

    // On a filled object beginGroup steps into the existing group. Lookups are relative to the
    // current group, so the calls have to be paired or later names would be sought in the wrong
    // place.
    out->beginGroup("Global parameters");
    out->beginGroup("Definitions");
    EXPECT_EQ(out->getInt("ParameterCount"), 15);
    out->endGroup();
    out->endGroup();

    out->beginGroup("Render states");
    const char* const names[] = {"RedMask",      "GreenMask",      "BlueMask",      "AlphaMask",
                                 "ClearColor",   "DepthRangeNear", "DepthRangeFar", "ClearDepth",
                                 "DitherEnable", "StencilMask",    "ClearStencil"};
    ASSERT_EQ(out->getAttributeCount(), 11);
    for (s32 i = 0; i < 11; ++i) {
        EXPECT_STREQ(out->getAttributeName(i), names[i]);
    }
    EXPECT_TRUE(out->getBool("AlphaMask"));
    EXPECT_EQ(out->getColor("ClearColor"), SColor(255, 10, 20, 30));
    EXPECT_EQ(out->getFloat("DepthRangeFar"), 1.0f);
    EXPECT_TRUE(out->getBool("DitherEnable"));
    EXPECT_EQ(out->getInt("StencilMask"), 255);
    out->endGroup();

    out->beginGroup("Matrices");
    ASSERT_EQ(out->getAttributeCount(), 3);
    EXPECT_STREQ(out->getAttributeName(0), "Projection");
    EXPECT_STREQ(out->getAttributeName(2), "World 0");
    EXPECT_EQ(out->getMatrix("View"), view);
    out->endGroup();
}

TEST_F(VideoDriverCoreTest, DeviceSizesTheBatchesAndAnswersEveryNullSlot)
{
    boost::intrusive_ptr<IDevice> device = createDevice(mApp.get());
    ASSERT_TRUE(device);
    IVideoDriver* driver = device->getVideoDriver();
    // Stops the test if a batch is missing: getDynamicBatch answers null for an index past the
    // end, and the next lines dereference its result.
    ASSERT_EQ(driver->getDynamicBatchCount(), 2u);
    EXPECT_EQ(driver->getDynamicBatch(0)->getVertexCapacity(), 131072u);
    EXPECT_EQ(driver->getDynamicBatch(0)->getIndexCapacity(), 16384u);

    EXPECT_FALSE(driver->createRenderTarget());
    EXPECT_FALSE(driver->createTextureRenderTarget());
    // The null driver reaches no pixels: the checked read and write pass the
    // stack's clipping and then fail at the driver.
    std::vector<u8> pixels(4 * 4 * 4);
    // The rectangle lies inside the 64 x 32 target, so clipping leaves its 16 pixels whole and the
    // failure comes from the driver. The array has room for 4 bytes a pixel.
    const core::recti corner(0, 0, 4, 4);
    EXPECT_FALSE(driver->readPixelsChecked(corner, driver->getColorFormat(), 0, pixels.data(), 0, 0, false));
    EXPECT_FALSE(driver->writePixelsChecked(corner, driver->getColorFormat(), 0, pixels.data(), 0));
    EXPECT_FALSE(driver->captureScreen(corner)) << "no pixels, no image";
    EXPECT_FALSE(driver->flush(EFF_FLUSH_COMMANDS));
    EXPECT_EQ(driver->getColorFormat(), 5u);
    EXPECT_EQ(driver->getDriverType(), 0u);
}

TEST_F(VideoDriverCoreTest, NewDriverHasExactlyThreeFeatures)
{
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    EXPECT_EQ(driver->getFeatureWord(0), (1u << EVDF_TEXTURE_2D) | (1u << EVDF_SPARSE_VERTEX_BUFFER) |
                                             (1u << EVDF_BEST_WITH_FRONT_TO_BACK_SORTING));
    EXPECT_EQ(driver->getFeatureWord(1), 0u);
    // Dynamic batching is therefore off in a new driver, which is why the batching test first
    // switches it on.
    EXPECT_EQ(driver->getOptions(), static_cast<u32>(EDO_MIPMAPS));
    zktest::AssertRecorder asserts;
    // Word 1 is zero, so the false alone would say little; the assertion shows that the number is
    // refused.
    EXPECT_FALSE(driver->queryFeature(57));
    EXPECT_EQ(asserts.count, 1);
}

TEST_F(VideoDriverCoreTest, ClearingBatchingDrawsThePendingBatchOnlyInsideAScene)
{
    boost::intrusive_ptr<CCountingDriver> driver(new CCountingDriver);
    driver->setOption(EDO_DYNAMIC_BATCHING, true);
    driver->setOption(EDO_DYNAMIC_BATCHING, false);
    EXPECT_EQ(driver->batchDraws, 0);

    ASSERT_TRUE(driver->beginScene(0));
    driver->setOption(EDO_DYNAMIC_BATCHING, true);
    driver->setOption(EDO_DYNAMIC_BATCHING, false);
    EXPECT_EQ(driver->batchDraws, 1);
    // A world transform never ends the batch; a view transform does.
    driver->setTransform(ETS_WORLD, core::matrix4());
    EXPECT_EQ(driver->batchDraws, 1);
    // Batching is off by now and this test has batched nothing, yet the view change still calls
    // drawPendingBatch: the count shows calls, not geometry.
    driver->setTransform(ETS_VIEW, core::matrix4());
    EXPECT_EQ(driver->batchDraws, 2);
    EXPECT_TRUE(driver->endScene());
    EXPECT_FALSE(driver->isInScene());
}

TEST_F(VideoDriverCoreTest, SecondWindowNeedsItsSizeAndNegativeWindowsFail)
{
    boost::intrusive_ptr<CCountingDriver> driver(new CCountingDriver);
    EXPECT_EQ(mApp->GetWindowSurface(1), -1);
    // The platform has no second window here and no size was set, so the scene is refused. A
    // refused begin leaves the driver out of a scene, so window 0 can start at once.
    EXPECT_FALSE(driver->beginScene(1));
    EXPECT_FALSE(driver->beginScene(-1));
    EXPECT_FALSE(driver->isInScene());
    ASSERT_TRUE(driver->beginScene(0));
    driver->endScene();
    driver->swapBuffers(0);
    EXPECT_EQ(driver->getCurrentWindow(), 0);
    driver->onEndFrame();
}

TEST_F(VideoDriverCoreTest, SecondWindowDrawsItsFrameAndSwappingReturnsToWindowZero)
{
    // Replaces the application made by SetUp before a driver exists, so the driver is built with
    // the two-window platform in place.
    useApp<TwoWindowApp>();
    boost::intrusive_ptr<CCountingDriver> driver(new CCountingDriver);
    IRenderTarget* window0 = driver->getCurrentRenderTarget();
    ASSERT_NE(window0, nullptr);
    // The surface exists now, but window 1 has not been given a size, so the scene cannot begin.
    EXPECT_FALSE(driver->beginScene(1));

    driver->setSecondWindowSize(core::dimension2di(40, 30));
    ASSERT_TRUE(driver->beginScene(1));
    EXPECT_EQ(driver->getCurrentWindow(), 1);
    EXPECT_EQ(driver->screenSurface, 0);
    IRenderTarget* window1 = driver->getWindowRenderTarget(1);
    ASSERT_NE(window1, nullptr);
    EXPECT_EQ(driver->getCurrentRenderTarget(), window1);
    EXPECT_EQ(driver->getCurrentRenderTargetArea(), core::recti(0, 0, 40, 30));
    driver->countFrame(EFC_DRAW_CALLS_3D_SOLID, 5);
    EXPECT_TRUE(driver->endScene());
    // Swapping puts window 0 and its target back in place without a new beginScene; the pointer
    // saved above proves that it is the same target.
    driver->swapBuffers(0);
    EXPECT_EQ(driver->getCurrentWindow(), 0);
    EXPECT_EQ(driver->getCurrentRenderTarget(), window0);
    // Each window keeps its own statistics.
    EXPECT_EQ(driver->getDrawCallCount(1), 5u);
    EXPECT_EQ(driver->getDrawCallCount(0), 0u);

    // The next frame on window 1 reuses its target.
    driver->screenSurface = -2;
    ASSERT_TRUE(driver->beginScene(1));
    EXPECT_EQ(driver->getCurrentRenderTarget(), window1);
    EXPECT_EQ(driver->screenSurface, -2);
    driver->endScene();
    driver->swapBuffers(0);
    ASSERT_TRUE(driver->beginScene(0));
    EXPECT_EQ(driver->getCurrentRenderTarget(), window0);
    driver->endScene();
    driver->swapBuffers(0);
    driver->onEndFrame();
}

// A resized window resizes its target: a viewport or scissor over the whole
// old target covers the whole new one, another keeps its place, clamped to
// the new size; a margin set aside beside the area stays.
TEST_F(VideoDriverCoreTest, AResizedWindowResizesItsTargetViewportAndScissor)
{
    const core::recti whole(0, 0, 64, 32);
    // Rectangles are left, top, right, bottom, and viewport and scissor are relative to the area.
    // In the fourth row the viewport 10,5,40,20 is cut to 10,5,20,10 by a 20 x 10 window. In the
    // last row the area starts at 4,2, so a 104 x 52 window leaves 100 x 50, and the 60 x 30
    // viewport grows with it because it covered the whole area.
    const struct {
        const char* name;
        core::recti area;
        core::recti viewport;
        core::recti scissor;
        core::dimension2di window;
        core::dimension2di size;
        core::recti viewportAfter;
        core::recti scissorAfter;
    } cases[] = {
        {"both whole, grown", whole, whole, whole, {100, 50}, {100, 50}, {0, 0, 100, 50}, {0, 0, 100, 50}},
        {"both whole, shrunk", whole, whole, whole, {32, 16}, {32, 16}, {0, 0, 32, 16}, {0, 0, 32, 16}},
        {"parts, grown", whole, {10, 5, 40, 20}, {0, 0, 30, 30}, {100, 50}, {100, 50}, {10, 5, 40, 20}, {0, 0, 30, 30}},
        {"parts, shrunk", whole, {10, 5, 40, 20}, {0, 0, 30, 30}, {20, 10}, {20, 10}, {10, 5, 20, 10}, {0, 0, 20, 10}},
        {"whole area beside a margin",
         {4, 2, 64, 32},
         {0, 0, 60, 30},
         {0, 0, 60, 30},
         {104, 52},
         {100, 50},
         {0, 0, 100, 50},
         {0, 0, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<CCountingDriver> driver(new CCountingDriver);
        IRenderTarget* window = driver->getWindowRenderTarget(0);
        ASSERT_NE(window, nullptr);
        window->setArea(c.area);
        window->setViewport(c.viewport);
        window->setScissor(c.scissor);
        driver->onResize(c.window);
        EXPECT_EQ(window->getSize(), c.size);
        EXPECT_EQ(window->getSurfaceSize(), c.window);
        EXPECT_EQ(window->getAreaOrigin(), c.area.UpperLeftCorner);
        EXPECT_EQ(window->getViewport(), c.viewportAfter);
        EXPECT_EQ(window->getScissor(), c.scissorAfter);
        EXPECT_EQ(driver->getCurrentRenderTargetArea(), window->getArea());
    }
}

// While the second window draws, a resize is that window's: its target
// follows and window 0's keeps its size.
TEST_F(VideoDriverCoreTest, AResizeWhileTheSecondWindowDrawsResizesThatWindowsTarget)
{
    useApp<TwoWindowApp>();
    boost::intrusive_ptr<CCountingDriver> driver(new CCountingDriver);
    driver->setSecondWindowSize(core::dimension2di(40, 30));
    ASSERT_TRUE(driver->beginScene(1));
    // onResize takes no window number; it acts on the window of the current scene, here window 1.
    driver->onResize(core::dimension2di(50, 20));
    EXPECT_EQ(driver->getWindowRenderTarget(1)->getSize(), core::dimension2di(50, 20));
    EXPECT_EQ(driver->getWindowRenderTarget(1)->getViewport(), core::recti(0, 0, 50, 20));
    EXPECT_EQ(driver->getWindowRenderTarget(0)->getSize(), core::dimension2di(64, 32));
    driver->endScene();
    driver->swapBuffers(0);
}

TEST_F(VideoDriverCoreTest, StatisticsReadTheLastFrameAndTheSampleWindow)
{
    boost::intrusive_ptr<CCountingDriver> driver(new CCountingDriver);
    EXPECT_EQ(driver->getFPS(), 60u);
    for (u32 frame = 0; frame < 10; ++frame) {
        driver->beginScene(0);
        driver->countFrame(EFC_PRIMITIVES, 100);
        driver->countFrame(EFC_DRAW_CALLS_2D_SOLID, 1);
        driver->countFrame(EFC_DRAW_CALLS_2D_TRANSPARENT, 2);
        driver->countFrame(EFC_DRAW_CALLS_3D_SOLID, 4);
        driver->countFrame(EFC_DRAW_CALLS_3D_TRANSPARENT, 8);
        driver->countFrame(EFC_TEXTURE_BINDINGS, 3);
        // The clock moves inside the frame. Ten steps of 100 ms make 1000 ms, and it takes the
        // further 1000 ms added below before the rate is worked out anew.
        driver->now += 100;
        driver->endScene();
    }
    // One second of frames: still inside the first sample window.
    EXPECT_EQ(driver->getFPS(), 60u);
    // The last finished frame alone counts: 100, and not the 1000 of ten frames.
    EXPECT_EQ(driver->getPrimitiveCount(0), 100u);
    // The four counts are powers of two, so a sum tells which counters went in: mask 5 takes bits
    // 0 and 2, 1 + 4 = 5. Bit 4 selects no counter and gives 0.
    struct {
        u32 mask;
        u32 calls;
    } const cases[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {5, 5}, {0xF, 15}, {0x10, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(driver->getDrawCallCount(0, c.mask), c.calls) << c.mask;
    }
    EXPECT_EQ(driver->getTextureBindingCount(), 3u);

    driver->now += 1000;
    driver->beginScene(0);
    driver->endScene();
    EXPECT_NE(driver->getFPS(), 60u);

    driver->addVideoMemory(0, 10);
    driver->addVideoMemory(2, 20);
    driver->addVideoMemory(5, 40);
    driver->addVideoMemory(6, 80);
    driver->addVideoMemory(3, 1);
    // The argument is a mask over the first argument of addVideoMemory: 101 has bits 0, 2, 5 and 6
    // set, which gives 10 + 20 + 40 + 80 = 150. In 393, bits 0, 3, 7 and 8 are set, and nothing
    // was added under the last two, so 10 + 1 = 11.
    EXPECT_EQ(driver->getVideoMemory(101), 150u);
    EXPECT_EQ(driver->getVideoMemory(4), 20u);
    EXPECT_EQ(driver->getVideoMemory(393), 11u);
}

TEST_F(VideoDriverCoreTest, TweakableSyncsOnlyWhenAMirroredValueDiffers)
{
    boost::intrusive_ptr<CCountingDriver> driver(new CCountingDriver);
    debugger::createDriverTweakable(driver.get());
    debugger::CVideoDriverTweakable* tweakable = debugger::CVideoDriverTweakable::getInstance();
    ASSERT_NE(tweakable, nullptr);
    debugger::createDriverTweakable(driver.get());
    EXPECT_EQ(debugger::CVideoDriverTweakable::getInstance(), tweakable);

    // The names are keys as well as labels: onVariableChanged and the XML below use them with
    // exactly this spelling.
    const char* const names[] = {"ForceCommitTexture", "EnableTextureFileWatcher", "ForceCommitShader",
                                 "DynamicBatching",    "Shader Subsitute Type",    "Particle System batching"};
    ASSERT_EQ(tweakable->getVariableNames().size(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(tweakable->getVariableNames()[i], names[i]);
    }
    EXPECT_EQ(tweakable->GetName(), std::string("VideoDriver"));

    debugger::syncDriverTweakable(driver.get());
    EXPECT_EQ(tweakable->getNotificationCount(), 0u);
    // An option the tweakable does not mirror changes nothing.
    driver->setOption(0x100, true);
    debugger::syncDriverTweakable(driver.get());
    EXPECT_EQ(tweakable->getNotificationCount(), 0u);
    struct {
        u32 option;
    } const mirrored[] = {{EDO_FORCE_COMMIT_TEXTURES}, {EDO_FORCE_COMMIT_SHADERS}, {EDO_DYNAMIC_BATCHING}};
    u32 expected = 0;
    for (const auto& c : mirrored) {
        driver->setOption(c.option, true);
        debugger::syncDriverTweakable(driver.get());
        // These options start out off, so setting one makes one difference and adds exactly one
        // notification at the next sync.
        EXPECT_EQ(tweakable->getNotificationCount(), ++expected) << c.option;
    }
    // File watching belongs to the texture manager and not to the option bits. Switching it off
    // counts as a difference, so the mirror held it as on.
    driver->getTextureManager()->setFileWatching(false);
    debugger::syncDriverTweakable(driver.get());
    EXPECT_EQ(tweakable->getNotificationCount(), ++expected);

    // The tool's change reaches the driver; the substitute type goes on
    // every step.
    tweakable->DynamicBatching = false;
    // Here the value travels from the tweakable to the driver, with the name telling which one;
    // the syncs above carried option changes the other way.
    tweakable->onVariableChanged("DynamicBatching");
    EXPECT_FALSE(driver->getOption(EDO_DYNAMIC_BATCHING));
    tweakable->ShaderSubstituteType = 4;
    debugger::syncDriverTweakable(driver.get());
    EXPECT_EQ(getGlobalShaderSubstituteType(), 4);
    // The substitute type is global and would outlast this test, so it is set to 0 and synced
    // again after use.
    tweakable->ShaderSubstituteType = 0;
    debugger::syncDriverTweakable(driver.get());

    // Through the tool's document: the document shows the driver as it is,
    // and a changed switch is applied at once.
    driver->setOption(EDO_FORCE_COMMIT_SHADERS, false);
    std::string xml;
    tweakable->ToXml(xml);
    EXPECT_NE(xml.find("<bool name=\"ForceCommitShader\" value=\"false\" "), std::string::npos) << xml;
    tweakable->ParseXml(
        "<attributes ><group name=\"VideoDriver\" ><bool name=\"DynamicBatching\" value=\"true\" />"
        "<int name=\"Shader Subsitute Type\" value=\"3\" /></group></attributes>");
    // ParseXml applies both values itself: batching was off since onVariableChanged, and no sync
    // runs in between.
    EXPECT_TRUE(driver->getOption(EDO_DYNAMIC_BATCHING));
    EXPECT_EQ(getGlobalShaderSubstituteType(), 3);
    tweakable->ShaderSubstituteType = 0;
    debugger::syncDriverTweakable(driver.get());
    // The instance is reached through a static call and would survive into later tests, so it is
    // removed while the driver is still alive.
    debugger::destroyDriverTweakable();
    EXPECT_EQ(debugger::CVideoDriverTweakable::getInstance(), nullptr);
}

}  // namespace
}  // namespace tessel::video
