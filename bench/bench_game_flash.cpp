// Clip lookups of the interface movies written from tools/ui/movies.json.
//
// CFlashFXFindCached looks up the status bar's clips on "hud.swf" by path
// through CFlashFX::Find, as the menus do many times a frame: after the
// first round every path is answered from the movie's cache of handles.
// Its peer, RenderFXFindCharacterWalk, asks the player for the same paths
// with its own RenderFX::findCharacter, which walks the display list each
// time. Both resolve the same clips on the same loaded movie; the lines the
// set-up prints go to /dev/null while they run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/display/Character.h"
#include "tessel/IDevice.h"

#include "FlashBenchMovies.h"
#include "WorkingFolder.h"

namespace bench_game_flash {

namespace {

constexpr const char* kMovie = "hud.swf";
// The clips the status bar's owner reaches every frame.
const char* const kPaths[] = {
    "money_bar.mc_coins.tf_coins",
    "money_bar.mc_cash.tf_cash",
    "money_bar.mc_fuel",
    "money_bar.btn_buy",
    "level_gauge.bar",
    "level_gauge.shine",
    "btn_track_progress.mc_CurrentCar.tf_total",
    "btn_track_progress.mc_CurrentCar.tf_shadow",
    "mc_clouds",
};

// A manager of its own over a device without a window, with "hud.swf"
// loaded and one frame advanced; the working folder, the framework's
// globals and the engine's thread state are as they were after it.
struct SFlashBench {
    zkbench::FlashMovieFolder folder{"bench_game_flash", false};
    std::unique_ptr<zkbench::WorkingFolder> working;
    char name[24] = "bench_game_flash";
    std::unique_ptr<zkbench::HeadlessBenchDevice> headless;
    std::unique_ptr<FlashManager> manager;
    CFlashFX* movie = nullptr;

    ~SFlashBench()
    {
        manager.reset();
        headless.reset();
    }
};

std::unique_ptr<SFlashBench> makeFlashBench()
{
    auto bench = std::make_unique<SFlashBench>();
    if (!bench->folder.written) {
        return nullptr;
    }
    bench->working = std::make_unique<zkbench::WorkingFolder>(bench->folder.path);
    bench->headless = std::make_unique<zkbench::HeadlessBenchDevice>(bench->name);
    bench->manager = std::make_unique<FlashManager>();
    bench->manager->Init(bench->headless->device(), nullptr);
    bench->movie = bench->manager->LoadMovie(kMovie, 1, 0);
    if (bench->movie == nullptr || bench->movie->getRoot() == nullptr) {
        return nullptr;
    }
    bench->manager->Update(16);
    for (const char* path : kPaths) {
        if (bench->movie->findCharacter(path) == nullptr) {
            return nullptr;
        }
    }
    return bench;
}

void runLookups(benchmark::State& state, bool cached)
{
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    const zkbench::QuietStreams quiet;
    const std::unique_ptr<SFlashBench> bench = makeFlashBench();
    if (!bench) {
        state.SkipWithError("the interface movies were not written, or hud.swf lacks a clip");
        return;
    }
    CFlashFX* movie = bench->movie;
    for (auto _ : state) {
        for (const char* path : kPaths) {
            if (cached) {
                swfcore::CharacterHandle handle = movie->Find(path);
                benchmark::DoNotOptimize(handle.getCharacter());
            } else {
                benchmark::DoNotOptimize(movie->findCharacter(path));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kPaths)));
}

void CFlashFXFindCached(benchmark::State& state)
{
    runLookups(state, true);
}

void RenderFXFindCharacterWalk(benchmark::State& state)
{
    runLookups(state, false);
}

}  // namespace

BENCHMARK(CFlashFXFindCached);
BENCHMARK(RenderFXFindCharacterWalk);

}  // namespace bench_game_flash
