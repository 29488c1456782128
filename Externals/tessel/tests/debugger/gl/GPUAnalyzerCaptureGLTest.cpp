// GPU analyzer captures of 64 x 64 scenes drawn for real, asked for and
// received over loopback as the tool does (messages 32, 70 and 68). Every
// count is analytic: the quads cover whole pixel squares.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "../ToolConnection.h"
#include "DebuggerTestShaders.h"
#include "GLTestWindow.h"
#include "TesselDecoders.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/AssertRecorder.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/OnePassRenderer.h"

using namespace tessel;
using namespace tessel::video;
using debuggertest::Tool;
using tessel::debugger::CGPUAnalyzer;
using tessel::debugger::CGPUDebugger;

namespace {

constexpr s32 kSize = 64;

using debuggertest::kFlatFragment;
using debuggertest::kFlatVertex;

// A window pixel rectangle: columns x0 .. x1 - 1, rows y0 .. y1 - 1 from
// the top.
struct Rect {
    s32 x0, y0, x1, y1;
    s32 area() const { return (x1 - x0) * (y1 - y0); }
};

// The quad covering `r` exactly, at depth z, as two triangles.
std::vector<f32> quadOver(const Rect& r, f32 z)
{
    const f32 x0 = f32(r.x0) * 2.0f / kSize - 1.0f;
    const f32 x1 = f32(r.x1) * 2.0f / kSize - 1.0f;
    const f32 y0 = 1.0f - f32(r.y1) * 2.0f / kSize;
    const f32 y1 = 1.0f - f32(r.y0) * 2.0f / kSize;
    return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y0, z, x1, y1, z, x0, y1, z};
}

const std::vector<f32> kWholeQuad = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};

// The scene's parts.
constexpr Rect kFirst = {8, 8, 40, 40};     // opaque, red
constexpr Rect kSecond = {24, 24, 56, 56};  // opaque, green, nearer: owns the overlap
constexpr Rect kGlass = {0, 48, 16, 64};    // transparent
constexpr Rect kCorner = {48, 0, 64, 16};   // a whole-target quad drawn through this viewport
constexpr s32 kTargetWidth = 16;
constexpr s32 kTargetHeight = 8;

class GPUAnalyzerCaptureGLTest : public gltest::GLWindowTest {
protected:
    GPUAnalyzerCaptureGLTest()
    {
        window.size = kSize;
        window.stencil = true;
    }

    void SetUp() override
    {
        GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        debugger = device->getGPUDebugger();
        ASSERT_NE(debugger, nullptr);
        red = makeMaterial("Analyzer Opaque", SColorf(1.0f, 0.0f, 0.0f, 1.0f), false);
        green = makeMaterial("Analyzer Opaque", SColorf(0.0f, 1.0f, 0.0f, 1.0f), false);
        glass = makeMaterial("Analyzer Glass", SColorf(1.0f, 1.0f, 0.0f, 0.5f), true);
        ASSERT_TRUE(red && green && glass);
        STextureDesc desc;
        desc.width = kTargetWidth;
        desc.height = kTargetHeight;
        desc.pixelFormat = EPF_R8G8B8A8;
        desc.isRenderTarget = true;
        texture = driver->createTexture("analyzer target", desc);
        ASSERT_TRUE(texture);
        target = driver->createTextureRenderTarget(texture.get(), 0, EAAM_NONE);
        ASSERT_TRUE(target);
    }

    void TearDown() override
    {
        tool.close();
        red = green = glass = nullptr;
        target = nullptr;
        texture = nullptr;
        GLWindowTest::TearDown();
    }

    boost::intrusive_ptr<CMaterial> makeMaterial(const char* name, const SColorf& diffuse, bool blend)
    {
        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Analyzer Flat", "AnalyzerFlatVS.glsl", kFlatVertex, "AnalyzerFlatFS.glsl", kFlatFragment);
        if (!program) {
            return nullptr;
        }
        SRenderState state;
        if (blend) {
            state.setBlendEnable(true);
            state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
        }
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            zktest::tessel::OnePassRenderer(driver, name, program.get(), state);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
        material->setParameterColor(material->getParameterID("DiffuseColor"), 0,
                                    core::vector4df(diffuse.r, diffuse.g, diffuse.b, diffuse.a));
        return material;
    }

    void draw(const boost::intrusive_ptr<CMaterial>& material, const std::vector<f32>& xyz)
    {
        const u32 size = static_cast<u32>(xyz.size() * sizeof(f32));
        auto* data = new u8[size];
        std::memcpy(data, xyz.data(), size);
        boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
        boost::intrusive_ptr<CVertexStreams> streams;
        ASSERT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
        streams->setVertexCount(static_cast<u32>(xyz.size() / 3));
        streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        driver->setMaterial(material);
        const u32 count = static_cast<u32>(xyz.size() / 3);
        EXPECT_TRUE(driver->drawImpl(streams, SIndexStream(nullptr, 0, count, 0, count, EIT_NONE, EPT_TRIANGLES)));
    }

    // The test scene: the texture target first, then on the window two
    // overlapping opaque quads, a transparent one and a whole-target quad
    // through a 16 x 16 viewport in the upper-right corner.
    void drawScene()
    {
        ASSERT_TRUE(driver->pushRenderTarget(target));
        draw(green, kWholeQuad);
        driver->popRenderTarget();
        draw(red, quadOver(kFirst, 0.0f));
        draw(green, quadOver(kSecond, -0.5f));
        draw(glass, quadOver(kGlass, -0.9f));
        IRenderTarget* window = driver->getCurrentRenderTarget();
        const core::recti whole = window->getViewport();
        window->setViewport(core::recti(kCorner.x0, kCorner.y0, kCorner.x1, kCorner.y1));
        draw(red, kWholeQuad);
        window->setViewport(whole);
    }

    // One frame: the module's frame step, then `body`; answers the window's
    // picture before it is presented.
    boost::intrusive_ptr<CImage> frame(const std::function<void()>& body)
    {
        debugger->Update();
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 10, 20, 30));
        driver->clearBuffers(7);
        for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
            driver->setTransform(slot, core::matrix4());
        }
        body();
        boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
        driver->setMaterial(nullptr);
        driver->endScene();
        return image;
    }

    // Asks for a capture with `options`, draws one frame with `body`, then
    // runs the next frame step: answers the messages the module sent.
    std::vector<dbgclient::Message> capture(const std::vector<std::pair<std::string, s32>>& options,
                                            const std::function<void()>& body,
                                            boost::intrusive_ptr<CImage>* image = nullptr)
    {
        dbgclient::PayloadWriter request;
        request.Int32(s32(options.size()));
        for (const auto& [name, value] : options) {
            request.String(name).Int32(value);
        }
        EXPECT_TRUE(tool.send(CGPUDebugger::EIM_ANALYZER_CAPTURE, request.Data()));
        EXPECT_TRUE(tool.fence());
        EXPECT_TRUE(debugger->isAnalyzerCaptureRequested());
        boost::intrusive_ptr<CImage> captured = frame(body);
        if (image != nullptr) {
            *image = captured;
        }
        debugger->Update();
        EXPECT_TRUE(tool.fence());
        EXPECT_FALSE(debugger->isAnalyzerCaptureRequested());
        return tool.drain();
    }

    // The one message 68 of `messages`, decoded; the 70s before it counted.
    static bool decode(const std::vector<dbgclient::Message>& messages, dbgclient::TesselAnalyzerCapture& result,
                       std::vector<u32>& progress)
    {
        bool found = false;
        for (const dbgclient::Message& message : messages) {
            if (message.type == CGPUDebugger::EOM_ANALYZER_PROGRESS && message.payload.size() == 4 && !found) {
                u32 count = 0;
                std::memcpy(&count, message.payload.data(), 4);
                progress.push_back(count);
            } else if (message.type == CGPUDebugger::EOM_ANALYZER_CAPTURE) {
                if (found || !dbgclient::DecodeTesselAnalyzerCapture(message.payload, result)) {
                    return false;
                }
                found = true;
            }
        }
        return found;
    }

    // The pixels of a coverage in frame coordinates (row-major over the
    // frame), 1 where set.
    static std::vector<u8> pixelsOf(const dbgclient::TesselAnalyzerCoverage& coverage, s32 width, s32 height)
    {
        std::vector<u8> box;
        std::vector<u8> frame(size_t(width) * size_t(height), 0);
        EXPECT_TRUE(dbgclient::DecodeTesselCoverage(s32(coverage.width), s32(coverage.height), coverage.pixelCount,
                                                    coverage.types.data(), s32(coverage.types.size()),
                                                    coverage.codes.data(), s32(coverage.codes.size()), box));
        for (u32 y = 0; y < coverage.height; ++y) {
            for (u32 x = 0; x < coverage.width; ++x) {
                if (box[size_t(y) * coverage.width + x] != 0) {
                    frame[size_t(coverage.y + y) * size_t(width) + coverage.x + x] = 1;
                }
            }
        }
        return frame;
    }

    static std::vector<u8> pixelsIn(std::initializer_list<Rect> set, std::initializer_list<Rect> unset = {})
    {
        std::vector<u8> frame(size_t(kSize) * kSize, 0);
        for (const Rect& r : set) {
            for (s32 y = r.y0; y < r.y1; ++y) {
                for (s32 x = r.x0; x < r.x1; ++x) {
                    frame[size_t(y) * kSize + size_t(x)] = 1;
                }
            }
        }
        for (const Rect& r : unset) {
            for (s32 y = r.y0; y < r.y1; ++y) {
                for (s32 x = r.x0; x < r.x1; ++x) {
                    frame[size_t(y) * kSize + size_t(x)] = 0;
                }
            }
        }
        return frame;
    }

    static bool samePixels(const CImage& image, const std::vector<u8>& pixels)
    {
        const size_t rowBytes = size_t(image.getDimension().Width) * 4;
        if (pixels.size() != rowBytes * image.getDimension().Height) {
            return false;
        }
        for (u32 y = 0; y < image.getDimension().Height; ++y) {
            if (std::memcmp(image.getData() + size_t(y) * image.getPitch(), pixels.data() + y * rowBytes, rowBytes) !=
                0) {
                return false;
            }
        }
        return true;
    }

    CGPUDebugger* debugger = nullptr;
    Tool tool;
    boost::intrusive_ptr<CMaterial> red;
    boost::intrusive_ptr<CMaterial> green;
    boost::intrusive_ptr<CMaterial> glass;
    boost::intrusive_ptr<ITexture> texture;
    boost::intrusive_ptr<IRenderTarget> target;
};

TEST_F(GPUAnalyzerCaptureGLTest, MeasuredFramesCountEveryPixelAndLeaveTheFrameAsADrawWould)
{
    ASSERT_TRUE(tool.connect());
    boost::intrusive_ptr<CImage> reference = frame([&] { drawScene(); });
    ASSERT_TRUE(reference);

    const struct {
        const char* name;
        u8 stencilMethod;
    } modes[] = {{"colour method", 2}, {"stencil method", 3}};
    size_t framesBefore = 0;
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        zktest::AssertRecorder asserts;
        driver->setCaptureStencilMethod(mode.stencilMethod);
        boost::intrusive_ptr<CImage> image;
        const std::vector<dbgclient::Message> messages = capture(
            {{"add_triangles", 1}, {"read_frame_buffer", 1}}, [&] { drawScene(); }, &image);
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
        dbgclient::TesselAnalyzerCapture result;
        std::vector<u32> progress;
        ASSERT_TRUE(decode(messages, result, progress));
        // One 70 per recorded draw, the 68 last.
        EXPECT_EQ(progress, (std::vector<u32>{1, 2, 3, 4, 5}));
        EXPECT_EQ(messages.back().type, CGPUDebugger::EOM_ANALYZER_CAPTURE);

        // The final image is the capture-free frame's.
        ASSERT_TRUE(image);
        EXPECT_TRUE(samePixels(*reference, std::vector<u8>(image->getData(), image->getData() + kSize * kSize * 4)));

        ASSERT_GE(result.columns.size(), 15u);
        EXPECT_EQ(result.columns[0], "cpu_draw_rank");
        EXPECT_EQ(result.columns[14], "cpu_viewport_h");
        // The frames of an earlier capture come first, emptied.
        ASSERT_EQ(result.frames.size(), framesBefore + 2);
        for (size_t i = 0; i < framesBefore; ++i) {
            EXPECT_TRUE(result.frames[i].pixels.empty());
        }
        const dbgclient::TesselAnalyzerFrame& window = result.frames[framesBefore];
        const dbgclient::TesselAnalyzerFrame& texture = result.frames[framesBefore + 1];
        EXPECT_EQ(window.name, "FB");
        EXPECT_EQ(window.width, u32(kSize));
        EXPECT_EQ(window.height, u32(kSize));
        EXPECT_TRUE(samePixels(*reference, window.pixels));
        EXPECT_EQ(texture.name, "RTT");
        EXPECT_EQ(texture.width, u32(kTargetWidth));
        EXPECT_EQ(texture.height, u32(kTargetHeight));
        ASSERT_EQ(texture.pixels.size(), size_t(kTargetWidth * kTargetHeight * 4));
        EXPECT_EQ(texture.pixels[0], 0);
        EXPECT_EQ(texture.pixels[1], 255);

        ASSERT_EQ(result.draws.size(), 5u);
        const u32 windowIndex = u32(framesBefore);
        EXPECT_EQ(result.draws[0].frame, windowIndex + 1);
        for (size_t i = 1; i < 5; ++i) {
            EXPECT_EQ(result.draws[i].frame, windowIndex);
        }
        const s32 glassPassed = kGlass.area();
        const struct {
            s32 generated;
            s32 passed;
            s32 filled;
        } expected[] = {
            {kTargetWidth * kTargetHeight, kTargetWidth * kTargetHeight, -1},
            {kFirst.area(), kFirst.area(), kFirst.area() - 16 * 16},
            {kSecond.area(), kSecond.area(), kSecond.area()},
            {kGlass.area(), glassPassed, glassPassed},
            {kCorner.area(), kCorner.area(), kCorner.area()},
        };
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "draw " << i);
            const dbgclient::TesselAnalyzerDraw& d = result.draws[i];
            EXPECT_EQ(result.value(d, "cpu_draw_rank"), s32(i + 1));
            EXPECT_EQ(result.value(d, "fb_enable"), 1);
            EXPECT_EQ(result.value(d, "fb_sample_generated"), expected[i].generated);
            EXPECT_EQ(result.value(d, "fb_sample_processed"), expected[i].generated);
            EXPECT_EQ(result.value(d, "fb_sample_passed"), expected[i].passed);
            EXPECT_EQ(result.value(d, "fb_sample_filled"), expected[i].filled);
            if (i != 3) {
                EXPECT_EQ(result.value(d, "gpu_sample_passed"), expected[i].passed);
            }
            EXPECT_EQ(result.value(d, "tfb_vertex_written"), 6);
            // Links come in increasing column order.
            for (size_t l = 1; l < d.links.size(); ++l) {
                EXPECT_LT(d.links[l - 1].first, d.links[l].first);
            }
        }
        // The transparent quad repeats its passed pixels and coverage.
        EXPECT_EQ(result.link(result.draws[3], "fb_sample_filled"), result.link(result.draws[3], "fb_sample_passed"));
        EXPECT_NE(result.link(result.draws[3], "fb_sample_passed"), -1);

        // The coverages decode to the expected pixels of the window.
        const auto coverageOf = [&](size_t draw, const char* column) -> const dbgclient::TesselAnalyzerCoverage& {
            const s32 index = result.link(result.draws[draw], column);
            EXPECT_GE(index, 0);
            const dbgclient::TesselAnalyzerCoverage& coverage = result.coverages[size_t(std::max(index, 0))];
            EXPECT_EQ(coverage.draw, u32(draw));
            return coverage;
        };
        EXPECT_EQ(pixelsOf(coverageOf(1, "fb_sample_passed"), kSize, kSize), pixelsIn({kFirst}));
        EXPECT_EQ(pixelsOf(coverageOf(1, "fb_sample_filled"), kSize, kSize), pixelsIn({kFirst}, {kSecond}));
        EXPECT_EQ(pixelsOf(coverageOf(2, "fb_sample_filled"), kSize, kSize), pixelsIn({kSecond}));
        EXPECT_EQ(pixelsOf(coverageOf(3, "fb_sample_generated"), kSize, kSize), pixelsIn({kGlass}));
        EXPECT_EQ(pixelsOf(coverageOf(4, "fb_sample_filled"), kSize, kSize), pixelsIn({kCorner}));
        // The texture target's one draw owns its whole frame.
        const dbgclient::TesselAnalyzerCoverage& whole = coverageOf(0, "fb_sample_filled");
        EXPECT_EQ(whole.pixelCount, -1);
        EXPECT_EQ(whole.width, u32(kTargetWidth));
        EXPECT_EQ(whole.height, u32(kTargetHeight));
        EXPECT_TRUE(whole.types.empty() && whole.codes.empty());
        framesBefore = result.frames.size();
    }
    driver->setCaptureStencilMethod(0);
}

TEST_F(GPUAnalyzerCaptureGLTest, CaptureMessagesOfEmptyAndUnmeasuredFrames)
{
    ASSERT_TRUE(tool.connect());

    // No draw: the columns, the window frame with its image, no draws and
    // no coverages.
    dbgclient::TesselAnalyzerCapture result;
    std::vector<u32> progress;
    ASSERT_TRUE(decode(capture({{"add_triangles", 1}, {"read_frame_buffer", 1}}, [] {}), result, progress));
    EXPECT_TRUE(progress.empty());
    EXPECT_GE(result.columns.size(), 15u);
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.frames[0].pixels.size(), size_t(kSize * kSize * 4));
    EXPECT_TRUE(result.draws.empty());
    EXPECT_TRUE(result.coverages.empty());

    // Without "read_frame_buffer": no images; every opaque draw links an
    // empty coverage from "fb_sample_filled", the transparent one none.
    progress.clear();
    ASSERT_TRUE(
        decode(capture({{"add_triangles", 1}, {"read_frame_buffer", 0}, {"no_such_option", 1}}, [&] { drawScene(); }),
               result, progress));
    EXPECT_EQ(progress.size(), 5u);
    ASSERT_EQ(result.frames.size(), 3u);
    for (const dbgclient::TesselAnalyzerFrame& frame : result.frames) {
        EXPECT_TRUE(frame.pixels.empty()) << frame.name;
    }
    ASSERT_EQ(result.draws.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const dbgclient::TesselAnalyzerDraw& d = result.draws[i];
        EXPECT_EQ(result.value(d, "fb_enable"), 0);
        EXPECT_EQ(result.value(d, "fb_sample_filled"), 0);
        const s32 link = result.link(d, "fb_sample_filled");
        if (i == 3) {
            EXPECT_EQ(link, -1);
            continue;
        }
        ASSERT_GE(link, 0);
        const dbgclient::TesselAnalyzerCoverage& coverage = result.coverages[size_t(link)];
        EXPECT_EQ(coverage.pixelCount, 0);
        EXPECT_EQ(coverage.width, 0u);
        EXPECT_TRUE(coverage.types.empty() && coverage.codes.empty());
    }
}

// Measuring edge cases, read from the driver's analyzer before the frame
// step sends and resets it.
TEST_F(GPUAnalyzerCaptureGLTest, MeasuringEdgeCases)
{
    // A colour of exactly the passed-pixel marker.
    boost::intrusive_ptr<CMaterial> marker =
        makeMaterial("Analyzer Opaque", SColorf(205.0f / 255, 205.0f / 255, 205.0f / 255, 205.0f / 255), false);
    ASSERT_TRUE(marker);
    driver->setCaptureStencilMethod(2);
    driver->requestGpuCapture(debugger::ECF_TRIANGLES | debugger::ECF_READ_FRAME_BUFFER);
    boost::intrusive_ptr<CImage> reference;
    frame([&] {
        // Nothing covered: the quad lies right of the clip volume.
        draw(red, quadOver({80, 0, 100, 20}, 0.0f));
        draw(marker, quadOver(kFirst, 0.0f));
        draw(green, kWholeQuad);
    });
    CGPUAnalyzer* analyzer = driver->getGPUAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    ASSERT_EQ(analyzer->getDraws().size(), 3u);
    const auto value = [&](size_t draw, const char* column) {
        return analyzer->getDrawValue(*analyzer->getDraws()[draw], column, -99);
    };
    for (const char* column : {"fb_sample_generated", "fb_sample_processed", "fb_sample_passed", "fb_sample_filled"}) {
        EXPECT_EQ(value(0, column), 0) << column;
        const s32 link = analyzer->getDraws()[0]->findCoverage(analyzer->findValueName(column));
        ASSERT_GE(link, 0) << column;
        EXPECT_EQ(analyzer->getCoverages()[size_t(link)]->getPixelCount(), 0) << column;
    }
    // The marker-coloured pixels are not counted as passed.
    EXPECT_EQ(value(1, "fb_sample_generated"), kFirst.area());
    EXPECT_EQ(value(1, "fb_sample_passed"), 0);
    EXPECT_EQ(value(1, "gpu_sample_passed"), kFirst.area());
    // Whole-frame viewports are read and written straight, without the
    // scratch block.
    const CGPUAnalyzer::CFrame& window = *analyzer->getFrames()[0];
    for (const debugger::SFrameBuffer& buffer : window.buffers) {
        EXPECT_TRUE(buffer.scratch.empty());
    }
    EXPECT_EQ(window.buffers[1].Width, kSize);
    EXPECT_EQ(window.buffers[1].BytesPerPixel, 4);
    EXPECT_TRUE(window.buffers[3].pixels.empty());
    EXPECT_EQ(value(2, "fb_sample_filled"), -1);

    // An empty render-state stack: reported, the driver's state untouched.
    zktest::AssertRecorder asserts;
    const SRenderState state = driver->getRequestedRenderState();
    const SColor clear = driver->getClearColor();
    const u8 stencilMask = driver->getStencilMask();
    analyzer->popRenderState();
    EXPECT_TRUE(asserts.Saw("!\"Empty render states stack\"")) << asserts.Last();
    const SRenderState& after = driver->getRequestedRenderState();
    EXPECT_EQ(after.getDepthTestEnable(), state.getDepthTestEnable());
    EXPECT_EQ(after.getDepthMask(), state.getDepthMask());
    EXPECT_EQ(after.getBlendEnable(), state.getBlendEnable());
    EXPECT_EQ(after.getStencilTestEnable(), state.getStencilTestEnable());
    EXPECT_EQ(driver->getClearColor(), clear);
    EXPECT_EQ(driver->getStencilMask(), stencilMask);
    driver->setCaptureStencilMethod(0);
}

// The stencil method clears the whole stencil buffer for its passes; the
// frame's stencil values are back after every measured draw.
TEST_F(GPUAnalyzerCaptureGLTest, TheStencilMethodPutsTheStencilBufferBack)
{
    driver->setCaptureStencilMethod(3);
    driver->requestGpuCapture(debugger::ECF_TRIANGLES | debugger::ECF_READ_FRAME_BUFFER);
    std::vector<u8> stencil(size_t(kSize) * kSize, 0);
    frame([&] {
        driver->setClearStencil(0x5A);
        driver->clearBuffers(4);
        draw(red, quadOver(kFirst, 0.0f));
        draw(green, kWholeQuad);
        EXPECT_TRUE(driver->readPixelsChecked(core::recti(0, 0, kSize, kSize), EPF_STENCIL8, kSize, stencil.data(), 0,
                                              0, false));
        driver->setClearStencil(0);
    });
    ASSERT_NE(driver->getGPUAnalyzer(), nullptr);
    EXPECT_EQ(driver->getGPUAnalyzer()->getDrawValue(*driver->getGPUAnalyzer()->getDraws()[1], "fb_sample_passed"),
              kSize * kSize);
    EXPECT_EQ(stencil, std::vector<u8>(size_t(kSize) * kSize, 0x5A));
    driver->setCaptureStencilMethod(0);
}

// The client program asks for a capture, decodes it and saves the frames'
// images while the test draws frames and pumps the host.
TEST_F(GPUAnalyzerCaptureGLTest, TheClientCapturesDecodesAndSavesTheFrames)
{
    ASSERT_TRUE(debuggertest::StartHost());
    zktest::TempFolder folder("analyzer_capture_client");
    const std::string command = std::string(DBGCLIENT_PROGRAM) + " tessel capture 127.0.0.1 " +
                                std::to_string(debuggertest::Host().GetPort()) + " " + folder.Path() +
                                " add_triangles=1 read_frame_buffer=1 --wait 20000";
    std::string output;
    int status = -1;
    std::atomic<bool> done{false};
    std::thread client([&] {
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char chunk[4096];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
                output.append(chunk, n);
            }
            status = pclose(pipe);
        }
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < end) {
        debuggertest::Host().PumpNetwork();
        frame([&] { drawScene(); });
    }
    client.join();
    EXPECT_TRUE(debuggertest::PumpUntil([] { return !debuggertest::Host().IsConnected(); }));
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    for (const char* line :
         {"progress\t5\n", "column\t0\tcpu_draw_rank\n", "\tFB\t64x64\t", "\tRTT\t16x8\t", "draw\t4\tframe 0\t"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << " in\n" << output;
    }
    // Both frames' images, as PNG files.
    for (const char* name : {"frame-0.png", "frame-1.png"}) {
        ASSERT_TRUE(folder.Has(name)) << name;
        EXPECT_EQ(folder.Read(name).compare(1, 3, "PNG"), 0) << name;
    }
}

}  // namespace
