#include <gtest/gtest.h>

#include <cstring>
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
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/AssertRecorder.h"
#include "zktest/tessel/OnePassRenderer.h"

namespace {

using namespace tessel;
using namespace tessel::video;
using debugger::CGPUAnalyzer;
using debugger::SCaptureDrawRecord;
using debugger::SGPUCapture;
using debugger::SPixelRegion;

constexpr int kCaptureWindowSize = 32;

constexpr char kCaptureVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kCaptureFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";

// A quad from (x0, y0) to (x1, y1) at depth z, as two triangles.
std::vector<f32> quad(f32 x0, f32 y0, f32 x1, f32 y1, f32 z)
{
    return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y0, z, x1, y1, z, x0, y1, z};
}

size_t countSet(const SPixelRegion& region)
{
    size_t count = 0;
    for (u8 pixel : region.pixels) {
        count += pixel;
    }
    return count;
}

class GLCaptureWindowTest : public gltest::GLWindowTest {
protected:
    GLCaptureWindowTest()
    {
        window.size = kCaptureWindowSize;
        window.stencil = true;
    }

    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (driver != nullptr) {
            driver->setGPUAnalyzer(&analyzer);
        }
    }
    void TearDown() override
    {
        if (driver != nullptr) {
            driver->setGPUAnalyzer(nullptr);
        }
        // The draws' queries are GL objects of the driver: they go first.
        analyzer = CGPUAnalyzer();
        gltest::GLWindowTest::TearDown();
    }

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
        EXPECT_TRUE(driver->drawImpl(streams, SIndexStream(nullptr, 0, count, 0, count, EIT_NONE, EPT_TRIANGLES)));
    }

    const SPixelRegion* region(const SCaptureDrawRecord& record, const char* name) const
    {
        const s32 index = analyzer.getDrawValue(record, name, -1);
        const SGPUCapture& capture = analyzer.getLastCapture();
        if (index < 0 || size_t(index) >= capture.regions.size()) {
            return nullptr;
        }
        return &capture.regions[size_t(index)];
    }

    CGPUAnalyzer analyzer;
};

// The capture passes alone, without a draw body between them.
TEST_F(GLCaptureWindowTest, EachCaptureModeRunsTheDrawBodyItsNumberOfTimes)
{
    const struct {
        const char* name;
        bool capture;
        s32 mode;
        u32 runs;
        s32 fbEnable;
    } cases[] = {
        {"no capture", false, 0, 1, -1},
        {"mode 0", true, 0, 0, -1},
        {"queries only", true, SGPUCapture::EM_QUERIES, 1, 0},
        {"colour coverage", true, SGPUCapture::EM_COLOR_COVERAGE, 4, 1},
        {"stencil coverage", true, SGPUCapture::EM_STENCIL_COVERAGE, 4, 1},
        {"mode 4", true, 4, 0, -1},
    };
    boost::intrusive_ptr<CMaterial> material = makeMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(material);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zktest::AssertRecorder asserts;
        beginFrame();
        driver->setMaterial(material);
        setGlobalShaderSubstituteType(1);
        if (c.capture) {
            analyzer.beginCapture(c.mode, kCaptureWindowSize, kCaptureWindowSize);
        }
        driver->beginCapturedDraw(EPT_TRIANGLES);
        u32 runs = 0;
        while (driver->beginCapturePass(runs)) {
            ++runs;
            ASSERT_LE(runs, 8u);
        }
        EXPECT_EQ(runs, c.runs);
        // Passes past the last keep answering false.
        EXPECT_FALSE(driver->beginCapturePass(runs + 1));
        EXPECT_EQ(analyzer.getStateStackDepth(), 0u);
        EXPECT_EQ(getGlobalShaderSubstituteType(), 1);
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
        if (c.capture) {
            ASSERT_NE(analyzer.getCurrentDrawCall(), nullptr);
            EXPECT_EQ(analyzer.getDrawValue(*analyzer.getCurrentDrawCall(), "fb_enable", -1), c.fbEnable);
        }
        driver->endCapturedDraw();
        analyzer.endCapture();
        setGlobalShaderSubstituteType(0);
        driver->setMaterial(nullptr);
        driver->endScene();
    }
}

TEST_F(GLCaptureWindowTest, CoverageFindsGeneratedTestedAndWrittenPixelsAndLeavesTheFrameAsADrawWould)
{
    ASSERT_TRUE(driver->queryFeature(EVDF_QUERY_SAMPLE_COUNT));
    boost::intrusive_ptr<CMaterial> nearMaterial = makeMaterial(SColorf(0.0f, 1.0f, 0.0f, 1.0f));
    boost::intrusive_ptr<CMaterial> material = makeMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(nearMaterial && material);
    for (s32 mode : {s32(SGPUCapture::EM_COLOR_COVERAGE), s32(SGPUCapture::EM_STENCIL_COVERAGE)}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        zktest::AssertRecorder asserts;
        beginFrame();
        // A nearer quad over the left half hides that half of the measured
        // one.
        draw(nearMaterial, quad(-1.0f, -1.0f, 0.0f, 1.0f, -0.5f));
        analyzer.beginCapture(mode, kCaptureWindowSize, kCaptureWindowSize);
        draw(material, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
        analyzer.endCapture();
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
        EXPECT_EQ(gl::call(driver->gl().glGetError), gl::NO_ERROR);
        EXPECT_EQ(analyzer.getStateStackDepth(), 0u);
        ASSERT_EQ(analyzer.getDraws().size(), 1u);
        const SCaptureDrawRecord& record = analyzer.getDraws()[0];

        const SPixelRegion* generated = region(record, "fb_sample_generated");
        const SPixelRegion* processed = region(record, "fb_sample_processed");
        const SPixelRegion* passed = region(record, "fb_sample_passed");
        ASSERT_TRUE(generated && processed && passed);
        // The measured quad covers the middle 16 x 16 pixels; the left 8
        // columns of it lie behind the nearer quad.
        const u32 side = kCaptureWindowSize / 2;
        EXPECT_EQ(generated->x, s32(side / 2));
        EXPECT_EQ(generated->y, s32(side / 2));
        EXPECT_EQ(generated->width, side);
        EXPECT_EQ(countSet(*generated), size_t(side * side));
        EXPECT_EQ(countSet(*processed), size_t(side * side / 2));
        EXPECT_EQ(countSet(*passed), size_t(side * side / 2));
        EXPECT_EQ(analyzer.getDrawValue(record, "fb_enable", -1), 1);
        // The true draw, the fourth run, is the one measured.
        EXPECT_EQ(analyzer.getDrawValue(record, "gpu_sample_passed", -1), s32(side * side / 2));
        if (driver->queryFeature(EVDF_QUERY_PRIMITIVES_GENERATED)) {
            EXPECT_EQ(analyzer.getDrawValue(record, "gpu_primitive_generated", -1), 2);
        }
        // Mesa's GL 4.5 has transform feedback: the analyzer's object and
        // the draw's buffer were made for the measured draw.
        EXPECT_TRUE(driver->queryFeature(EVDF_TRANSFORM_FEEDBACK));
        EXPECT_GT(analyzer.transformFeedbackObject, 0);
        EXPECT_TRUE(record.transformFeedbackBuffer);
        // The draw map holds the draw where it was written.
        const SGPUCapture& capture = analyzer.getLastCapture();
        ASSERT_EQ(capture.drawMap.size(), size_t(kCaptureWindowSize * kCaptureWindowSize));
        EXPECT_EQ(capture.drawMap[side * kCaptureWindowSize + 3 * side / 2 - 1], record.id);
        EXPECT_EQ(capture.drawMap[side * kCaptureWindowSize + side / 2 + 1], -1);

        // The true draw went onto the frame as it was before the capture's
        // own passes.
        boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
        ASSERT_TRUE(image);
        const auto at = [&](u32 x, u32 y) { return image->getData() + y * image->getPitch() + x * 4; };
        const u8 red[3] = {255, 0, 0};
        const u8 green[3] = {0, 255, 0};
        const u8 clear[3] = {10, 20, 30};
        EXPECT_EQ(std::memcmp(at(3 * side / 2 - 1, side), red, 3), 0);
        EXPECT_EQ(std::memcmp(at(side / 2 + 1, side), green, 3), 0);
        EXPECT_EQ(std::memcmp(at(3 * side / 2 + 2, 2), clear, 3), 0);
        driver->setMaterial(nullptr);
        driver->endScene();
    }
}

TEST_F(GLCaptureWindowTest, QueriesOnlyMeasureTheOneDraw)
{
    boost::intrusive_ptr<CMaterial> material = makeMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(material);
    beginFrame();
    analyzer.beginCapture(SGPUCapture::EM_QUERIES, kCaptureWindowSize, kCaptureWindowSize);
    draw(material, quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f));
    analyzer.endCapture();
    ASSERT_EQ(analyzer.getDraws().size(), 1u);
    const SCaptureDrawRecord& record = analyzer.getDraws()[0];
    const s32 side = kCaptureWindowSize / 2;
    EXPECT_EQ(analyzer.getDrawValue(record, "fb_enable", -1), 0);
    EXPECT_EQ(analyzer.getDrawValue(record, "gpu_sample_passed", -1), side * side);
    EXPECT_EQ(analyzer.getDrawValue(record, "fb_sample_generated", -1), -1);
    driver->setMaterial(nullptr);
    driver->endScene();
}

}  // namespace
