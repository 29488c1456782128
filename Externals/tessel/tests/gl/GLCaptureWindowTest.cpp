/*
 * Draws quads of known size while the GPU analyzer captures, then compares the recorded values
 * with pixel counts worked out from the geometry and checks the picture left in the window. The
 * first fixture starts and ends captures on the analyzer itself, around chosen draws in a 32 x 32
 * window. The second, built on it, asks the driver for a capture, which covers the next whole
 * frame of a 64 x 64 window, and reads the results after that frame has ended. Transforms are
 * identity throughout, so quad coordinates are clip coordinates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/AssertRecorder.h"
#include "zktest/tessel/OnePassRenderer.h"

namespace {

using namespace tessel;
using namespace tessel::video;
using debugger::CGPUAnalyzer;
using debugger::SCaptureDrawRecord;
using CFrame = debugger::CGPUAnalyzer::CFrame;
using debugger::CCaptureCoverage;

// One clip unit spans 16 pixels, so quads with edges at multiples of 0.5 end exactly on pixel
// borders and their sample counts are exact.
constexpr int kCaptureWindowSize = 32;

constexpr char kCaptureVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
// DiffuseColor is set per material by makeMaterial, so one program serves quads of different
// colours.
constexpr char kCaptureFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";

// A quad from (x0, y0) to (x1, y1) at depth z, as two triangles.
std::vector<f32> quad(f32 x0, f32 y0, f32 x1, f32 y1, f32 z)
{
    // The triangles share the diagonal from (x0, y0) to (x1, y1). Shared corners are repeated,
    // giving 18 floats or six vertices that can be drawn without indices.
    return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y0, z, x1, y1, z, x0, y1, z};
}

class GLCaptureWindowTest : public gltest::GLWindowTest {
protected:
    // The window settings are made in the constructor because it runs before SetUp. A derived
    // constructor runs after this one and can still replace them.
    GLCaptureWindowTest()
    {
        window.size = kCaptureWindowSize;
        window.stencil = true;
    }

    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        // Without a driver the analyzer stays null, and no capture can be made.
        if (driver != nullptr) {
            analyzer = &driver->getOrCreateGPUAnalyzer();
        }
    }
    void TearDown() override
    {
        // The pointer is dropped before the base teardown, since the analyzer belongs to the
        // driver.
        analyzer = nullptr;
        gltest::GLWindowTest::TearDown();
    }

    // Calls differ just in the colour parameter; program and renderer are requested under the same
    // names each time. Whether two materials then share a renderer is left open, and the filter
    // test handles both outcomes.
    boost::intrusive_ptr<CMaterial> makeMaterial(const SColorf& diffuse)
    {
        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Capture Test", "CaptureTestVS.glsl", kCaptureVertex, "CaptureTestFS.glsl", kCaptureFragment);
        EXPECT_TRUE(program);
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            zktest::tessel::OnePassRenderer(driver, "Capture Test", program.get());
        EXPECT_TRUE(renderer);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
        EXPECT_TRUE(material->setParameterColor(material->getParameterID("DiffuseColor"), 0,
                                                core::vector4df(diffuse.r, diffuse.g, diffuse.b, diffuse.a)));
        return material;
    }

    // Takes three floats per vertex: a quad's 18 floats become 72 bytes and six vertices with a
    // stride of 12. Returns null when the streams could not be made, which the callers assert on.
    boost::intrusive_ptr<CVertexStreams> makePositions(const std::vector<f32>& xyz)
    {
        const u32 size = static_cast<u32>(xyz.size() * sizeof(f32));
        auto* data = new u8[size];
        std::memcpy(data, xyz.data(), size);
        boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
        boost::intrusive_ptr<CVertexStreams> streams;
        EXPECT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
        if (streams) {
            streams->setVertexCount(static_cast<u32>(xyz.size() / 3));
            streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        }
        return streams;
    }

    void beginFrame()
    {
        ASSERT_TRUE(driver->beginScene());
        // This clear colour differs from the red and green of the quads, so an untouched pixel can
        // be told from a drawn one.
        driver->setClearColor(SColor(255, 10, 20, 30));
        driver->clearBuffers(3);
        for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
            driver->setTransform(slot, core::matrix4());
        }
    }

    void draw(const boost::intrusive_ptr<CMaterial>& material, const std::vector<f32>& xyz)
    {
        boost::intrusive_ptr<CVertexStreams> streams = makePositions(xyz);
        ASSERT_TRUE(streams);
        driver->setMaterial(material);
        const u32 count = static_cast<u32>(xyz.size() / 3);
        // There is no index buffer: with EIT_NONE the vertices are taken in order, from 0 up to
        // count.
        EXPECT_TRUE(driver->drawImpl(streams, SIndexStream(nullptr, 0, count, 0, count, EIT_NONE, EPT_TRIANGLES)));
    }

    // The coverage linked to the draw's column `name`.
    const CCaptureCoverage* coverage(const SCaptureDrawRecord& record, const char* name) const
    {
        // The lookup has two steps, from column name to value index and from there to a place in
        // the analyzer's coverage list. A negative or too large place gives null, so callers must
        // check the result before using it.
        const s32 index = record.findCoverage(analyzer->findValueName(name));
        if (index < 0 || size_t(index) >= analyzer->getCoverages().size()) {
            return nullptr;
        }
        return analyzer->getCoverages()[size_t(index)].get();
    }

    // The driver's own analyzer.
    CGPUAnalyzer* analyzer = nullptr;
};

// The capture passes alone, without a draw body between them.
TEST_F(GLCaptureWindowTest, EachCaptureModeRunsTheDrawBodyItsNumberOfTimes)
{
    // An fbEnable of -1 equals the fallback passed to getDrawValue below, so it stands for a draw
    // with no such value recorded. In the first case it is not compared, as nothing is captured.
    const struct {
        const char* name;
        bool capture;
        s32 mode;
        u32 runs;
        s32 fbEnable;
    } cases[] = {
        {"no capture", false, 0, 1, -1},
        {"mode 0", true, 0, 0, -1},
        {"queries only", true, CFrame::EM_QUERIES, 1, 0},
        {"colour coverage", true, CFrame::EM_COLOR_COVERAGE, 4, 1},
        {"stencil coverage", true, CFrame::EM_STENCIL_COVERAGE, 4, 1},
        {"mode 4", true, 4, 0, -1},
    };
    boost::intrusive_ptr<CMaterial> material = makeMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(material);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zktest::AssertRecorder asserts;
        beginFrame();
        driver->setMaterial(material);
        // A value other than the 0 restored at the end of the case, so that a pass which changes
        // the substitute type and does not put it back is noticed.
        setGlobalShaderSubstituteType(1);
        if (c.capture) {
            analyzer->beginCapture(c.mode, kCaptureWindowSize, kCaptureWindowSize);
        }
        driver->beginCapturedDraw(EPT_TRIANGLES);
        u32 runs = 0;
        // The pass number starts at 0 and equals the runs made so far. In a coverage mode passes 0
        // to 3 answer true and pass 4 ends the loop, leaving runs at 4.
        while (driver->beginCapturePass(runs)) {
            ++runs;
            // Stops a loop whose passes never end; the largest count expected is 4.
            ASSERT_LE(runs, 8u);
        }
        EXPECT_EQ(runs, c.runs);
        // Passes past the last keep answering false.
        EXPECT_FALSE(driver->beginCapturePass(runs + 1));
        // Whatever state the passes pushed must be popped again by the time the last one has
        // answered false.
        EXPECT_EQ(analyzer->getStateStackDepth(), 0u);
        EXPECT_EQ(getGlobalShaderSubstituteType(), 1);
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
        if (c.capture) {
            // The record is read here, while the draw is still open, because endCapturedDraw
            // follows.
            ASSERT_NE(analyzer->getCurrentDrawCall(), nullptr);
            EXPECT_EQ(analyzer->getDrawValue(*analyzer->getCurrentDrawCall(), "fb_enable", -1), c.fbEnable);
        }
        driver->endCapturedDraw();
        // Also reached in the case without a capture, so endCapture has to accept that
        // beginCapture was not called.
        analyzer->endCapture();
        // The substitute type is global and outlives the fixture, so it is put back for the next
        // case and for later tests.
        setGlobalShaderSubstituteType(0);
        driver->setMaterial(nullptr);
        driver->endScene();
    }
}

// Both coverage modes must give the same numbers for a half-hidden quad, and the extra passes
// behind those numbers must leave no trace in the window.
TEST_F(GLCaptureWindowTest, CoverageFindsGeneratedTestedAndWrittenPixelsAndLeavesTheFrameAsADrawWould)
{
    ASSERT_TRUE(driver->queryFeature(EVDF_QUERY_SAMPLE_COUNT));
    boost::intrusive_ptr<CMaterial> nearMaterial = makeMaterial(SColorf(0.0f, 1.0f, 0.0f, 1.0f));
    boost::intrusive_ptr<CMaterial> material = makeMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(nearMaterial && material);
    for (s32 mode : {s32(CFrame::EM_COLOR_COVERAGE), s32(CFrame::EM_STENCIL_COVERAGE)}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        zktest::AssertRecorder asserts;
        beginFrame();
        // A nearer quad over the left half hides that half of the measured
        // one.
        draw(nearMaterial, quad(-1.0f, -1.0f, 0.0f, 1.0f, -0.5f));
        analyzer->beginCapture(mode, kCaptureWindowSize, kCaptureWindowSize);
        draw(material, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
        analyzer->endCapture();
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
        // The capture's own passes must not leave a GL error behind for later code to find.
        EXPECT_EQ(gl::call(driver->gl().glGetError), gl::NO_ERROR);
        EXPECT_EQ(analyzer->getStateStackDepth(), 0u);
        ASSERT_EQ(analyzer->getDraws().size(), 1u);
        const SCaptureDrawRecord& record = *analyzer->getDraws()[0];

        const CCaptureCoverage* generated = coverage(record, "fb_sample_generated");
        const CCaptureCoverage* processed = coverage(record, "fb_sample_processed");
        const CCaptureCoverage* passed = coverage(record, "fb_sample_passed");
        ASSERT_TRUE(generated && processed && passed);
        // The measured quad covers the middle 16 x 16 pixels; the left 8
        // columns of it lie behind the nearer quad.
        const u32 side = kCaptureWindowSize / 2;
        // With side 16 the quad starts at pixel (8, 8) and is 16 x 16, so 256 samples are
        // generated. The nearer quad hides columns 8 to 15, which leaves 128 processed and passed.
        EXPECT_EQ(generated->getOrigin(), core::vector2di(s32(side / 2), s32(side / 2)));
        EXPECT_EQ(generated->getSize(), core::dimension2di(s32(side), s32(side)));
        EXPECT_EQ(analyzer->getDrawValue(record, "fb_sample_generated", -1), s32(side * side));
        EXPECT_EQ(analyzer->getDrawValue(record, "fb_sample_processed", -1), s32(side * side / 2));
        EXPECT_EQ(analyzer->getDrawValue(record, "fb_sample_passed", -1), s32(side * side / 2));
        // The visible half begins at the window's middle column, at (16, 8), and is 8 pixels wide
        // and 16 high.
        EXPECT_EQ(passed->getOrigin(), core::vector2di(s32(side), s32(side / 2)));
        EXPECT_EQ(processed->getSize(), core::dimension2di(s32(side / 2), s32(side)));
        EXPECT_EQ(analyzer->getDrawValue(record, "fb_enable", -1), 1);
        // The true draw, the fourth run, is the one measured.
        EXPECT_EQ(analyzer->getDrawValue(record, "gpu_sample_passed", -1), s32(side * side / 2));
        if (driver->queryFeature(EVDF_QUERY_PRIMITIVES_GENERATED)) {
            EXPECT_EQ(analyzer->getDrawValue(record, "gpu_primitive_generated", -1), 2);
        }
        // Mesa's GL 4.5 has transform feedback: the analyzer's object and
        // the draw's buffer were made for the measured draw.
        EXPECT_TRUE(driver->queryFeature(EVDF_TRANSFORM_FEEDBACK));
        EXPECT_GT(analyzer->transformFeedbackObject, 0);
        EXPECT_TRUE(record.transformFeedbackBuffer);
        // The owner map holds the draw's rank where it was written.
        const CFrame& captured = *record.frame;
        ASSERT_EQ(captured.ownerMap.size(), size_t(kCaptureWindowSize * kCaptureWindowSize));
        // Row 16, column 23 is the last visible column of the measured quad: index 16 * 32 + 23 =
        // 535.
        EXPECT_EQ(captured.ownerMap[side * kCaptureWindowSize + 3 * side / 2 - 1], record.getRank());
        // Column 9 of the same row is where the nearer quad hides the measured one. That quad was
        // drawn outside the capture, so the pixel has no owner and holds -1.
        EXPECT_EQ(captured.ownerMap[side * kCaptureWindowSize + side / 2 + 1], -1);

        // The true draw went onto the frame as it was before the capture's
        // own passes.
        boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
        ASSERT_TRUE(image);
        // Four bytes per pixel; the comparisons below look at the first three and leave out the
        // fourth.
        const auto at = [&](u32 x, u32 y) { return image->getData() + y * image->getPitch() + x * 4; };
        const u8 red[3] = {255, 0, 0};
        const u8 green[3] = {0, 255, 0};
        const u8 clear[3] = {10, 20, 30};
        // The three samples are (23, 16) in the visible half, (9, 16) behind the nearer quad and
        // (26, 2), which neither quad covers.
        EXPECT_EQ(std::memcmp(at(3 * side / 2 - 1, side), red, 3), 0);
        EXPECT_EQ(std::memcmp(at(side / 2 + 1, side), green, 3), 0);
        EXPECT_EQ(std::memcmp(at(3 * side / 2 + 2, 2), clear, 3), 0);
        driver->setMaterial(nullptr);
        driver->endScene();
    }
}

// With no nearer quad in the way the whole 16 x 16 area passes, so the query must count 256
// samples from a single run.
TEST_F(GLCaptureWindowTest, QueriesOnlyMeasureTheOneDraw)
{
    boost::intrusive_ptr<CMaterial> material = makeMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(material);
    beginFrame();
    analyzer->beginCapture(CFrame::EM_QUERIES, kCaptureWindowSize, kCaptureWindowSize);
    draw(material, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
    analyzer->endCapture();
    ASSERT_EQ(analyzer->getDraws().size(), 1u);
    const SCaptureDrawRecord& record = *analyzer->getDraws()[0];
    const s32 side = kCaptureWindowSize / 2;
    EXPECT_EQ(analyzer->getDrawValue(record, "fb_enable", -1), 0);
    EXPECT_EQ(analyzer->getDrawValue(record, "gpu_sample_passed", -1), side * side);
    // No coverage passes run in this mode, so the column has no value and the fallback of -1 comes
    // back.
    EXPECT_EQ(analyzer->getDrawValue(record, "fb_sample_generated", -1), -1);
    driver->setMaterial(nullptr);
    driver->endScene();
}

// ---- Driver-owned captures of 64 x 64 scenes ----

class GLAnalyzerSceneTest : public GLCaptureWindowTest {
protected:
    // One clip unit now spans 32 pixels, so an edge at 0.5 falls 16 pixels from the middle.
    static constexpr s32 kSize = 64;

    // The base constructor has already run, so this replaces its size of 32 and keeps its stencil
    // setting.
    GLAnalyzerSceneTest() { window.size = kSize; }

    // Does what draw does, but with the primitive type as a parameter, which the point draw needs.
    void drawPrimitives(const boost::intrusive_ptr<CMaterial>& material, const std::vector<f32>& xyz, u16 type)
    {
        boost::intrusive_ptr<CVertexStreams> streams = makePositions(xyz);
        ASSERT_TRUE(streams);
        driver->setMaterial(material);
        const u32 count = static_cast<u32>(xyz.size() / 3);
        EXPECT_TRUE(driver->drawImpl(streams, SIndexStream(nullptr, 0, count, 0, count, EIT_NONE, type)));
    }

    // The scene: a red 32 x 32 quad in the middle and a green 16 x 16 one
    // in the lower-left corner (window pixels 0 to 15 from the left, 48 to
    // 63 from the top).
    void drawScene()
    {
        // The draw order matters to the tests: red comes first in each column of values and green
        // second. The quads meet at one corner and do not overlap, so neither changes the other's
        // sample count.
        draw(red, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
        draw(green, quad(-1.0f, -1.0f, -0.5f, -0.5f, 0.0f));
    }

    // The body runs between beginScene and endScene. Results of a requested capture are read after
    // this returns, when endScene has been called.
    void frame(const std::function<void()>& body)
    {
        beginFrame();
        body();
        driver->setMaterial(nullptr);
        driver->endScene();
    }

    // The colour of a window pixel, counted from the top.
    std::vector<u8> pixel(s32 x, s32 y)
    {
        boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
        // An empty result differs from each expected colour, so a failed screen capture shows up
        // as a failed comparison instead of a null access.
        if (!image) {
            return {};
        }
        const u8* at = image->getData() + y * image->getPitch() + x * 4;
        return {at[0], at[1], at[2]};
    }

    // Gives one value per captured draw, in draw order. The fallback of -99 matches none of the
    // expected constants, so a missing value fails the comparison.
    std::vector<s32> column(const char* name) const
    {
        std::vector<s32> values;
        for (const auto& draw : analyzer->getDraws()) {
            values.push_back(analyzer->getDrawValue(*draw, name, -99));
        }
        return values;
    }

    void SetUp() override
    {
        // The base setup comes first because makeMaterial needs the driver it provides.
        GLCaptureWindowTest::SetUp();
        if (driver != nullptr) {
            red = makeMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
            green = makeMaterial(SColorf(0.0f, 1.0f, 0.0f, 1.0f));
        }
    }
    void TearDown() override
    {
        // The materials were made through the driver, so they are released before the base
        // teardown.
        red = nullptr;
        green = nullptr;
        GLCaptureWindowTest::TearDown();
    }

    boost::intrusive_ptr<CMaterial> red;
    boost::intrusive_ptr<CMaterial> green;
    // Three channels each, to match what pixel returns; kClear repeats the clear colour of
    // beginFrame.
    const std::vector<u8> kRed = {255, 0, 0};
    const std::vector<u8> kGreen = {0, 255, 0};
    const std::vector<u8> kClear = {10, 20, 30};
};

TEST_F(GLAnalyzerSceneTest, ARequestCapturesTheNextFrameWithQueriesOnly)
{
    ASSERT_TRUE(red && green);
    // Remembered so that the test can check that the multisampling option is the same after the
    // capture as before it.
    const bool optionBefore = driver->getOption(EDO_MULTISAMPLING_OFF);
    frame([&] {
        // The request is made in the middle of a frame and must not take effect there: the state
        // stays 0 through this frame, is 1 in the next and 2 once that one has ended.
        EXPECT_TRUE(driver->requestGpuCapture(debugger::ECF_TRIANGLES));
        drawScene();
        EXPECT_EQ(analyzer->getState(), 0);
    });
    frame([&] {
        EXPECT_EQ(analyzer->getState(), 1);
        drawScene();
    });
    ASSERT_EQ(analyzer->getState(), 2);
    EXPECT_EQ(driver->getOption(EDO_MULTISAMPLING_OFF), optionBefore);
    ASSERT_EQ(analyzer->getFrames().size(), 1u);
    const CGPUAnalyzer::CFrame& window = *analyzer->getFrames()[0];
    EXPECT_EQ(window.Name, "FB");
    EXPECT_EQ(window.Width, kSize);
    EXPECT_EQ(window.Height, kSize);
    EXPECT_EQ(window.SubId, 0);
    EXPECT_EQ(window.Mode, 1);

    // Ranks start at 1 and follow the draw order.
    EXPECT_EQ(column("cpu_draw_rank"), (std::vector<s32>{1, 2}));
    EXPECT_EQ(column("cpu_primitive_type"), (std::vector<s32>{EPT_TRIANGLES, EPT_TRIANGLES}));
    EXPECT_EQ(column("cpu_primitive_count"), (std::vector<s32>{2, 2}));
    // A quad's two triangles do not share vertices, so six are counted; with no index buffer the
    // index count is six as well.
    EXPECT_EQ(column("cpu_vertex_count"), (std::vector<s32>{6, 6}));
    EXPECT_EQ(column("cpu_index_count"), (std::vector<s32>{6, 6}));
    EXPECT_EQ(column("cpu_vertex_count_per_primitive"), (std::vector<s32>{3, 3}));
    EXPECT_EQ(column("cpu_material_renderer_id"),
              (std::vector<s32>{red->getMaterialRenderer()->getId(), green->getMaterialRenderer()->getId()}));
    EXPECT_EQ(column("cpu_technique_id"), (std::vector<s32>{0, 0}));
    EXPECT_EQ(column("cpu_is_transparent"), (std::vector<s32>{0, 0}));
    EXPECT_EQ(column("cpu_viewport_w"), (std::vector<s32>{kSize, kSize}));
    // The quads cover 1024 and 256 pixels, and nothing hides either of them.
    EXPECT_EQ(column("gpu_sample_passed"), (std::vector<s32>{32 * 32, 16 * 16}));
    EXPECT_EQ(column("gpu_primitive_generated"), (std::vector<s32>{2, 2}));
    // The time a draw takes cannot be predicted, so it just has to be above zero.
    for (s32 elapsed : column("gpu_time_elapsed")) {
        EXPECT_GT(elapsed, 0);
    }
    // These records are new and queries need no feedback buffer. The feedback test below shows
    // that a reused record can report 1 here.
    EXPECT_EQ(column("tfb_enable"), (std::vector<s32>{0, 0}));
    // Without an owner map every opaque draw owns an empty coverage.
    EXPECT_EQ(column("fb_sample_filled"), (std::vector<s32>{0, 0}));
    EXPECT_EQ(analyzer->getCoverages().size(), 2u);

    // A second request while the first capture is unsent discards it; the
    // frame indices go on; no new records are made.
    const size_t records = analyzer->getAllocatedDrawCount();
    // Kept to show that the same scene gets the same uids in a later capture, which is what lets a
    // uid from one frame filter draws in another.
    const std::vector<s32> uids = column("cpu_draw_uid");
    driver->requestGpuCapture(debugger::ECF_TRIANGLES);
    frame([&] { drawScene(); });
    EXPECT_EQ(analyzer->getState(), 2);
    EXPECT_EQ(analyzer->getDraws().size(), 2u);
    // The list of frames has grown to two, while the list of draws holds just the two of the new
    // capture.
    ASSERT_EQ(analyzer->getFrames().size(), 2u);
    EXPECT_EQ(analyzer->getFrames()[1]->Index, 1);
    EXPECT_EQ(analyzer->getCurrentFrame(), nullptr);
    EXPECT_EQ(analyzer->getAllocatedDrawCount(), records);
    EXPECT_EQ(column("cpu_draw_uid"), uids);
}

TEST_F(GLAnalyzerSceneTest, IdenticalDrawsInARowGetDifferentUidsAndEqualMaterialsEqualKeys)
{
    ASSERT_TRUE(red && green);
    boost::intrusive_ptr<CMaterial> red2 = makeMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(red2);
    // red and red2 are separate objects with equal parameters, so the key has to come from the
    // material's state and not from its identity.
    EXPECT_EQ(red->getStateKey(0), red2->getStateKey(0));
    EXPECT_NE(red->getStateKey(0), green->getStateKey(0));

    driver->requestGpuCapture(debugger::ECF_TRIANGLES);
    frame([&] {
        draw(red, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
        // Geometry and material state repeat those of the draw before, so the uid must also depend
        // on something that tells the two draws apart.
        draw(red2, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
    });
    const std::vector<s32> uids = column("cpu_draw_uid");
    ASSERT_EQ(uids.size(), 2u);
    EXPECT_NE(uids[0], uids[1]);
}

TEST_F(GLAnalyzerSceneTest, WithTrianglesOnlyAPointDrawIsNeitherDrawnNorRanked)
{
    ASSERT_TRUE(red && green);
    driver->requestGpuCapture(debugger::ECF_TRIANGLES);
    frame([&] {
        draw(red, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
        // A point at the middle of the upper-left window pixel.
        drawPrimitives(green, {-1.0f + 1.0f / kSize, 1.0f - 1.0f / kSize, 0.0f}, EPT_POINTS);
        draw(green, quad(-1.0f, -1.0f, -0.5f, -0.5f, 0.0f));
    });
    // The point draw leaves no gap in the ranks: the quad after it gets 2, not 3.
    EXPECT_EQ(column("cpu_draw_rank"), (std::vector<s32>{1, 2}));
    EXPECT_EQ(column("cpu_primitive_type"), (std::vector<s32>{EPT_TRIANGLES, EPT_TRIANGLES}));
    // The clear colour shows that the point was kept off the screen as well as out of the records.
    EXPECT_EQ(pixel(0, 0), kClear);
}

TEST_F(GLAnalyzerSceneTest, ATextureTargetBoundDuringACaptureOpensAFrameEachTime)
{
    ASSERT_TRUE(red && green);
    STextureDesc desc;
    // Width and height differ from each other and from the window's, so swapped or stale sizes
    // would show in the checks below.
    desc.width = 16;
    desc.height = 8;
    desc.pixelFormat = EPF_R8G8B8A8;
    desc.isRenderTarget = true;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("analyzer target", desc);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<IRenderTarget> target = driver->createTextureRenderTarget(texture.get(), 0, EAAM_NONE);
    ASSERT_TRUE(target);
    driver->requestGpuCapture(debugger::ECF_TRIANGLES);
    frame([&] {
        // Binding the same target twice must open two frames that agree in name and SubId but have
        // different indices.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(driver->pushRenderTarget(target));
            draw(red, quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f));
            driver->popRenderTarget();
            draw(green, quad(-1.0f, -1.0f, -0.5f, -0.5f, 0.0f));
        }
    });
    const auto& frames = analyzer->getFrames();
    // One frame for the window and one for each of the two bindings. The window's frame comes
    // first and is taken up again after each unbind.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1]->Name, "RTT");
    EXPECT_EQ(frames[1]->Width, 16);
    EXPECT_EQ(frames[1]->Height, 8);
    EXPECT_EQ(frames[1]->SubId, analyzer->getObjectId("RT", target.get()));
    EXPECT_EQ(frames[2]->Name, frames[1]->Name);
    EXPECT_EQ(frames[2]->SubId, frames[1]->SubId);
    EXPECT_NE(frames[2]->Index, frames[1]->Index);
    // The draws into the target are measured in the target's frame; the
    // window draws after each unbind in the window's.
    ASSERT_EQ(analyzer->getDraws().size(), 4u);
    EXPECT_EQ(analyzer->getDraws()[0]->frame, frames[1].get());
    EXPECT_EQ(analyzer->getDraws()[1]->frame, frames[0].get());
    EXPECT_EQ(analyzer->getDraws()[2]->frame, frames[2].get());
    EXPECT_EQ(analyzer->getDraws()[3]->frame, frames[0].get());
    EXPECT_EQ(column("cpu_viewport_w"), (std::vector<s32>{16, kSize, 16, kSize}));
    // The full quad fills the 16 x 8 target with 128 samples; the green one covers 256 pixels of
    // the window.
    EXPECT_EQ(column("gpu_sample_passed"), (std::vector<s32>{16 * 8, 16 * 16, 16 * 8, 16 * 16}));
}

TEST_F(GLAnalyzerSceneTest, FeedbackCountsTheMeasuredVerticesAndAReusedRecordKeepsItsBuffer)
{
    ASSERT_TRUE(red && green);
    ASSERT_TRUE(driver->queryFeature(EVDF_TRANSFORM_FEEDBACK));
    // Frame-buffer measuring: the real draw runs under transform feedback.
    // The second quad lies half outside the clip volume to the right.
    driver->requestGpuCapture(debugger::ECF_TRIANGLES | debugger::ECF_READ_FRAME_BUFFER);
    frame([&] {
        draw(red, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
        draw(green, quad(2.0f, -0.5f, 3.0f, 0.5f, 0.0f));
    });
    EXPECT_EQ(column("tfb_enable"), (std::vector<s32>{1, 1}));
    // Transform feedback records primitives before clipping, so the quad outside the view still
    // counts its two triangles and six vertices.
    EXPECT_EQ(column("gpu_primitive_written"), (std::vector<s32>{2, 2}));
    EXPECT_EQ(column("tfb_vertex_written"), (std::vector<s32>{6, 6}));
    // The second quad runs from x = 2.0 to 3.0, past the clip edge at 1.0, so none of its six
    // vertices counts as unclipped.
    EXPECT_EQ(column("tfb_vertex_unclipped"), (std::vector<s32>{6, 0}));

    // Queries only: the pooled records keep their buffers, nothing is
    // written into them.
    driver->requestGpuCapture(debugger::ECF_TRIANGLES);
    frame([&] { drawScene(); });
    // The value is 1 because the reused records still have their buffers, although this capture
    // writes nothing; the zero vertex counts below tell the two situations apart.
    EXPECT_EQ(column("tfb_enable"), (std::vector<s32>{1, 1}));
    EXPECT_EQ(column("tfb_vertex_written"), (std::vector<s32>{0, 0}));
    EXPECT_EQ(column("tfb_vertex_unclipped"), (std::vector<s32>{0, 0}));
    EXPECT_EQ(column("gpu_sample_passed"), (std::vector<s32>{32 * 32, 16 * 16}));
}

TEST_F(GLAnalyzerSceneTest, FiltersHideTheirDrawsAlsoOutsideCaptures)
{
    ASSERT_TRUE(red && green);
    driver->requestGpuCapture(debugger::ECF_TRIANGLES);
    // This captured frame serves to learn the uids; the filters are then tried on frames without a
    // capture.
    frame([&] { drawScene(); });
    const std::vector<s32> uids = column("cpu_draw_uid");
    ASSERT_EQ(uids.size(), 2u);
    // Clears the finished capture so that the frames below run with none under way.
    analyzer->reset();

    const u32 greenUid = u32(uids[1]);
    const u32 redKey = CGPUAnalyzer::makeMaterialKey(red->getMaterialRenderer()->getId(), 0, 0);
    // The material key is built from the renderer's id, so a shared renderer makes the red key
    // match the green quad too.
    const bool sameRenderer = red->getMaterialRenderer()->getId() == green->getMaterialRenderer()->getId();
    // uids and keys name what to hide; middle and corner are the colours then expected inside the
    // red and the green quad.
    const struct {
        const char* name;
        std::vector<u32> uids;
        std::vector<u32> keys;
        std::vector<u8> middle;
        std::vector<u8> corner;
    } cases[] = {
        {"uid filter", {greenUid}, {}, kRed, kClear},
        // Both materials hide when they share their renderer.
        {"material filter", {}, {redKey}, kClear, sameRenderer ? kClear : kGreen},
        {"both cleared", {}, {}, kRed, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both filters are set in each case, so an empty list removes what the case before left
        // behind. The last case relies on this to get the full scene back.
        driver->setAnalyzerDrawFilter(c.uids.data(), c.uids.data() + c.uids.size());
        driver->setAnalyzerMaterialFilter(c.keys.data(), c.keys.data() + c.keys.size());
        const u64 hashed = analyzer->getDrawUidCount();
        frame([&] { drawScene(); });
        // With a filter set, both draws get a uid computed even though nothing is captured.
        // Without one the count must not move, so unfiltered frames skip that work.
        EXPECT_EQ(analyzer->getDrawUidCount() - hashed, c.uids.empty() && c.keys.empty() ? 0u : 2u);
        // Pixel (32, 32) lies within the red quad, and (4, 60) within the green one, which covers
        // rows 48 to 63.
        EXPECT_EQ(pixel(kSize / 2, kSize / 2), c.middle);
        EXPECT_EQ(pixel(4, kSize - 4), c.corner);
    }
}

}  // namespace
