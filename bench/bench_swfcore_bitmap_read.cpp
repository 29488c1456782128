// A BitmapData's draw and read-back beside the bare read of the same pixels.
//
// BitmapDataDrawAndGetPixel draws a small bitmap scaled over a 256 x 256
// BitmapData, flushes the draw (the engine composes it into the target and
// reads the target back) and reads every pixel through getPixel. Its peer,
// BareGLReadPixels256, is one glReadPixels of the same rectangle of a
// 256 x 256 texture target (a floor); the nearer one,
// BareGLClearReadAndScan256, clears the target, reads it back and reads
// every pixel of the copy (a floor too: it draws nothing). The fair peer,
// BareGLDrawReadAndScan256, draws the same 4 x 4 bitmap scaled over its own
// 256 x 256 target with a plain textured-quad shader, reads the target back
// with one glReadPixels and reads every pixel of the copy; its picture is
// checked equal to ours before it is timed. The GL is the one the display
// offers (Mesa's llvmpipe under Xvfb); without a display all are skipped.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <vector>

#include "GLBenchWindow.h"
#include "SwfcoreLibraryRun.h"
#include "WorkingFolder.h"
#include "bdae/SwfcoreEffects.h"
#include "bdae/Writer.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/ASBitmap.h"
#include "swfcore/display/ASBitmapData.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/EngineRenderHandler.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/Image.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/opengl/CWin32GLDriver.h"

namespace bench_swfcore_bitmap_read {

namespace {

namespace video = tessel::video;
namespace gl = tessel::video::gl;

constexpr int32_t kReadSide = 256;

char sProgramName[] = "bench_swfcore_bitmap_read";

// The player's effect file, written once into a folder of its own.
const std::filesystem::path& effectsFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made = std::filesystem::temp_directory_path() / "bench_swfcore_bitmap_read";
        std::filesystem::create_directories(made);
        const std::vector<uint8_t> effects =
            bdae::writePackage(bdae::buildResource(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)));
        std::ofstream(made / "swfcore_effects.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(effects.data()), std::streamsize(effects.size()));
        return made;
    }();
    return folder;
}

template <class T>
swfcore::StrongRef<T> makeSwfObject(swfcore::Player* player)
{
    void* block = swfcore::swf_new(sizeof(T));
    return swfcore::StrongRef<T>(block != nullptr ? new (block) T(player) : nullptr);
}

// The window, the library over its driver, the source and both targets,
// made for each run.
struct SBitmapReadBench {
    SBitmapReadBench() : folder(effectsFolder()), window(sProgramName, 64, 64), driver(window.driver())
    {
        if (driver == nullptr) {
            return;
        }
        swfcore::InitParams params;
        params.driver = driver;
        library.emplace(params);
        auto* handler = static_cast<swfcore::EngineRenderHandler*>(swfcore::get_render_handler());
        handler->setPerspective(90, kReadSide, kReadSide);
        handler->setVisibleRect(swfcore::Rect{0, float(kReadSide), 0, float(kReadSide)});
        void* block = swfcore::swf_new(sizeof(swfcore::Player));
        player = swfcore::StrongRef<swfcore::Player>(new (block) swfcore::Player());

        swfcore::Image image(swfcore::Image::kRGB, 4, 4);
        std::memset(image.data(), 90, size_t(image.pitch()) * 4);
        swfcore::BitmapDescription d;
        d.kind = swfcore::BitmapDescription::kRGB;
        d.width = d.height = d.dataWidth = d.dataHeight = 4;
        d.rgbImage = &image;
        const swfcore::StrongRef<swfcore::BitmapInfo> info(swfcore::get_render_handler()->createBitmapInfo(d));
        auto data = makeSwfObject<swfcore::ASBitmapData>(player.get());
        data->setBitmap(info.get(), 4, 4);
        source = makeSwfObject<swfcore::ASBitmap>(player.get());
        source->setBitmapData(data.get());
        target = makeSwfObject<swfcore::ASBitmapData>(player.get());
        target->create(kReadSide, kReadSide);
        // The first getPixel turns read-back on.
        target->getPixel(0, 0);

        video::STextureDesc desc;
        desc.width = kReadSide;
        desc.height = kReadSide;
        desc.pixelFormat = video::EPF_R8G8B8A8;
        desc.isRenderTarget = true;
        texture = driver->createTexture("bench bare target", desc);
        bareTarget = driver->createTextureRenderTarget(texture.get(), 0, video::EAAM_NONE);
        ready = bareTarget != nullptr;
    }

    // The engine reads the effect file from the working folder.
    zkbench::WorkingFolder folder;
    zkbench::GLBenchWindow window;
    video::CWin32GLDriver* driver;
    std::optional<swfbench::LibraryRun> library;
    swfcore::StrongRef<swfcore::Player> player;
    // What is drawn: a 4 x 4 bitmap shown by a Bitmap.
    swfcore::StrongRef<swfcore::ASBitmap> source;
    swfcore::StrongRef<swfcore::ASBitmapData> target;
    // The peer's own texture target.
    boost::intrusive_ptr<video::ITexture> texture;
    boost::intrusive_ptr<video::IRenderTarget> bareTarget;
    bool ready = false;
};

void BitmapDataDrawAndGetPixel(benchmark::State& state)
{
    SBitmapReadBench bench;
    if (!bench.ready) {
        state.SkipWithError("no GL display");
        return;
    }
    swfcore::Matrix scale;
    scale.a = float(kReadSide) / 4.0f;
    scale.d = float(kReadSide) / 4.0f;
    uint64_t sum = 0;
    for (auto _ : state) {
        bench.target->draw(bench.source.get(), scale, swfcore::ColorTransform());
        // As the root movie's display does, inside the engine's scene.
        bench.driver->beginScene();
        bench.target->flushDraws();
        bench.driver->endScene();
        for (int32_t y = 0; y < kReadSide; ++y) {
            for (int32_t x = 0; x < kReadSide; ++x) {
                sum += bench.target->getPixel(x, y);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    if (bench.target->getPixel(kReadSide / 2, kReadSide / 2) == 0) {
        state.SkipWithError("nothing was read back");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadSide * kReadSide * 4);
}
BENCHMARK(BitmapDataDrawAndGetPixel)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BareGLReadPixels256(benchmark::State& state)
{
    SBitmapReadBench bench;
    if (!bench.ready || !bench.driver->pushRenderTarget(bench.bareTarget)) {
        state.SkipWithError("no GL display");
        return;
    }
    bench.driver->setClearColor(video::SColor(255, 90, 90, 90));
    bench.driver->clearBuffers(1);
    bench.driver->commitRenderTarget();
    std::vector<uint8_t> pixels(size_t(kReadSide) * kReadSide * 4);
    const gl::SDispatch& entries = bench.driver->gl();
    constexpr gl::GLenum kRGBA = 0x1908;
    for (auto _ : state) {
        gl::call(entries.glReadPixels, 0, 0, kReadSide, kReadSide, kRGBA, gl::UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    bench.driver->popRenderTarget();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadSide * kReadSide * 4);
}
BENCHMARK(BareGLReadPixels256)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The nearer peer: each time the target is cleared (a fill of every pixel
// by the GL, where ours draws a scaled bitmap over it), read back with one
// glReadPixels, and every pixel read from the copy.
void BareGLClearReadAndScan256(benchmark::State& state)
{
    SBitmapReadBench bench;
    if (!bench.ready || !bench.driver->pushRenderTarget(bench.bareTarget)) {
        state.SkipWithError("no GL display");
        return;
    }
    bench.driver->setClearColor(video::SColor(255, 90, 90, 90));
    std::vector<uint32_t> pixels(size_t(kReadSide) * kReadSide);
    const gl::SDispatch& entries = bench.driver->gl();
    constexpr gl::GLenum kRGBA = 0x1908;
    uint64_t sum = 0;
    for (auto _ : state) {
        bench.driver->clearBuffers(1);
        bench.driver->commitRenderTarget();
        gl::call(entries.glReadPixels, 0, 0, kReadSide, kReadSide, kRGBA, gl::UNSIGNED_BYTE, pixels.data());
        for (int32_t y = 0; y < kReadSide; ++y) {
            for (int32_t x = 0; x < kReadSide; ++x) {
                sum += pixels[size_t(y) * kReadSide + size_t(x)];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.driver->popRenderTarget();
    if (pixels[size_t(kReadSide) * kReadSide / 2] == 0) {
        state.SkipWithError("nothing was read back");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadSide * kReadSide * 4);
}
BENCHMARK(BareGLClearReadAndScan256)->Unit(benchmark::kMicrosecond)->UseRealTime();

namespace glenum {
constexpr gl::GLenum kTexture2D = 0x0DE1;
constexpr gl::GLenum kTextureMinFilter = 0x2801;
constexpr gl::GLenum kTextureMagFilter = 0x2800;
constexpr gl::GLenum kTextureWrapS = 0x2802;
constexpr gl::GLenum kTextureWrapT = 0x2803;
constexpr gl::GLint kLinear = 0x2601;
constexpr gl::GLint kClampToEdge = 0x812F;
constexpr gl::GLenum kTexture0 = 0x84C0;
constexpr gl::GLenum kArrayBuffer = 0x8892;
constexpr gl::GLenum kStaticDraw = 0x88E4;
constexpr gl::GLenum kVertexShader = 0x8B31;
constexpr gl::GLenum kFragmentShader = 0x8B30;
constexpr gl::GLenum kLinkStatus = 0x8B82;
constexpr gl::GLenum kTriangleStrip = 0x0005;
constexpr gl::GLenum kBlend = 0x0BE2;
constexpr gl::GLenum kDepthTest = 0x0B71;
constexpr gl::GLenum kStencilTest = 0x0B90;
constexpr gl::GLenum kScissorTest = 0x0C11;
constexpr gl::GLenum kCullFace = 0x0B44;
constexpr gl::GLenum kOne = 1;
constexpr gl::GLenum kOneMinusSrcAlpha = 0x0303;
constexpr gl::GLenum kRGBA = 0x1908;
}  // namespace glenum

// What a user of GL writes to draw a texture over a target: one program,
// one texture, one buffer with the quad's corners and texture coordinates.
struct PlainTexturedQuad {
    explicit PlainTexturedQuad(const gl::SDispatch& entries) : gl(entries)
    {
        static const char* const kVertex =
            "#version 120\n"
            "attribute vec2 corner;\n"
            "attribute vec2 texel;\n"
            "varying vec2 uv;\n"
            "void main() { uv = texel; gl_Position = vec4(corner, 0.0, 1.0); }\n";
        static const char* const kFragment =
            "#version 120\n"
            "uniform sampler2D picture;\n"
            "varying vec2 uv;\n"
            "void main() { gl_FragColor = texture2D(picture, uv); }\n";
        program = gl::call(gl.glCreateProgram);
        for (const auto& [kind, text] :
             {std::pair{glenum::kVertexShader, kVertex}, {glenum::kFragmentShader, kFragment}}) {
            const gl::GLuint shader = gl::call(gl.glCreateShader, kind);
            const gl::GLchar* source = text;
            gl::call(gl.glShaderSource, shader, 1, &source, nullptr);
            gl::call(gl.glCompileShader, shader);
            gl::call(gl.glAttachShader, program, shader);
            gl::call(gl.glDeleteShader, shader);
        }
        gl::call(gl.glBindAttribLocation, program, 0u, "corner");
        gl::call(gl.glBindAttribLocation, program, 1u, "texel");
        gl::call(gl.glLinkProgram, program);
        gl::GLint linked = 0;
        gl::call(gl.glGetProgramiv, program, glenum::kLinkStatus, &linked);
        // The same picture as the player's bitmap: 4 x 4 of grey 90.
        std::vector<uint8_t> texels(4 * 4 * 4, 90);
        for (size_t i = 3; i < texels.size(); i += 4) {
            texels[i] = 255;
        }
        gl::call(gl.glGenTextures, 1, &texture);
        gl::call(gl.glActiveTexture, glenum::kTexture0);
        gl::call(gl.glBindTexture, glenum::kTexture2D, texture);
        gl::call(gl.glTexImage2D, glenum::kTexture2D, 0, gl::GLint(glenum::kRGBA), 4, 4, 0, glenum::kRGBA,
                 gl::UNSIGNED_BYTE, texels.data());
        gl::call(gl.glTexParameteri, glenum::kTexture2D, glenum::kTextureMinFilter, glenum::kLinear);
        gl::call(gl.glTexParameteri, glenum::kTexture2D, glenum::kTextureMagFilter, glenum::kLinear);
        gl::call(gl.glTexParameteri, glenum::kTexture2D, glenum::kTextureWrapS, glenum::kClampToEdge);
        gl::call(gl.glTexParameteri, glenum::kTexture2D, glenum::kTextureWrapT, glenum::kClampToEdge);
        // x, y, u, v of a strip over the whole target.
        const float corners[16] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        gl::call(gl.glGenBuffers, 1, &buffer);
        gl::call(gl.glBindBuffer, glenum::kArrayBuffer, buffer);
        gl::call(gl.glBufferData, glenum::kArrayBuffer, gl::GLsizeiptr(sizeof corners), corners, glenum::kStaticDraw);
        ready = linked != 0 && gl.glDrawArrays != nullptr && gl.glVertexAttribPointer != nullptr;
    }
    ~PlainTexturedQuad()
    {
        gl::call(gl.glDeleteBuffers, 1, &buffer);
        gl::call(gl.glDeleteTextures, 1, &texture);
        gl::call(gl.glDeleteProgram, program);
    }
    PlainTexturedQuad(const PlainTexturedQuad&) = delete;
    PlainTexturedQuad& operator=(const PlainTexturedQuad&) = delete;

    // Draws over the whole of the bound 256 x 256 target, blending as the
    // player does (premultiplied alpha).
    void draw() const
    {
        gl::call(gl.glViewport, 0, 0, kReadSide, kReadSide);
        for (gl::GLenum off : {glenum::kDepthTest, glenum::kStencilTest, glenum::kScissorTest, glenum::kCullFace}) {
            gl::call(gl.glDisable, off);
        }
        gl::call(gl.glEnable, glenum::kBlend);
        gl::call(gl.glBlendFunc, glenum::kOne, glenum::kOneMinusSrcAlpha);
        gl::call(gl.glColorMask, gl::GLboolean(1), gl::GLboolean(1), gl::GLboolean(1), gl::GLboolean(1));
        gl::call(gl.glUseProgram, program);
        gl::call(gl.glActiveTexture, glenum::kTexture0);
        gl::call(gl.glBindTexture, glenum::kTexture2D, texture);
        gl::call(gl.glBindBuffer, glenum::kArrayBuffer, buffer);
        gl::call(gl.glEnableVertexAttribArray, 0u);
        gl::call(gl.glEnableVertexAttribArray, 1u);
        gl::call(gl.glVertexAttribPointer, 0u, 2, gl::FLOAT, gl::GLboolean(0), gl::GLsizei(16), nullptr);
        gl::call(gl.glVertexAttribPointer, 1u, 2, gl::FLOAT, gl::GLboolean(0), gl::GLsizei(16),
                 reinterpret_cast<const void*>(8));
        gl::call(gl.glDrawArrays, glenum::kTriangleStrip, 0, 4);
    }

    const gl::SDispatch& gl;
    gl::GLuint program = 0;
    gl::GLuint texture = 0;
    gl::GLuint buffer = 0;
    bool ready = false;
};

// A pixel read by glReadPixels (R, G, B, A bytes) as getPixel answers it.
uint32_t asArgb(uint32_t rgbaBytes)
{
    uint8_t p[4];
    std::memcpy(p, &rgbaBytes, 4);
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
}

// The fair peer: the same bitmap drawn scaled over a 256 x 256 target with
// GL, the target read back with one glReadPixels and every pixel read.
void BareGLDrawReadAndScan256(benchmark::State& state)
{
    SBitmapReadBench bench;
    if (!bench.ready) {
        state.SkipWithError("no GL display");
        return;
    }
    // Our picture first, for the check below.
    swfcore::Matrix scale;
    scale.a = float(kReadSide) / 4.0f;
    scale.d = float(kReadSide) / 4.0f;
    bench.target->draw(bench.source.get(), scale, swfcore::ColorTransform());
    bench.driver->beginScene();
    bench.target->flushDraws();
    bench.driver->endScene();
    std::vector<uint32_t> ours(size_t(kReadSide) * kReadSide);
    for (int32_t y = 0; y < kReadSide; ++y) {
        for (int32_t x = 0; x < kReadSide; ++x) {
            ours[size_t(y) * kReadSide + size_t(x)] = bench.target->getPixel(x, y);
        }
    }
    if (!bench.driver->pushRenderTarget(bench.bareTarget)) {
        state.SkipWithError("no GL display");
        return;
    }
    bench.driver->setClearColor(video::SColor(0, 0, 0, 0));
    const gl::SDispatch& entries = bench.driver->gl();
    const PlainTexturedQuad quad(entries);
    if (!quad.ready) {
        bench.driver->popRenderTarget();
        state.SkipWithError("the textured-quad program did not link");
        return;
    }
    std::vector<uint32_t> pixels(size_t(kReadSide) * kReadSide);
    auto drawAndRead = [&] {
        bench.driver->beginScene();
        bench.driver->clearBuffers(1);
        bench.driver->commitRenderTarget();
        quad.draw();
        gl::call(entries.glReadPixels, 0, 0, kReadSide, kReadSide, glenum::kRGBA, gl::UNSIGNED_BYTE, pixels.data());
        bench.driver->endScene();
    };
    drawAndRead();
    // Rows come bottom first, as the player keeps its picture.
    for (int32_t y = 0; y < kReadSide; ++y) {
        for (int32_t x = 0; x < kReadSide; ++x) {
            if (asArgb(pixels[size_t(kReadSide - 1 - y) * kReadSide + size_t(x)]) !=
                ours[size_t(y) * kReadSide + size_t(x)]) {
                bench.driver->popRenderTarget();
                state.SkipWithError("the peer's picture differs from ours");
                return;
            }
        }
    }
    uint64_t sum = 0;
    for (auto _ : state) {
        drawAndRead();
        for (int32_t y = 0; y < kReadSide; ++y) {
            for (int32_t x = 0; x < kReadSide; ++x) {
                sum += asArgb(pixels[size_t(y) * kReadSide + size_t(x)]);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.driver->popRenderTarget();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadSide * kReadSide * 4);
}
BENCHMARK(BareGLDrawReadAndScan256)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

}  // namespace bench_swfcore_bitmap_read
