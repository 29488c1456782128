// The draw entry beside its floors.
//
// NullDrawSameMaterial sets one material and draws one triangle through the
// null driver, again and again (the fast path of material binding plus the
// draw entry and its statistics); its peer makes the two bare virtual calls
// that are the least a draw through an interface can cost.
//
// Quads2000 draws 2,000 small client-memory quads in one frame of the null
// driver, with dynamic batching (argument 1) and without (argument 0),
// through the stand-in batching object of the tests; "draw_calls" is the
// frame's draw-call count.
//
// GLRepeatedDraw draws a triangle with one unlit GLSL material on the GL the
// display offers (Mesa's llvmpipe under Xvfb); "gl_calls" counts the GL
// calls per draw, whose floor is the draw call plus the per-draw uniforms
// (here one matrix). GLQuads2000 is Quads2000 on Mesa, waiting for GL at
// the end of each frame. Without a display both are skipped.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tessel/IDevice.h"
#include "tessel/SCreationParameters.h"
#include "tessel/createDevice.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"

#include "EngineThreadStateScope.h"
#include "GLBenchWindow.h"

namespace bench_draw {

namespace {

using tessel::f32;
using tessel::u16;
using tessel::u32;
using tessel::u8;
using namespace tessel::video;
namespace gl = tessel::video::gl;
// The entry lists name the GL types unqualified.
using gl::GLbitfield, gl::GLboolean, gl::GLchar, gl::GLdouble, gl::GLenum, gl::GLfloat, gl::GLint, gl::GLintptr,
    gl::GLsizei, gl::GLsizeiptr, gl::GLsync, gl::GLubyte, gl::GLuint, gl::GLuint64;

// A registered one-pass renderer over `program` and a material of it.
boost::intrusive_ptr<CMaterial> makeMaterial(IVideoDriver& driver, const char* name,
                                             const boost::intrusive_ptr<IShaderProgram>& program)
{
    program->updateFlags();
    CMaterialRenderer::SPassDefinition pass;
    pass.program = program;
    const CMaterialRenderer::STechnique technique{"main", 1, &pass};
    boost::intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::create(
        &driver, CMaterialRenderer::INVALID_ID, name, 0, nullptr, 1, &technique, 0, nullptr, 0, 0, nullptr);
    driver.getMaterialRendererManager()->addRenderer(name, renderer.get(), false);
    return new CMaterial(renderer.get());
}

// `count` positions in client memory, and 16-bit indices.
boost::intrusive_ptr<CVertexStreams> makePositions(IVideoDriver& driver, u32 count)
{
    std::vector<f32> xyz(3 * count, 0.0f);
    for (u32 i = 0; i < count; ++i) {
        xyz[3 * i] = static_cast<f32>(i & 1);
        xyz[3 * i + 1] = static_cast<f32>(i >> 1);
    }
    const u32 size = static_cast<u32>(xyz.size() * sizeof(f32));
    auto* data = new u8[size];
    std::memcpy(data, xyz.data(), size);
    boost::intrusive_ptr<IBuffer> buffer = driver.createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
    boost::intrusive_ptr<CVertexStreams> streams;
    createVertexStreams(streams, 1u << EVA_POSITION);
    streams->setVertexCount(count);
    streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
    return streams;
}

SIndexStream quadIndices(IVideoDriver& driver)
{
    const u16 indices[] = {0, 1, 2, 2, 1, 3};
    auto* data = new u8[sizeof(indices)];
    std::memcpy(data, indices, sizeof(indices));
    return SIndexStream(driver.createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, sizeof(indices), data)), 0, 6, 0, 4,
                        EIT_16BIT, EPT_TRIANGLES);
}

void NullDrawSameMaterial(benchmark::State& state)
{
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    boost::intrusive_ptr<CMaterial> material =
        makeMaterial(*driver, "bench", driver->getShaderManager()->getOrCreatePlaceholderProgram("bench"));
    boost::intrusive_ptr<CVertexStreams> streams = makePositions(*driver, 3);
    const SIndexStream triangle(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES);
    driver->beginScene();
    for (auto _ : state) {
        driver->setMaterial(material);
        driver->draw(streams, triangle);
    }
    driver->endScene();
}
BENCHMARK(NullDrawSameMaterial);

// The floor: two calls through an interface the compiler cannot see past.
struct IDrawFloor {
    virtual ~IDrawFloor() = default;
    virtual void bind(const void* material) = 0;
    virtual void draw(const void* streams) = 0;
};
struct CDrawFloor : IDrawFloor {
    void bind(const void* material) override { bound = material; }
    void draw(const void* streams) override { drawn += streams != nullptr && bound != nullptr ? 1 : 0; }
    const void* bound = nullptr;
    u32 drawn = 0;
};

void TwoVirtualCalls(benchmark::State& state)
{
    CDrawFloor concrete;
    IDrawFloor* floor = &concrete;
    benchmark::DoNotOptimize(floor);
    int material = 0;
    int streams = 0;
    for (auto _ : state) {
        // The pointer is opaque at every iteration: nothing is devirtualised
        // or hoisted.
        benchmark::DoNotOptimize(floor);
        floor->bind(&material);
        floor->draw(&streams);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(concrete.drawn);
}
BENCHMARK(TwoVirtualCalls);

class BenchApp : public zkf::App {
public:
    BenchApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// A null driver whose programs batch through their own batchers.
class CBatchingNullDriver final : public CNullDriver {
public:
    explicit CBatchingNullDriver(tessel::CZkfDevice* device) : CNullDriver(device) {}
    ~CBatchingNullDriver() override { releaseResources(); }
};

void Quads2000(benchmark::State& state)
{
    const zkbench::EngineThreadStateScope threadState;
    static char name[] = "bench_draw";
    static char* argv[] = {name, nullptr};
    zkf::AppGlobals globals;
    globals.SetArguments(1, argv);
    BenchApp app;
    app.GetCreationSettings().renderer = 0;
    tessel::SCreationParameters parameters;
    parameters.dynamicVertexBytes = 0x20000;
    parameters.dynamicIndexBytes = 0x4000;
    boost::intrusive_ptr<tessel::IDevice> device = tessel::createDeviceEx(&app, parameters);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    {
        CBatchingNullDriver driver(device->getVideoDriver()->getDevice());
        driver.setOption(EDO_DYNAMIC_BATCHING, state.range(0) != 0);
        boost::intrusive_ptr<CMaterial> material =
            makeMaterial(driver, "quads", driver.getShaderManager()->getOrCreatePlaceholderProgram("quads"));
        boost::intrusive_ptr<CVertexStreams> quad = makePositions(driver, 4);
        const SIndexStream indices = quadIndices(driver);
        tessel::core::matrix4 world;
        for (auto _ : state) {
            driver.beginScene();
            driver.setMaterial(material);
            for (u32 i = 0; i < 2000; ++i) {
                world[12] = static_cast<f32>(i % 50);
                world[13] = static_cast<f32>(i / 50);
                driver.setTransform(ETS_WORLD, world);
                driver.draw(quad, indices);
            }
            driver.endScene();
        }
        state.counters["draw_calls"] = static_cast<double>(driver.getDrawCallCount());
    }
}
BENCHMARK(Quads2000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- GL calls per repeated draw on Mesa ----
u32 gMesaCalls = 0;

// Counts a GL entry and calls the one it replaced.
template <auto Member, typename Signature>
struct CountingForward;
template <auto Member, typename R, typename... P>
struct CountingForward<Member, R(P...)> {
    static inline R (*original)(P...) = nullptr;
    static R call(P... arguments)
    {
        ++gMesaCalls;
        return original(arguments...);
    }
};

void countEveryEntry(gl::SDispatch& d)
{
#define TESSEL_BENCH_COUNT_ENTRY(name, result, parameters)                           \
    if (d.name != nullptr) {                                                         \
        CountingForward<&gl::SDispatch::name, result parameters>::original = d.name; \
        d.name = &CountingForward<&gl::SDispatch::name, result parameters>::call;    \
    }
    TESSEL_GL11_ENTRIES(TESSEL_BENCH_COUNT_ENTRY)
    TESSEL_GL_EXTENSION_ENTRIES(TESSEL_BENCH_COUNT_ENTRY)
    TESSEL_GLSL_ENTRIES(TESSEL_BENCH_COUNT_ENTRY)
#undef TESSEL_BENCH_COUNT_ENTRY
}

constexpr char kUnlitVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kUnlitFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";

char sProgramName[] = "bench_draw";

// The window, one unlit material and the geometry, made for each run.
struct SGLDrawBench {
    SGLDrawBench() : window(sProgramName, 64, 64), driver(window.driver())
    {
        if (driver == nullptr) {
            return;
        }
        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Bench Unlit", "BenchUnlitVS.glsl", kUnlitVertex, "BenchUnlitFS.glsl", kUnlitFragment);
        CMaterialRendererManager::SCreationContext context;
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        manager.beginMaterialRenderer(driver, "Bench Unlit", nullptr, true, context);
        context.beginTechnique("base", true);
        context.beginPass(program.get(), SRenderState());
        context.endTechnique(true, 0);
        boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
        if (!program || !renderer) {
            return;
        }
        material = new CMaterial(renderer.get());
        streams = makePositions(*driver, 3);
        quad = makePositions(*driver, 4);
        quadIndices = bench_draw::quadIndices(*driver);
        // The bench reaches into the driver's table only to count.
        countEveryEntry(const_cast<gl::SDispatch&>(driver->gl()));
    }
    bool ready() const { return material != nullptr; }

    zkbench::GLBenchWindow window;
    CWin32GLDriver* driver;
    boost::intrusive_ptr<CMaterial> material;
    boost::intrusive_ptr<CVertexStreams> streams;
    boost::intrusive_ptr<CVertexStreams> quad;
    SIndexStream quadIndices;
};

void GLRepeatedDraw(benchmark::State& state)
{
    SGLDrawBench bench;
    if (!bench.ready()) {
        state.SkipWithError("no GL display");
        return;
    }
    CWin32GLDriver& driver = *bench.driver;
    const SIndexStream triangle(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES);
    driver.beginScene();
    driver.setMaterial(bench.material);
    driver.draw(bench.streams, triangle);
    gMesaCalls = 0;
    for (auto _ : state) {
        driver.setMaterial(bench.material);
        driver.draw(bench.streams, triangle);
    }
    state.counters["gl_calls"] =
        benchmark::Counter(static_cast<double>(gMesaCalls), benchmark::Counter::kAvgIterations);
    gl::call(driver.gl().glFinish);
    driver.endScene();
}
BENCHMARK(GLRepeatedDraw)->Unit(benchmark::kMicrosecond);

// 2,000 quads of two pixels in one frame on Mesa, unbatched (argument 0)
// and batched (1), waiting for GL at the end of the frame.
void GLQuads2000(benchmark::State& state)
{
    SGLDrawBench bench;
    if (!bench.ready()) {
        state.SkipWithError("no GL display");
        return;
    }
    CWin32GLDriver& driver = *bench.driver;
    driver.setOption(EDO_DYNAMIC_BATCHING, state.range(0) != 0);
    tessel::core::matrix4 world;
    world[0] = world[5] = 1.0f / 32.0f;
    for (auto _ : state) {
        driver.beginScene();
        driver.setMaterial(bench.material);
        for (u32 i = 0; i < 2000; ++i) {
            world[12] = -1.0f + static_cast<f32>(i % 50) / 25.0f;
            world[13] = -1.0f + static_cast<f32>(i / 50) / 20.0f;
            driver.setTransform(ETS_WORLD, world);
            driver.draw(bench.quad, bench.quadIndices);
        }
        driver.flush(EFF_DRAW_PENDING_BATCH);
        gl::call(driver.gl().glFinish);
        driver.endScene();
    }
    state.counters["draw_calls"] = static_cast<double>(driver.getDrawCallCount());
    driver.setOption(EDO_DYNAMIC_BATCHING, false);
}
BENCHMARK(GLQuads2000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// ---- end of GL calls per repeated draw ----

}  // namespace

}  // namespace bench_draw
