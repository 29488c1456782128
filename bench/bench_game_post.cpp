// The game's post-processing chain on the GL the display offers (Mesa's
// llvmpipe under Xvfb) in a 1136 x 640 window: one frame's capture, downsample
// through its six levels, blur (radius 3) and composite onto the screen,
// beside its floor, one full-screen copy blit of the captured scene onto the
// screen. Each frame ends with a one-pixel read so that the GL work is done
// inside the timing; both pay it. Without a display they are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Render/PostEffectChain.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zktest/tessel/DefaultEffects.h"

#include "EngineThreadStateScope.h"
#include "WorkingFolder.h"

namespace bench_game_post {

namespace {

constexpr int kPostBenchWidth = 1136;
constexpr int kPostBenchHeight = 640;
const char* const kPostBenchShaders[] = {"bitblit_copy.glsl", "bitblit_down2.glsl", "bitblit_up2.glsl",
                                         "tiltshift_varblur.glsl", "tiltshift_uniblur.glsl"};

class PostBenchApp : public zkf::App {
public:
    PostBenchApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = kPostBenchWidth;
        settings.height = kPostBenchHeight;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.startDebugger = false;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// The run's working folder, gone after it.
struct SPostBenchFolder {
    SPostBenchFolder() : path(std::filesystem::temp_directory_path() / ("bench_game_post_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~SPostBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The window, the chain's shaders in a working folder of its own, and the
// chain with its levels, made for one benchmark run: the framework's
// globals, the engine's thread state, the shared materials and the working
// folder are as they were after it, so the other files of the program can
// open windows of their own.
struct SPostBench {
    SPostBenchFolder folder;
    zkbench::EngineThreadStateScope threadState;
    std::unique_ptr<zkbench::WorkingFolder> working;
    char name[24] = "bench_game_post";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<PostBenchApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::IVideoDriver* driver = nullptr;
    std::unique_ptr<Game> game;
    std::unique_ptr<PostEffectChain> chain;

    ~SPostBench()
    {
        PostEffectChain::ReleaseShaders();
        chain.reset();
        game.reset();
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
    }
};

std::unique_ptr<SPostBench> postBench()
{
    if (std::getenv("DISPLAY") == nullptr) {
        return nullptr;
    }
    auto made = std::make_unique<SPostBench>();
    // The chain opens its shader files from the working folder, as the game
    // does from its data folder.
    for (const char* shader : kPostBenchShaders) {
        std::ifstream in(std::string(POST_SHADER_DIR) + "/" + shader, std::ios::binary);
        std::ofstream(made->folder.path / shader, std::ios::binary) << in.rdbuf();
    }
    made->working = std::make_unique<zkbench::WorkingFolder>(made->folder.path);
    made->globals = std::make_unique<zkf::AppGlobals>();
    made->globals->SetArguments(1, made->argv);
    zkf::SetDeviceProfileName(nullptr);
    made->app = std::make_unique<PostBenchApp>();
    if (!made->app->Prepare()) {
        return nullptr;
    }
    made->device = tessel::createDevice(made->app.get());
    made->driver = made->device ? made->device->getVideoDriver() : nullptr;
    if (made->driver == nullptr ||
        !zktest::tessel::InstallDefaultEffects(made->driver, (made->folder.path / "DefaultEffects.bdae").string())) {
        return nullptr;
    }
    made->game = std::make_unique<Game>();
    made->game->SetVideoDriver(made->driver);
    made->chain = std::make_unique<PostEffectChain>();
    made->chain->Init(made->driver, true);
    PostEffectChain::InitShaders(made->driver);
    if (made->chain->GetLevels().size() != 6 || PostEffectChain::GetSharedMaterial("bitblit_copy") == nullptr) {
        return nullptr;
    }
    return made;
}

// Ends the frame's GL work: the pending batch drawn, the commands sent and
// one pixel read back.
void finishFrame(tessel::video::IVideoDriver* driver)
{
    driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
    tessel::u8 pixel[4] = {};
    driver->readPixelsChecked(tessel::core::recti(0, 0, 1, 1), tessel::video::EPF_R8G8B8A8, 0, pixel, 0, 0, false);
    benchmark::DoNotOptimize(pixel);
    driver->endScene();
}

void BM_PostChainCaptureDownsampleBlurComposite(benchmark::State& state)
{
    const std::unique_ptr<SPostBench> bench = postBench();
    if (bench == nullptr) {
        state.SkipWithError("no GL display or the chain did not build");
        return;
    }
    PostEffectChain& chain = *bench->chain;
    for (auto _ : state) {
        bench->driver->beginScene();
        chain.BeginCaptureCleared();
        chain.EndCapture();
        chain.Downsample();
        benchmark::DoNotOptimize(chain.Blur(3.0f));
        chain.Composite(1.0f);
        finishFrame(bench->driver);
    }
    state.SetItemsProcessed(state.iterations() * kPostBenchWidth * kPostBenchHeight);
}
BENCHMARK(BM_PostChainCaptureDownsampleBlurComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: the captured scene copied once over the whole screen.
void BM_FullScreenCopyBlit(benchmark::State& state)
{
    const std::unique_ptr<SPostBench> bench = postBench();
    if (bench == nullptr) {
        state.SkipWithError("no GL display or the chain did not build");
        return;
    }
    tessel::video::ITexture* scene = bench->chain->GetSceneTarget().GetColorTexture();
    for (auto _ : state) {
        bench->driver->beginScene();
        PostEffectChain::Blit(bench->driver, nullptr, scene, 1.0f);
        finishFrame(bench->driver);
    }
    state.SetItemsProcessed(state.iterations() * kPostBenchWidth * kPostBenchHeight);
}
BENCHMARK(BM_FullScreenCopyBlit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_game_post
