// A BitmapData's draw and read-back beside the bare read of the same pixels.
//
// BitmapDataDrawAndGetPixel draws a small bitmap scaled over a 256 x 256
// BitmapData, flushes the draw (the engine composes it into the target and
// reads the target back) and reads every pixel through getPixel. Its peer,
// BareGLReadPixels256, is one glReadPixels of the same rectangle of a
// 256 x 256 texture target (a floor); the nearer one,
// BareGLClearReadAndScan256, clears the target, reads it back and reads
// every pixel of the copy. The GL is the one the display offers (Mesa's
// llvmpipe under Xvfb); without a display all are skipped.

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

}  // namespace

}  // namespace bench_swfcore_bitmap_read
