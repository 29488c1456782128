// A BitmapData's draw and read-back beside the bare read of the same pixels.
//
// BitmapDataDrawAndGetPixel draws a small bitmap scaled over a 256 x 256
// BitmapData, flushes the draw (the engine composes it into the target and
// reads the target back) and reads every pixel through getPixel. Its peer,
// BareGLReadPixels256, is one glReadPixels of the same rectangle of a
// 256 x 256 texture target. The GL is the one the display offers (Mesa's
// llvmpipe under Xvfb); without a display both are skipped.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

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
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"

namespace {

namespace video = tessel::video;
namespace gl = tessel::video::gl;

constexpr int32_t kReadSide = 256;

class BitmapReadBenchApp : public zkf::App {
public:
    BitmapReadBenchApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = 64;
        settings.height = 64;
        settings.colorBits = 24;
        settings.startDebugger = false;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

template <class T>
swfcore::StrongRef<T> makeSwfObject(swfcore::Player* player)
{
    void* block = swfcore::swf_new(sizeof(T));
    return swfcore::StrongRef<T>(block != nullptr ? new (block) T(player) : nullptr);
}

struct SBitmapReadBench {
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<BitmapReadBenchApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    video::CWin32GLDriver* driver = nullptr;
    swfcore::StrongRef<swfcore::Player> player;
    // What is drawn: a 4 x 4 bitmap shown by a Bitmap.
    swfcore::StrongRef<swfcore::ASBitmap> source;
    swfcore::StrongRef<swfcore::ASBitmapData> target;
    // The peer's own texture target.
    boost::intrusive_ptr<video::ITexture> texture;
    boost::intrusive_ptr<video::IRenderTarget> bareTarget;
};

// The window, the library over its driver, the source and both targets.
SBitmapReadBench* bitmapReadBench()
{
    static SBitmapReadBench* bench = [] {
        if (std::getenv("DISPLAY") == nullptr) {
            return static_cast<SBitmapReadBench*>(nullptr);
        }
        static char name[] = "bench_swfcore_bitmap_read";
        static char* argv[] = {name, nullptr};
        // The engine reads the player's effect file from the working folder.
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_swfcore_bitmap_read";
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> effects =
            bdae::writePackage(bdae::buildResource(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)));
        std::ofstream(folder / "swfcore_effects.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(effects.data()), std::streamsize(effects.size()));
        std::filesystem::current_path(folder);
        auto* made = new SBitmapReadBench;
        made->globals = std::make_unique<zkf::AppGlobals>();
        made->globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        made->app = std::make_unique<BitmapReadBenchApp>();
        if (!made->app->Prepare()) {
            return static_cast<SBitmapReadBench*>(nullptr);
        }
        made->device = tessel::createDevice(made->app.get());
        made->driver = made->device ? dynamic_cast<video::CWin32GLDriver*>(made->device->getVideoDriver()) : nullptr;
        if (made->driver == nullptr) {
            return static_cast<SBitmapReadBench*>(nullptr);
        }
        swfcore::InitParams params;
        params.driver = made->driver;
        swfcore::init_library(params);
        auto* handler = static_cast<swfcore::EngineRenderHandler*>(swfcore::get_render_handler());
        handler->setPerspective(90, kReadSide, kReadSide);
        handler->setVisibleRect(swfcore::Rect{0, float(kReadSide), 0, float(kReadSide)});
        void* block = swfcore::swf_new(sizeof(swfcore::Player));
        made->player = swfcore::StrongRef<swfcore::Player>(new (block) swfcore::Player());

        swfcore::Image image(swfcore::Image::kRGB, 4, 4);
        std::memset(image.data(), 90, size_t(image.pitch()) * 4);
        swfcore::BitmapDescription d;
        d.kind = swfcore::BitmapDescription::kRGB;
        d.width = d.height = d.dataWidth = d.dataHeight = 4;
        d.rgbImage = &image;
        const swfcore::StrongRef<swfcore::BitmapInfo> info(swfcore::get_render_handler()->createBitmapInfo(d));
        auto data = makeSwfObject<swfcore::ASBitmapData>(made->player.get());
        data->setBitmap(info.get(), 4, 4);
        made->source = makeSwfObject<swfcore::ASBitmap>(made->player.get());
        made->source->setBitmapData(data.get());
        made->target = makeSwfObject<swfcore::ASBitmapData>(made->player.get());
        made->target->create(kReadSide, kReadSide);
        // The first getPixel turns read-back on.
        made->target->getPixel(0, 0);

        video::STextureDesc desc;
        desc.width = kReadSide;
        desc.height = kReadSide;
        desc.pixelFormat = video::EPF_R8G8B8A8;
        desc.isRenderTarget = true;
        made->texture = made->driver->createTexture("bench bare target", desc);
        made->bareTarget = made->driver->createTextureRenderTarget(made->texture.get(), 0, video::EAAM_NONE);
        if (!made->bareTarget) {
            return static_cast<SBitmapReadBench*>(nullptr);
        }
        return made;
    }();
    return bench;
}

void BitmapDataDrawAndGetPixel(benchmark::State& state)
{
    SBitmapReadBench* bench = bitmapReadBench();
    if (bench == nullptr) {
        state.SkipWithError("no GL display");
        return;
    }
    swfcore::Matrix scale;
    scale.a = float(kReadSide) / 4.0f;
    scale.d = float(kReadSide) / 4.0f;
    uint64_t sum = 0;
    for (auto _ : state) {
        bench->target->draw(bench->source.get(), scale, swfcore::ColorTransform());
        // As the root movie's display does, inside the engine's scene.
        bench->driver->beginScene();
        bench->target->flushDraws();
        bench->driver->endScene();
        for (int32_t y = 0; y < kReadSide; ++y) {
            for (int32_t x = 0; x < kReadSide; ++x) {
                sum += bench->target->getPixel(x, y);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    if (bench->target->getPixel(kReadSide / 2, kReadSide / 2) == 0) {
        state.SkipWithError("nothing was read back");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadSide * kReadSide * 4);
}
BENCHMARK(BitmapDataDrawAndGetPixel)->Unit(benchmark::kMicrosecond);

void BareGLReadPixels256(benchmark::State& state)
{
    SBitmapReadBench* bench = bitmapReadBench();
    if (bench == nullptr || !bench->driver->pushRenderTarget(bench->bareTarget)) {
        state.SkipWithError("no GL display");
        return;
    }
    bench->driver->setClearColor(video::SColor(255, 90, 90, 90));
    bench->driver->clearBuffers(1);
    bench->driver->commitRenderTarget();
    std::vector<uint8_t> pixels(size_t(kReadSide) * kReadSide * 4);
    const gl::SDispatch& entries = bench->driver->gl();
    constexpr gl::GLenum kRGBA = 0x1908;
    for (auto _ : state) {
        gl::call(entries.glReadPixels, 0, 0, kReadSide, kReadSide, kRGBA, gl::UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    bench->driver->popRenderTarget();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadSide * kReadSide * 4);
}
BENCHMARK(BareGLReadPixels256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
