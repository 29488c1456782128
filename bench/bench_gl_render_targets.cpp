// The OpenGL driver's render targets beside their plain floors.
//
// GLReadPixels reads 256 x 256 pixels of a texture target on the GL the
// display offers (Mesa's llvmpipe under Xvfb) through the driver, into
// R8G8B8A8 (straight into the caller's memory) and into A8R8G8B8 (read into
// scratch memory, then converted); its peer is one bare glReadPixels of the
// same rectangle. Without a display they are skipped.
//
// GLTextureTargetCycle pushes a texture target, clears it and pops it back to
// the window through a table of counting stubs: "gl_calls" is the GL calls
// per cycle beside "floor_calls", the frame-buffer bind, the clear and the
// bind back that any driver needs.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/opengl/CWin32GLDriver.h"

#include "GLBenchWindow.h"

namespace bench_gl_render_targets {

namespace {

using tessel::s32;
using tessel::u32;
using tessel::u8;
namespace video = tessel::video;
namespace gl = tessel::video::gl;
// The entry lists name the GL types unqualified.
using gl::GLbitfield, gl::GLboolean, gl::GLchar, gl::GLdouble, gl::GLenum, gl::GLfloat, gl::GLint, gl::GLintptr,
    gl::GLsizei, gl::GLsizeiptr, gl::GLsync, gl::GLubyte, gl::GLuint, gl::GLuint64;

constexpr s32 kSide = 256;

char sProgramName[] = "bench_gl_render_targets";

// A window, and a 256 x 256 texture target pushed and bound on it, made for
// each run.
struct SGLTargetBench {
    SGLTargetBench() : window(sProgramName, 64, 64), driver(window.driver())
    {
        if (driver == nullptr) {
            return;
        }
        video::STextureDesc desc;
        desc.width = kSide;
        desc.height = kSide;
        desc.pixelFormat = video::EPF_R8G8B8A8;
        desc.isRenderTarget = true;
        texture = driver->createTexture("bench target", desc);
        target = driver->createTextureRenderTarget(texture.get(), 0, video::EAAM_NONE);
        if (!target || !driver->pushRenderTarget(target)) {
            return;
        }
        driver->setClearColor(video::SColor(255, 40, 80, 120));
        driver->clearBuffers(1);
        driver->commitRenderTarget();
        bound = true;
    }
    ~SGLTargetBench()
    {
        if (bound) {
            driver->popRenderTarget();
        }
    }

    zkbench::GLBenchWindow window;
    video::CWin32GLDriver* driver;
    boost::intrusive_ptr<video::ITexture> texture;
    boost::intrusive_ptr<video::IRenderTarget> target;
    bool bound = false;
};

void readThroughDriver(benchmark::State& state, u32 format)
{
    SGLTargetBench bench;
    if (!bench.bound) {
        state.SkipWithError("no GL display");
        return;
    }
    std::vector<u8> pixels(kSide * kSide * 4);
    const tessel::core::recti rect(0, 0, kSide, kSide);
    for (auto _ : state) {
        if (!bench.driver->readPixelsChecked(rect, format, 0, pixels.data(), 0, 1, false)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void GLReadPixelsR8G8B8A8(benchmark::State& state)
{
    readThroughDriver(state, video::EPF_R8G8B8A8);
}
BENCHMARK(GLReadPixelsR8G8B8A8)->Unit(benchmark::kMicrosecond);

void GLReadPixelsA8R8G8B8(benchmark::State& state)
{
    readThroughDriver(state, video::EPF_A8R8G8B8);
}
BENCHMARK(GLReadPixelsA8R8G8B8)->Unit(benchmark::kMicrosecond);

void BareGLReadPixels(benchmark::State& state)
{
    SGLTargetBench bench;
    if (!bench.bound) {
        state.SkipWithError("no GL display");
        return;
    }
    std::vector<u8> pixels(kSide * kSide * 4);
    const gl::SDispatch& entries = bench.driver->gl();
    constexpr GLenum kRGBA = 0x1908;
    for (auto _ : state) {
        gl::call(entries.glReadPixels, 0, 0, kSide, kSide, kRGBA, gl::UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BareGLReadPixels)->Unit(benchmark::kMicrosecond);

// ---- GL calls of a texture-target cycle, through counting stubs ----
u32 gTargetCalls = 0;

template <typename Signature>
struct CountingEntry;

template <typename R, typename... P>
struct CountingEntry<R(P...)> {
    static R call(P...)
    {
        ++gTargetCalls;
        if constexpr (!std::is_void_v<R>) {
            return R();
        }
    }
};

const GLubyte* answerString(GLenum name)
{
    static const std::string version = "4.5 (Compatibility Profile) Mesa";
    static const std::string extensions = "GL_ARB_framebuffer_object GL_ARB_texture_non_power_of_two";
    static const std::string shading = "4.50";
    static const std::string other = "bench";
    const std::string& text = name == gl::VERSION                    ? version
                              : name == gl::EXTENSIONS               ? extensions
                              : name == gl::SHADING_LANGUAGE_VERSION ? shading
                                                                     : other;
    return reinterpret_cast<const GLubyte*>(text.c_str());
}

void answerInteger(GLenum name, GLint* value)
{
    *value = name == gl::MAX_TEXTURE_SIZE ? 4096 : name == gl::MAX_VERTEX_ATTRIBS ? 16 : 8;
}

// Names from 1 up, so that what the driver made is seen as made.
void makeNames(GLsizei count, GLuint* names)
{
    static GLuint last = 0;
    ++gTargetCalls;
    for (GLsizei i = 0; i < count; ++i) {
        names[i] = ++last;
    }
}

gl::SDispatch countingEntries()
{
    gl::SDispatch d;
#define TESSEL_BENCH_TARGET_ENTRY(name, result, parameters) d.name = &CountingEntry<result parameters>::call;
    TESSEL_GL11_ENTRIES(TESSEL_BENCH_TARGET_ENTRY)
    TESSEL_GL_EXTENSION_ENTRIES(TESSEL_BENCH_TARGET_ENTRY)
    TESSEL_GLSL_ENTRIES(TESSEL_BENCH_TARGET_ENTRY)
#undef TESSEL_BENCH_TARGET_ENTRY
    d.glGetString = &answerString;
    d.glGetIntegerv = &answerInteger;
    d.glGenTextures = &makeNames;
    d.glGenFramebuffers = &makeNames;
    d.glGenRenderbuffers = &makeNames;
    return d;
}

void* countingLookup(const char* name)
{
    static const gl::SDispatch entries = countingEntries();
    const std::string wanted = name;
#define TESSEL_BENCH_TARGET_LOOKUP(entry, result, parameters) \
    if (wanted == #entry) {                                   \
        return reinterpret_cast<void*>(entries.entry);        \
    }
    TESSEL_GL_EXTENSION_ENTRIES(TESSEL_BENCH_TARGET_LOOKUP)
    TESSEL_GLSL_ENTRIES(TESSEL_BENCH_TARGET_LOOKUP)
#undef TESSEL_BENCH_TARGET_LOOKUP
    return nullptr;
}

void GLTextureTargetCycle(benchmark::State& state)
{
    boost::intrusive_ptr<video::CWin32GLDriver> driver =
        new video::CWin32GLDriver(nullptr, countingEntries(), countingLookup);
    if (!driver->init(video::SGLWindowHandles(), tessel::core::dimension2di(64, 64))) {
        state.SkipWithError("the stub driver did not start");
        return;
    }
    // No framework here to say so: the stubs are always callable.
    driver->setContextQuery([] { return true; });
    video::STextureDesc desc;
    desc.width = kSide;
    desc.height = kSide;
    desc.pixelFormat = video::EPF_R8G8B8A8;
    desc.isRenderTarget = true;
    boost::intrusive_ptr<video::ITexture> texture = driver->createTexture("cycle", desc);
    boost::intrusive_ptr<video::IRenderTarget> target =
        driver->createTextureRenderTarget(texture.get(), 0, video::EAAM_NONE);
    auto cycle = [&] {
        driver->pushRenderTarget(target);
        driver->clearBuffers(1);
        driver->commitRenderTarget();
        driver->popRenderTarget();
        driver->commitRenderTarget();
    };
    // The first cycle builds the frame buffer.
    cycle();
    gTargetCalls = 0;
    for (auto _ : state) {
        cycle();
        benchmark::ClobberMemory();
    }
    state.counters["gl_calls"] =
        benchmark::Counter(static_cast<double>(gTargetCalls), benchmark::Counter::kAvgIterations);
    state.counters["floor_calls"] = 3;
}
BENCHMARK(GLTextureTargetCycle);
// ---- end of the texture-target cycle ----

}  // namespace

}  // namespace bench_gl_render_targets
