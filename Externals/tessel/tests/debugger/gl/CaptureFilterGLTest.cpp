// The capture filters and the rendering cost capture against a scene drawn
// for real: six driver draws a frame in flat colours, one of them inside a
// named scope, two into a pushed render target and one whose pass blends.
// The tool is the test client over loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "../ToolConnection.h"
#include "DebuggerTestShaders.h"
#include "GLTestWindow.h"
#include "TesselDecoders.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/os/Timer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/tessel/OnePassRenderer.h"

using namespace tessel;
using namespace tessel::video;
using debuggertest::Ints;
using debuggertest::Tool;
using tessel::debugger::CGPUDebugger;

namespace {

constexpr int kFilterWindow = 96;
constexpr int kTarget = 32;
constexpr char kNamedScope[] = "capture.scope";
constexpr char kOuterScope[] = "capture.outer";

using debuggertest::kFlatFragment;
using debuggertest::kFlatVertex;

using Rgb = std::array<int, 3>;
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kBlue = {0, 0, 255};
// Expected colour in the modes that count layers: red falls by a fifth with each draw over a
// pixel, from 255 to 204, 163 and 130.
constexpr Rgb red(int value)
{
    return {value, 0, 0};
}

// Where the picture is read: window columns (at mid height) covered by the
// draws 0 | 0,1 | 0,1,2 | 0,2 | 0 | 0,5 | 0, and the target's left half
// (draws 3 and 4) and right half (draw 3).
constexpr int kColumns[] = {8, 24, 36, 48, 60, 72, 88};
constexpr int kTargetColumns[] = {8, 24};

// What one frame left behind: the window as a captured image, and the pushed render target's
// pixels, four bytes each with rows packed without padding.
struct Picture {
    boost::intrusive_ptr<CImage> window;
    std::vector<u8> target;

    Rgb at(int x, int y) const
    {
        const u8* p = window->getData() + static_cast<size_t>(y) * window->getPitch() + static_cast<size_t>(x) * 4;
        return {p[0], p[1], p[2]};
    }
    Rgb targetAt(int x, int y) const
    {
        // Pixel (24, 16) starts at byte (16 * 32 + 24) * 4 = 2144.
        const u8* p = &target[(static_cast<size_t>(y) * kTarget + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Pixels of the window other than black, apart from (0, 0).
    int litOutsideCorner() const
    {
        int lit = 0;
        for (int y = 0; y < kFilterWindow; ++y) {
            for (int x = 0; x < kFilterWindow; ++x) {
                lit += (x != 0 || y != 0) && at(x, y) != kBlack ? 1 : 0;
            }
        }
        return lit;
    }
};

bool near(const Rgb& a, const Rgb& b)
{
    // Allows 2 steps per channel, since the layer colours are products rounded along the way: 204
    // * 0.8 is 163.2, and 163 * 0.8 is 130.4.
    for (size_t i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > 2) {
            return false;
        }
    }
    return true;
}

std::string text(const Rgb& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// Fixture that draws one fixed scene and lets a connected tool change how it is drawn. A test
// sends a message, fence() waits until the host has handled it, and the next frame() shows the
// effect.
class CaptureFilterGLTest : public gltest::GLWindowTest {
protected:
    CaptureFilterGLTest() { window.size = kFilterWindow; }

    void SetUp() override
    {
        GLWindowTest::SetUp();
        // An ASSERT that fails inside the base SetUp only returns from that function, so device
        // must not be used before this check.
        if (HasFatalFailure()) {
            return;
        }
        debugger = device->getGPUDebugger();
        ASSERT_NE(debugger, nullptr);
        green = makeMaterial("Capture Flat", SRenderState(), 0.0f, 1.0f, 0.0f);
        blue = makeMaterial("Capture Flat", SRenderState(), 0.0f, 0.0f, 1.0f);
        // Blending with the default factors draws as an opaque pass would.
        SRenderState blending;
        blending.setBlendEnable(true);
        blendingBlue = makeMaterial("Capture Flat Blending", blending, 0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(green && blue && blendingBlue);

        STextureDesc desc;
        desc.width = kTarget;
        desc.height = kTarget;
        desc.pixelFormat = EPF_R8G8B8A8;
        desc.isRenderTarget = true;
        targetTexture = driver->createTexture("capture filter target", desc);
        ASSERT_TRUE(targetTexture);
        target = driver->createTextureRenderTarget(targetTexture.get(), 0, EAAM_NONE);
        ASSERT_TRUE(target);
        // The timer's speed is static state that a capture changes, so every test starts from
        // normal speed.
        os::Timer::setSpeed(1.0f);
    }

    void TearDown() override
    {
        // The tool goes first, while the debugger it talks to still exists; close() pumps the host
        // until the disconnection is seen. The references are then dropped before the base
        // TearDown runs.
        tool.close();
        os::Timer::setSpeed(1.0f);
        target = nullptr;
        targetTexture = nullptr;
        green = blue = blendingBlue = nullptr;
        GLWindowTest::TearDown();
    }

    boost::intrusive_ptr<CMaterial> makeMaterial(const char* name, const SRenderState& state, f32 r, f32 g, f32 b)
    {
        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            name, "CaptureFlatVS.glsl", kFlatVertex, "CaptureFlatFS.glsl", kFlatFragment);
        if (!program) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            zktest::tessel::OnePassRenderer(driver, name, program.get(), state);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterial> material = new CMaterial(renderer.get());
        material->setParameterColor(material->getParameterID("DiffuseColor"), 0, core::vector4df(r, g, b, 1.0f));
        return material;
    }

    // A quad from (x0, y0) to (x1, y1) in device coordinates, through the
    // driver's draw (and so its draw scope).
    void quad(CMaterial* material, f32 x0, f32 y0, f32 x1, f32 y1)
    {
        const std::vector<f32> values = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
        const u32 size = static_cast<u32>(values.size() * sizeof(f32));
        auto* data = new u8[size];
        std::memcpy(data, values.data(), size);
        boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
        boost::intrusive_ptr<CVertexStreams> streams;
        ASSERT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
        streams->setVertexCount(4);
        streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        driver->setMaterial(material);
        // The fan's two triangles share the edge from (x0, y0) to (x1, y1), which is the diagonal
        // the wireframe mode shows.
        driver->draw(streams, SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_FAN));
    }
    // A window column from pixel x0 to x1, full height.
    void column(CMaterial* material, int x0, int x1)
    {
        // Maps pixels 0 to 96 onto -1 to 1: with half = 48, a column from 16 to 40 runs from
        // -0.667 to -0.167.
        const f32 half = kFilterWindow / 2.0f;
        quad(material, x0 / half - 1.0f, -1.0f, x1 / half - 1.0f, 1.0f);
    }

    // One frame of the scene: the module's frame step, the six draws, the
    // pictures, then the swap.
    Picture frame()
    {
        // One tick per frame, before the debugger's step. During a cost capture the speed is 0 and
        // the tick leaves the time where it was.
        os::Timer::tick();
        debugger->Update();
        Picture picture;
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
            driver->setTransform(slot, core::matrix4());
        }
        // The filter's draw numbers follow this order from 0: green over the whole window, then
        // blue at 16 to 40. The overlap with the next column, at 32 to 40, gives a spot with three
        // layers.
        column(green.get(), 0, kFilterWindow);
        column(blue.get(), 16, 40);
        {
            // The braces end the scope right after one draw, so a filter on this name matches draw
            // 2 alone.
            debugger::CScopedProfileEvent named(kNamedScope);
            column(blue.get(), 32, 56);
        }
        EXPECT_TRUE(driver->pushRenderTarget(target));
        driver->clearBuffers(3);
        // Draw 3 fills the target and draw 4 only its left half, so the left has two layers and
        // the right one.
        quad(blue.get(), -1.0f, -1.0f, 1.0f, 1.0f);
        quad(blue.get(), -1.0f, -1.0f, 0.0f, 1.0f);
        picture.target.resize(static_cast<size_t>(kTarget) * kTarget * 4);
        EXPECT_TRUE(driver->readPixelsChecked(core::recti(0, 0, kTarget, kTarget), EPF_R8G8B8A8, 0,
                                              picture.target.data(), 0, 1, false));
        driver->popRenderTarget();
        {
            debugger::CScopedProfileEvent outer(kOuterScope);
            column(blendingBlue.get(), 64, 80);
        }
        // Captured before the swap, since the back buffer's contents aren't defined afterwards.
        picture.window = driver->captureScreen(core::recti());
        driver->endScene();
        driver->swapBuffers(0);
        // Read after the swap, from the filter in force: a non-zero capturing flag marks a capture
        // frame, which isn't presented.
        presentedLast = debugger::getCaptureFilter().capturing == 0;
        return picture;
    }

    void setFilter(int32_t mode, int32_t drawOff, int32_t rasterOff, int32_t first, int32_t last, int32_t byName,
                   const std::vector<std::string>& names = {})
    {
        dbgclient::PayloadWriter writer;
        // The order is the message's layout: mode, the draw and raster switches, a fourth value
        // these tests keep at 0, the first and last draw (both included), the name switch, then
        // the name count and the names.
        writer.Int32(mode).Int32(drawOff).Int32(rasterOff).Int32(0).Int32(first).Int32(last).Int32(byName);
        writer.Int32(static_cast<int32_t>(names.size()));
        for (const std::string& name : names) {
            writer.String(name);
        }
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_DEFAULT_FILTER, writer.Data()));
        ASSERT_TRUE(tool.fence());
    }
    // 1000000 lies far above the scene's last draw number, 5, so the range covers every draw.
    void clearFilter() { setFilter(0, 0, 0, 0, 1000000, 0); }

    // The catalogue of named scopes as message 60 tells it.
    std::vector<std::string> catalogue()
    {
        // Empties the inbox first, so that an older catalogue message isn't taken for the answer
        // to this request.
        tool.drain();
        EXPECT_TRUE(tool.send(CGPUDebugger::EIM_NAMED_SCOPES));
        EXPECT_TRUE(tool.fence());
        std::vector<std::string> names;
        for (const dbgclient::Message& message : tool.drain()) {
            if (message.type == CGPUDebugger::EOM_NAMED_SCOPES) {
                EXPECT_TRUE(dbgclient::DecodeTesselNamedScopes(message.payload, names));
            }
        }
        return names;
    }
    // The capture results waiting for the tool, if any.
    std::vector<dbgclient::TesselCaptureResults> results()
    {
        // The fence brings in everything sent so far. Draining removes it, so a second call
        // reports only newer results, and messages of other types are dropped.
        EXPECT_TRUE(tool.fence());
        std::vector<dbgclient::TesselCaptureResults> found;
        for (const dbgclient::Message& message : tool.drain()) {
            if (message.type == CGPUDebugger::EOM_CAPTURE_RESULTS) {
                EXPECT_TRUE(dbgclient::DecodeTesselCaptureResults(message.payload, found.emplace_back()));
            }
        }
        return found;
    }
    // Fills the catalogue: a name filter that lists nothing, for one frame.
    void fillCatalogue()
    {
        setFilter(0, 0, 0, 0, 1000000, 1);
        // The names seen in this frame stay in the catalogue after the filter is cleared, which
        // the per-scope capture relies on.
        frame();
        clearFilter();
    }

    CGPUDebugger* debugger = nullptr;
    Tool tool;
    boost::intrusive_ptr<CMaterial> green;
    boost::intrusive_ptr<CMaterial> blue;
    boost::intrusive_ptr<CMaterial> blendingBlue;
    boost::intrusive_ptr<ITexture> targetTexture;
    boost::intrusive_ptr<IRenderTarget> target;
    bool presentedLast = true;
};

TEST_F(CaptureFilterGLTest, EveryFilterFieldShowsInThePicture)
{
    ASSERT_TRUE(tool.connect());
    // Taken before any filter is set; every case must return to exactly this picture.
    const Picture reference = frame();
    ASSERT_TRUE(reference.window);

    // The catalogue fills only while a name filter is in force; the filter
    // listing nothing lets every draw through.
    EXPECT_TRUE(catalogue().empty());
    // Draws are switched off here, but only for listed names, and none is listed. The comparison
    // at the end of the test confirms that nothing went missing.
    setFilter(0, 1, 0, 0, 1000000, 1);
    const Picture unfiltered = frame();
    const std::vector<std::string> names = catalogue();
    EXPECT_NE(std::find(names.begin(), names.end(), kNamedScope), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), kOuterScope), names.end());

    // Chooses a check beyond the sampled colours. The CORNER_ONLY and WIREFRAME cases leave both
    // colour lists empty, so the sampling loops do nothing for them.
    enum ECheck { COLUMNS, CORNER_ONLY, WIREFRAME };
    struct Case {
        const char* name;
        int32_t mode;
        int32_t drawOff;
        int32_t rasterOff;
        int32_t first;
        int32_t last;
        std::vector<std::string> names;
        ECheck check;
        std::vector<Rgb> columns;
        std::vector<Rgb> targetColumns;
    };
    // In mode 1 green and blue come from the last draw while red counts layers: column 24 has two,
    // so 255 * 0.8 * 0.8 = 163 with full blue. Mode 2 shows the count alone; column 36 with three
    // layers gives 130. Mode 3 shows only the draw whose pass blends, at column 72. Hiding draws 3
    // to 5 turns column 72 green and empties the target. Hiding the named scope turns column 48
    // green, but column 36 stays blue because draw 1 also covers it; the unknown name changes
    // nothing.
    const Case cases[] = {
        {"nothing filtered",
         0,
         0,
         0,
         0,
         1000000,
         {},
         COLUMNS,
         {kGreen, kBlue, kBlue, kBlue, kGreen, kBlue, kGreen},
         {kBlue, kBlue}},
        {"draws 3 to 5 off",
         0,
         1,
         0,
         3,
         5,
         {},
         COLUMNS,
         {kGreen, kBlue, kBlue, kBlue, kGreen, kGreen, kGreen},
         {kBlack, kBlack}},
        {"the named scope's draw off",
         0,
         1,
         0,
         0,
         1000000,
         {kNamedScope, "no such scope"},
         COLUMNS,
         {kGreen, kBlue, kBlue, kGreen, kGreen, kBlue, kGreen},
         {kBlue, kBlue}},
        {"rasterising into corners", 0, 0, 1, 0, 1000000, {}, CORNER_ONLY, {}, {}},
        {"mode 1", 1, 0, 0, 0, 1000000, {}, COLUMNS, {{204, 255, 0}, {163, 0, 255}}, {}},
        {"mode 2",
         2,
         0,
         0,
         0,
         1000000,
         {},
         COLUMNS,
         {red(204), red(163), red(130), red(163), red(204), red(163), red(204)},
         {red(163), red(204)}},
        {"mode 3",
         3,
         0,
         0,
         0,
         1000000,
         {},
         COLUMNS,
         {kWhite, kWhite, kWhite, kWhite, kWhite, red(204), kWhite},
         {kWhite, kWhite}},
        {"mode 4", 4, 0, 0, 0, 1000000, {}, WIREFRAME, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without names turns the name switch off, so its draw range alone decides; with
        // the switch on and no names, nothing would be hidden.
        setFilter(c.mode, c.drawOff, c.rasterOff, c.first, c.last, c.names.empty() ? 0 : 1, c.names);
        const Picture picture = frame();
        ASSERT_TRUE(picture.window);
        for (size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_TRUE(near(picture.at(kColumns[i], 48), c.columns[i]))
                << "column " << kColumns[i] << ": " << text(picture.at(kColumns[i], 48));
        }
        for (size_t i = 0; i < c.targetColumns.size(); ++i) {
            EXPECT_TRUE(near(picture.targetAt(kTargetColumns[i], 16), c.targetColumns[i]))
                << "target column " << kTargetColumns[i] << ": " << text(picture.targetAt(kTargetColumns[i], 16));
        }
        if (c.check == CORNER_ONLY) {
            // The main target's viewport was applied again at the frame's
            // first draw: without that the green quad would fill the window.
            // The pixel takes the colour of the last draw over the viewport's
            // centre, the named scope's.
            EXPECT_EQ(picture.at(0, 0), kBlue);
            // Together with (0, 0) being lit, this shows that the window's draws shrank to one
            // pixel; (1, 1) staying black below tells the same for the pushed target.
            EXPECT_EQ(picture.litOutsideCorner(), 0);
            EXPECT_EQ(picture.targetAt(0, 0), kBlue);
            EXPECT_EQ(picture.targetAt(1, 1), kBlack);
        }
        if (c.check == WIREFRAME) {
            // The white clear shows inside the quads; their edges (the full
            // window quad's diagonal among them) are drawn.
            EXPECT_EQ(picture.at(8, 48), kWhite);
            int edges = 0;
            for (int y = 0; y < kFilterWindow; ++y) {
                for (int x = 0; x < kFilterWindow; ++x) {
                    edges += picture.at(x, y) != kWhite ? 1 : 0;
                }
            }
            // Rough bounds: the full quad's diagonal alone gives about 96 pixels, while filled
            // quads would go far beyond a quarter of the window's 9216.
            EXPECT_GT(edges, kFilterWindow);
            EXPECT_LT(edges, kFilterWindow * kFilterWindow / 4);
            // A column's left edge (on the pixel boundary, so on either side
            // of it) is one layer.
            EXPECT_TRUE(near(picture.at(15, 48), red(204)) || near(picture.at(16, 48), red(204)));
        }
        // Cleared, the filter gives the pass's own state, viewport and draws
        // back at the next frame.
        clearFilter();
        const Picture after = frame();
        ASSERT_TRUE(after.window);
        // Compared byte for byte, without near(): a leftover state, viewport or hidden draw would
        // show.
        EXPECT_EQ(std::memcmp(after.window->getData(), reference.window->getData(),
                              static_cast<size_t>(reference.window->getPitch()) * kFilterWindow),
                  0);
        EXPECT_EQ(after.target, reference.target);
    }
    EXPECT_EQ(std::memcmp(unfiltered.window->getData(), reference.window->getData(),
                          static_cast<size_t>(reference.window->getPitch()) * kFilterWindow),
              0);
}

TEST_F(CaptureFilterGLTest, ACostCaptureRunsItsFramesUnpresentedWithTimeFrozen)
{
    ASSERT_TRUE(tool.connect());
    // The per-scope capture takes its variants from the catalogue, so this has to come before the
    // request.
    fillCatalogue();
    ASSERT_EQ(catalogue(), (std::vector<std::string>{kNamedScope, kOuterScope}));
    // Neither the frozen 0 nor the normal 1, so the check after the capture can tell that it ends
    // by setting 1, not by restoring the 2 it found.
    os::Timer::setSpeed(2.0f);

    struct Case {
        int32_t perScope;
        size_t records;
    };
    // One record per frame, 8 frames per variant. Four variants for the whole scene give 32; with
    // perScope set, three more for each of the two scopes add 48, which makes 80.
    for (const Case c : {Case{0, 32}, Case{1, 80}}) {
        SCOPED_TRACE(c.perScope);
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_CAPTURE_SEQUENCE, Ints({c.perScope})));
        ASSERT_TRUE(tool.fence());
        frame();
        // Read after the sequence's first frame, by when the clock has to stand still. That frame
        // already counts, so the loop below starts at 1.
        const uint32_t frozen = os::Timer::getTime();
        int unpresented = presentedLast ? 0 : 1;
        for (size_t i = 1; i < c.records; ++i) {
            frame();
            unpresented += presentedLast ? 0 : 1;
        }
        EXPECT_EQ(unpresented, static_cast<int>(c.records));
        EXPECT_EQ(os::Timer::getTime(), frozen);
        EXPECT_TRUE(results().empty());
        // The frame after the last measured one ends the sequence: it is presented again, and only
        // now do the results go to the tool.
        frame();
        EXPECT_TRUE(presentedLast);
        EXPECT_EQ(os::Timer::getSpeed(), 1.0f);
        const std::vector<dbgclient::TesselCaptureResults> sent = results();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].framesPerVariant, 8);
        ASSERT_EQ(sent[0].records.size(), c.records);
        std::vector<std::string> labels;
        for (size_t i = 0; i < c.records; i += 8) {
            labels.push_back(sent[0].records[i].label);
            for (size_t j = i; j < i + 8; ++j) {
                EXPECT_EQ(sent[0].records[j].label, sent[0].records[i].label);
                EXPECT_GT(sent[0].records[j].duration, 0);
            }
        }
        std::vector<std::string> expected = {"[All]", "[All-draw]", "[All-raster]", "[All-textureFetch]"};
        if (c.perScope == 1) {
            // All three variants of a scope carry just its name; the flags in the record tell them
            // apart.
            for (const char* scope : {kNamedScope, kOuterScope}) {
                expected.insert(expected.end(), {scope, scope, scope});
            }
        }
        EXPECT_EQ(labels, expected);
        const dbgclient::TesselCaptureRecord& draw = sent[0].records[8];
        EXPECT_TRUE(draw.drawOff && !draw.rasterOff && !draw.textureFetchOff && !draw.nameFilter);
        if (c.perScope == 1) {
            // Records 0 to 31 belong to the whole scene and 32 to 39 to the first scope's first
            // variant, so 40 opens its second one, with rasterising off.
            const dbgclient::TesselCaptureRecord& scopeRaster = sent[0].records[40];
            EXPECT_TRUE(scopeRaster.rasterOff && scopeRaster.nameFilter && !scopeRaster.drawOff);
        }
        os::Timer::setSpeed(2.0f);
    }
}

TEST_F(CaptureFilterGLTest, ACaptureAskedForAgainRestartsAndADisconnectionLetsItEndUnreported)
{
    ASSERT_TRUE(tool.connect());
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_CAPTURE_SEQUENCE, Ints({0})));
    ASSERT_TRUE(tool.fence());
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_CAPTURE_SEQUENCE, Ints({0})));
    ASSERT_TRUE(tool.fence());
    // A full 32 frames again. Had the first sequence gone on, it would have had 22 left and the
    // 23rd frame here would be presented.
    for (int i = 0; i < 32; ++i) {
        frame();
        EXPECT_FALSE(presentedLast);
        EXPECT_EQ(os::Timer::getSpeed(), 0.0f);
    }
    EXPECT_TRUE(results().empty());
    frame();
    // One result, not two: the abandoned sequence sends nothing.
    ASSERT_EQ(results().size(), 1u);

    // A tool that switched draws off and went during a sequence: the
    // sequence runs on to its end, the default filter is cleared.
    setFilter(0, 1, 0, 0, 1000000, 0);
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_CAPTURE_SEQUENCE, Ints({0})));
    ASSERT_TRUE(tool.fence());
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    tool.close();
    // The disconnection resets the tool's filter at once, without waiting for the sequence to
    // finish. The next line compares addresses: the filter in force must be the default object
    // itself, not one with equal values.
    EXPECT_EQ(debugger->getDefaultFilter().drawOff, 0);
    EXPECT_EQ(&debugger->getCurrentFilter(), &debugger->getDefaultFilter());
    // Starts at 5 to count the frames already drawn, so the sequence still gets its full 32 with
    // no tool connected.
    for (int i = 5; i < 32; ++i) {
        frame();
        EXPECT_FALSE(presentedLast);
    }
    // 32 means that all frames are drawn but the sequence isn't closed yet; the next frame closes
    // it and sets the index to -1.
    EXPECT_EQ(debugger->getSequenceIndex(), 32);
    const Picture last = frame();
    EXPECT_TRUE(presentedLast);
    EXPECT_EQ(debugger->getSequenceIndex(), -1);
    EXPECT_EQ(&debugger->getCurrentFilter(), &debugger->getDefaultFilter());
    EXPECT_EQ(os::Timer::getSpeed(), 1.0f);
    // Draw 1 shows at column 24, so the draws the tool had switched off are back.
    EXPECT_EQ(last.at(24, 48), kBlue);
}

}  // namespace
