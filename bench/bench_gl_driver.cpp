// The OpenGL driver's two hot paths beside their plain floors.
//
// GLRedundantStateCommit commits a render state equal to what GL holds,
// through a table of counting stubs: the "gl_calls" counter is the number of
// GL calls per commit, whose floor is zero. Its peer compares and copies the
// same state as plain bytes.
//
// GLDirtyRangeUpload uploads 1 MiB of changed ranges (every other 4 KiB of a
// 2 MiB buffer) into a GL buffer on the GL the display offers (Mesa's
// llvmpipe under Xvfb) and waits for GL to finish; its peer copies the same
// ranges with memcpy. Without a display it is skipped.
//
// GLTextureUpload (below) is the same for a texture's level 0.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/SCaptureFilter.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/opengl/CCommonGLDriverBuffer.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "tessel/video/opengl/CWin32GLDriver.h"

#include "GLBenchWindow.h"

namespace bench_gl_driver {

namespace {

using tessel::u32;
using tessel::u8;
namespace video = tessel::video;
namespace gl = tessel::video::gl;
// The entry lists name the GL types unqualified.
using gl::GLbitfield, gl::GLboolean, gl::GLchar, gl::GLdouble, gl::GLenum, gl::GLfloat, gl::GLint, gl::GLintptr,
    gl::GLsizei, gl::GLsizeiptr, gl::GLsync, gl::GLubyte, gl::GLuint, gl::GLuint64;

u32 gCountedCalls = 0;

template <typename Signature>
struct CountingStub;

template <typename R, typename... P>
struct CountingStub<R(P...)> {
    static R call(P...)
    {
        ++gCountedCalls;
        if constexpr (!std::is_void_v<R>) {
            return R();
        }
    }
};

gl::SDispatch countingDispatch()
{
    gl::SDispatch d;
#define TESSEL_BENCH_GL_ENTRY(name, result, parameters) d.name = &CountingStub<result parameters>::call;
    TESSEL_GL11_ENTRIES(TESSEL_BENCH_GL_ENTRY)
    TESSEL_GL_EXTENSION_ENTRIES(TESSEL_BENCH_GL_ENTRY)
    TESSEL_GLSL_ENTRIES(TESSEL_BENCH_GL_ENTRY)
#undef TESSEL_BENCH_GL_ENTRY
    return d;
}

video::SRenderState busyState()
{
    video::SRenderState state;
    state.setBlendEnable(true);
    state.setBlendFactors(video::EBF_SRC_ALPHA, video::EBF_ONE_MINUS_SRC_ALPHA);
    state.setStencilTestEnable(true);
    state.setStencilFuncRef(3);
    state.setCullFaceEnable(true);
    state.setPolygonOffsetFillEnable(true);
    return state;
}

void GLRedundantStateCommit(benchmark::State& state)
{
    boost::intrusive_ptr<video::CWin32GLDriver> driver =
        new video::CWin32GLDriver(nullptr, countingDispatch(), nullptr);
    const video::SRenderState wanted = busyState();
    driver->commitRenderState(wanted);
    gCountedCalls = 0;
    for (auto _ : state) {
        driver->commitRenderState(wanted);
        benchmark::ClobberMemory();
    }
    state.counters["gl_calls"] =
        benchmark::Counter(static_cast<double>(gCountedCalls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(GLRedundantStateCommit);

void PlainStateCompare(benchmark::State& state)
{
    video::SRenderState shadow = busyState();
    const video::SRenderState wanted = busyState();
    for (auto _ : state) {
        if (std::memcmp(&shadow, &wanted, sizeof(shadow)) != 0) {
            shadow = wanted;
        }
        benchmark::DoNotOptimize(shadow);
    }
}
BENCHMARK(PlainStateCompare);

constexpr u32 kBufferBytes = 2u << 20;
constexpr u32 kChunk = 4096;

char sProgramName[] = "bench_gl_driver";

// A 64 x 64 window for one run.
struct SGLBench {
    SGLBench() : window(sProgramName, 64, 64), driver(window.driver()) {}

    zkbench::GLBenchWindow window;
    video::CWin32GLDriver* driver;
};

void GLDirtyRangeUpload(benchmark::State& state)
{
    SGLBench bench;
    if (bench.driver == nullptr) {
        state.SkipWithError("no GL display");
        return;
    }
    u8* bytes = new u8[kBufferBytes]();
    boost::intrusive_ptr<video::IBuffer> buffer =
        bench.driver->createBuffer(video::SBufferDesc(0, video::EBU_DYNAMIC, kBufferBytes, bytes));
    buffer->bind(0, 0);
    const gl::SDispatch& entries = bench.driver->gl();
    for (auto _ : state) {
        for (u32 offset = 0; offset < kBufferBytes; offset += 2 * kChunk) {
            u8* chunk = static_cast<u8*>(buffer->map(video::EBMA_WRITE, offset, kChunk, video::EBMF_RECORD_RANGE));
            chunk[0] = static_cast<u8>(offset);
            buffer->unmap();
        }
        buffer->bind(0, 0);
        gl::call(entries.glFinish);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kBufferBytes / 2));
}
BENCHMARK(GLDirtyRangeUpload)->Unit(benchmark::kMicrosecond);

void MemcpyDirtyRanges(benchmark::State& state)
{
    std::vector<u8> source(kBufferBytes, 1);
    std::vector<u8> destination(kBufferBytes, 0);
    for (auto _ : state) {
        for (u32 offset = 0; offset < kBufferBytes; offset += 2 * kChunk) {
            source[offset] = static_cast<u8>(offset);
            std::memcpy(destination.data() + offset, source.data() + offset, kChunk);
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kBufferBytes / 2));
}
BENCHMARK(MemcpyDirtyRanges)->Unit(benchmark::kMicrosecond);

// ---- GL textures ----
// GLTextureUpload re-sends level 0 of a 512 x 512 A8R8G8B8 texture (1 MiB)
// into llvmpipe at each bind and waits for GL; its peer copies the same
// bytes with memcpy.
constexpr u32 kTextureSide = 512;
constexpr u32 kTextureBytes = kTextureSide * kTextureSide * 4;

void GLTextureUpload(benchmark::State& state)
{
    SGLBench bench;
    if (bench.driver == nullptr) {
        state.SkipWithError("no GL display");
        return;
    }
    video::STextureDesc desc;
    desc.width = kTextureSide;
    desc.height = kTextureSide;
    boost::intrusive_ptr<video::ITexture> texture = bench.driver->createTexture("bench", desc);
    texture->setData(new u8[texture->getDataSize()](), true, false);
    texture->markLevelDirty(0, false);
    texture->bind(0, 0);
    const gl::SDispatch& entries = bench.driver->gl();
    u8* texels = static_cast<u8*>(texture->getData(0, 0));
    for (auto _ : state) {
        texels[0] = static_cast<u8>(texels[0] + 1);
        texture->markLevelDirty(0, false);
        texture->bind(0, 0);
        gl::call(entries.glFinish);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextureBytes);
}
BENCHMARK(GLTextureUpload)->Unit(benchmark::kMicrosecond);

void MemcpyTextureBytes(benchmark::State& state)
{
    std::vector<u8> source(kTextureBytes, 1);
    std::vector<u8> destination(kTextureBytes, 0);
    for (auto _ : state) {
        source[0] = static_cast<u8>(source[0] + 1);
        std::memcpy(destination.data(), source.data(), kTextureBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextureBytes);
}
BENCHMARK(MemcpyTextureBytes)->Unit(benchmark::kMicrosecond);
// ---- end of GL textures ----

// ---- Draws beside an idle GPU analyzer ----
// GLDrawIdleAnalyzer draws one triangle through drawImpl on Mesa with a GPU
// analyzer attached but no capture running; its peer GLDrawNoAnalyzer does
// the same draw without one. The GL draw call itself is skipped (the tools'
// switch), so the ratio shows the driver's own per-draw work, where the
// capture-pass hook sits.
struct SDrawBench {
    boost::intrusive_ptr<video::CMaterial> material;
    boost::intrusive_ptr<video::CVertexStreams> streams;
};

std::unique_ptr<SDrawBench> drawBench(SGLBench& bench)
{
    static constexpr char vertex[] =
        "attribute highp vec4 Vertex;\nuniform mediump mat4 WorldViewProjectionMatrix;\n"
        "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; }\n";
    static constexpr char fragment[] =
        "uniform mediump vec4 DiffuseColor;\nvoid main(void) { gl_FragColor = DiffuseColor; }\n";
    video::CWin32GLDriver& driver = *bench.driver;
    boost::intrusive_ptr<video::IShaderProgram> program = driver.getGLSLShaderManager()->getProgramFromSources(
        "Bench Draw", "BenchDrawVS.glsl", vertex, "BenchDrawFS.glsl", fragment);
    video::CMaterialRendererManager::SCreationContext context;
    video::CMaterialRendererManager& manager = *driver.getMaterialRendererManager();
    boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        manager.beginMaterialRenderer(&driver, "Bench Draw", nullptr, true, context);
    if (!renderer && program) {
        context.beginTechnique("base", true);
        context.beginPass(program.get(), video::SRenderState());
        context.endTechnique(true, 0);
        renderer = manager.endMaterialRenderer(context);
    }
    if (!renderer) {
        return std::unique_ptr<SDrawBench>();
    }
    auto result = std::make_unique<SDrawBench>();
    result->material = new video::CMaterial(renderer.get());
    const float xyz[9] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
    auto* data = new u8[sizeof(xyz)];
    std::memcpy(data, xyz, sizeof(xyz));
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver.createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_NONE, sizeof(xyz), data));
    video::createVertexStreams(result->streams, 1u << video::EVA_POSITION);
    result->streams->setVertexCount(3);
    result->streams->setStream(0, video::SVertexStream(buffer, 0, video::ECT_FLOAT, 3, 12), false);
    return result;
}

void runDraws(benchmark::State& state, bool withAnalyzer)
{
    SGLBench bench;
    const std::unique_ptr<SDrawBench> draw = bench.driver != nullptr ? drawBench(bench) : nullptr;
    if (draw == nullptr) {
        state.SkipWithError("no GL display");
        return;
    }
    tessel::debugger::SCaptureFilter skip;
    skip.skipDrawCalls = true;
    tessel::debugger::setCaptureFilter(&skip);
    video::CWin32GLDriver& driver = *bench.driver;
    if (withAnalyzer) {
        driver.getOrCreateGPUAnalyzer();
    }
    driver.beginScene();
    driver.setMaterial(draw->material);
    const video::SIndexStream triangle(nullptr, 0, 3, 0, 3, video::EIT_NONE, video::EPT_TRIANGLES);
    for (auto _ : state) {
        benchmark::DoNotOptimize(driver.drawImpl(draw->streams, triangle));
    }
    driver.setMaterial(nullptr);
    driver.endScene();
    tessel::debugger::setCaptureFilter(nullptr);
}

void GLDrawIdleAnalyzer(benchmark::State& state)
{
    runDraws(state, true);
}
BENCHMARK(GLDrawIdleAnalyzer);

void GLDrawNoAnalyzer(benchmark::State& state)
{
    runDraws(state, false);
}
BENCHMARK(GLDrawNoAnalyzer);
// ---- end of draws beside an idle GPU analyzer ----

// ---- A frame captured by the GPU analyzer ----
// GLFrameCapturedMode2 draws a frame of 1,000 triangles under a GPU analyzer
// capture that measures every draw through the frame buffer (the colour
// method: four draws, four read-backs and one write-back of the 64 x 64
// frame each, with the queries and transform feedback of the real draw),
// then drops the capture as the debugger does once it is sent. Its peer
// GLFrameUncaptured draws the same frame without a capture. Items are
// draws, so the ratio is the measuring cost per draw.
constexpr u32 kFrameDraws = 1000;

void runFrames(benchmark::State& state, bool captured)
{
    SGLBench bench;
    const std::unique_ptr<SDrawBench> draw = bench.driver != nullptr ? drawBench(bench) : nullptr;
    if (draw == nullptr) {
        state.SkipWithError("no GL display");
        return;
    }
    video::CWin32GLDriver& driver = *bench.driver;
    const video::SIndexStream triangle(nullptr, 0, 3, 0, 3, video::EIT_NONE, video::EPT_TRIANGLES);
    for (auto _ : state) {
        if (captured) {
            driver.requestGpuCapture(tessel::debugger::ECF_TRIANGLES | tessel::debugger::ECF_READ_FRAME_BUFFER);
        }
        driver.beginScene();
        driver.clearBuffers(3);
        driver.setMaterial(draw->material);
        for (u32 i = 0; i < kFrameDraws; ++i) {
            benchmark::DoNotOptimize(driver.drawImpl(draw->streams, triangle));
        }
        // One pixel read back: both frames finish their GPU work in the
        // measured time.
        u8 pixel[4];
        benchmark::DoNotOptimize(
            driver.readPixelsChecked(tessel::core::recti(0, 0, 1, 1), video::EPF_R8G8B8A8, 4, pixel, 0, 0, false));
        driver.setMaterial(nullptr);
        driver.endScene();
        if (captured) {
            driver.getGPUAnalyzer()->reset();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrameDraws);
}

void GLFrameCapturedMode2(benchmark::State& state)
{
    runFrames(state, true);
}
BENCHMARK(GLFrameCapturedMode2)->Unit(benchmark::kMillisecond);

void GLFrameUncaptured(benchmark::State& state)
{
    runFrames(state, false);
}
BENCHMARK(GLFrameUncaptured)->Unit(benchmark::kMillisecond);
// ---- end of a frame captured by the GPU analyzer ----

}  // namespace

}  // namespace bench_gl_driver
