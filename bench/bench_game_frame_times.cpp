// Frame times a player feels, at 1136 x 640 on the GL the display offers
// (Mesa's llvmpipe under Xvfb; the report runs it with LP_NUM_THREADS=2):
// 600 frames of each scene, every one timed from the frame's start to its
// present, reported as the median and the 99th percentile in milliseconds
// (FrameTimes.h). A frame is begun and cleared, drawn, flushed with one
// pixel read back (so that the GL work is done inside the timing), ended
// and swapped.
//
// FrameTimesDemoScene draws the framework demo's scene (samples/demo's
// DemoScene: a turning cube lit by one directional light and a textured
// quad) through the engine's driver. FrameTimesMenuMovie runs the settings
// menu movie written from tools/ui/movies.json through the game's Flash host
// as the game does: one 16 ms update and the host's render each frame.
// Without a display both are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "DemoScene.h"
#include "Game/Flash/FlashManager.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/render/RenderHandler.h"
#include "tessel/IDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"

#include "FlashBenchMovies.h"
#include "FrameTimes.h"
#include "GLBenchWindow.h"
#include "WorkingFolder.h"

namespace bench_game_frame_times {

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
constexpr int kFrames = 600;
constexpr int32_t kFrameMs = 16;
constexpr const char* kMenuMovie = "settings.swf";

void labelThreads(benchmark::State& state)
{
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string("LP_NUM_THREADS=") + (threads != nullptr ? threads : "unset"));
}

// One frame: cleared, drawn by `draw`, finished with a pixel read, ended and
// swapped.
template <typename Draw>
void presentFrame(tessel::video::IVideoDriver* driver, Draw&& draw)
{
    zkbench::beginFlashFrame(driver);
    draw();
    zkbench::finishFlashFrame(driver);
    driver->swapBuffers();
}

void BM_FrameTimesDemoScene(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    const zkbench::QuietStreams quiet;
    char name[] = "bench_game_frame_times";
    zkbench::GLBenchWindow window(name, kWidth, kHeight);
    tessel::video::IVideoDriver* driver = window.driver();
    zkf::demo::DemoScene scene;
    if (driver == nullptr || !scene.Create(driver)) {
        state.SkipWithError("no GL window, or the demo scene could not be made");
        return;
    }
    labelThreads(state);
    zkbench::FrameTimes times(kFrames);
    uint64_t frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i, ++frame) {
            times.time([&] { presentFrame(driver, [&] { scene.Draw(driver, frame); }); });
        }
    }
    times.report(state);
    scene.Release();
}
BENCHMARK(BM_FrameTimesDemoScene)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The menu movie loaded through the host on a window, shown, and updated
// once; the working folder, the globals and the player library are as they
// were after it.
struct SMenuBench {
    zkbench::FlashMovieFolder folder{"bench_game_frame_times", true};
    std::unique_ptr<zkbench::WorkingFolder> working;
    char name[32] = "bench_game_frame_times";
    std::unique_ptr<zkbench::GLBenchWindow> window;
    tessel::video::IVideoDriver* driver = nullptr;
    std::unique_ptr<FlashManager> manager;

    ~SMenuBench()
    {
        manager.reset();
        driver = nullptr;
        window.reset();
    }

    bool start()
    {
        if (!folder.written) {
            return false;
        }
        // The movie, its font and the player's effect file are read from the
        // working folder.
        working = std::make_unique<zkbench::WorkingFolder>(folder.path);
        window = std::make_unique<zkbench::GLBenchWindow>(name, kWidth, kHeight);
        driver = window->driver();
        if (driver == nullptr) {
            return false;
        }
        zkf::AppGlobals* globals = zkf::AppGlobals::GetInstance();
        manager = std::make_unique<FlashManager>();
        manager->Init(window->device(), globals != nullptr ? globals->GetInputManager() : nullptr);
        const char* const movies[] = {kMenuMovie};
        manager->SetRequiredMovies(movies, 1, true);
        while (!manager->LoadNextPendingMovie()) {}
        manager->SetMovieVisible(kMenuMovie, true);
        manager->Update(kFrameMs);
        return swfcore::get_render_handler() != nullptr;
    }
};

void BM_FrameTimesMenuMovie(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    // The host's lines, from loading to unloading, stay out of the report.
    const zkbench::QuietStreams quiet;
    const auto bench = std::make_unique<SMenuBench>();
    bool drew = false;
    if (bench->start()) {
        zkbench::beginFlashFrame(bench->driver);
        bench->manager->Render();
        drew = zkbench::endFlashFrameDrewSomething(bench->driver, kWidth, kHeight);
    }
    if (!drew) {
        state.SkipWithError("no GL window, or the menu movie did not load or drew nothing");
        return;
    }
    labelThreads(state);
    zkbench::FrameTimes times(kFrames);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            times.time([&] {
                bench->manager->Update(kFrameMs);
                presentFrame(bench->driver, [&] { bench->manager->Render(); });
            });
        }
    }
    times.report(state);
}
BENCHMARK(BM_FrameTimesMenuMovie)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_game_frame_times
