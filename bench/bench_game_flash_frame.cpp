// The Flash host's per-frame work over the town's movies written from
// tools/ui/movies.json.
//
// The movie set is the one the loading state requires before the town: 16
// of the kit's 20 movies ("system_error.swf" and the three garage movies
// are loaded only by the states that show them), in the loading state's
// order, which becomes the draw order. Both sides are left as the town
// finds them: "free_ride.swf" and "load.swf" not drawn, the input of every
// movie but "hud.swf", "dialog_bubble.swf" and "load.swf" off, and
// "track_progress.swf" advancing at most one frame per update.
//
// FlashManagerUpdateTownMovies is FlashManager::Update of one 16 ms frame,
// which advances every movie and feeds each the mouse as cursor 0. Its peer,
// FlashFXUpdateTownMoviesDirect, holds one swfcore::FlashFX per movie,
// loaded and laid out as the host does, and in a loop of its own advances
// each and feeds the mouse, read once per frame, to those whose input is on.
// Both run on a device without a window.
//
// FlashManagerRenderTownMovies is FlashManager::Render over a cleared
// 1136 x 640 window on the GL the display offers (Mesa's llvmpipe under
// Xvfb); its peer, RenderFXRenderTownMoviesDirect, calls RenderFX::render
// on each drawn movie of its own set. Both frames end with a one-pixel read
// so that the GL work is done inside the timing; without a display they are
// skipped.
//
// On both sides the player library is the one FlashManager::Init starts, as
// the game starts it; the peers' manager then holds no movie and is never
// called in the loop. No trace sink is installed, and the lines the set-up
// prints go to /dev/null while the benchmarks run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/host/FlashFX.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/IDevice.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Mouse.h"

#include "FlashBenchMovies.h"
#include "GLBenchWindow.h"
#include "WorkingFolder.h"

namespace bench_game_flash_frame {

namespace {

// The loading state's required set, bottom to top.
const char* const kTownMovies[] = {
    "tycoon.swf",   "tycoon_shop.swf",    "free_ride.swf", "tycoon_popups.swf",  "social.swf",
    "stickers.swf", "need_cash.swf",      "grandprix.swf", "worldmap.swf",       "hud.swf",
    "settings.swf", "track_progress.swf", "IAP.swf",       "unlock_rewards.swf", "dialog_bubble.swf",
    "load.swf",
};
constexpr int32_t kMovieCount = int32_t(std::size(kTownMovies));
// Loaded, updated, but not drawn in the town.
const char* const kHiddenMovies[] = {"free_ride.swf", "load.swf"};
// The movies that keep their input in the town.
const char* const kInputMovies[] = {"hud.swf", "dialog_bubble.swf", "load.swf"};
// Advances at most one frame per update.
constexpr const char* kNoCatchUpMovie = "track_progress.swf";

constexpr int32_t kFrameMs = 16;
constexpr int kWindowWidth = 1136;
constexpr int kWindowHeight = 640;
// The stage stretched over the viewport, as every movie is loaded.
constexpr int32_t kExactFit = 0;

bool listed(const char* const* names, size_t count, const std::string& name)
{
    for (size_t i = 0; i < count; ++i) {
        if (name == names[i]) {
            return true;
        }
    }
    return false;
}

bool drawnInTown(const std::string& name)
{
    return !listed(kHiddenMovies, std::size(kHiddenMovies), name);
}

bool inputInTown(const std::string& name)
{
    return listed(kInputMovies, std::size(kInputMovies), name);
}

// One movie of the peer: the player's host object and what the peer's loop
// needs to know of it.
struct SDirectMovie {
    std::string name;
    std::unique_ptr<swfcore::FlashFX> fx;
    int32_t advance = 1;
    bool drawn = true;
};

// A manager over a device (a GL window's, or one without a window) with the
// 16 movies in the town's state: loaded through the manager for the
// manager's side, as plain players beside an empty manager for the peer's.
// The working folder, the framework's globals, the engine's thread state
// and the player library are as they were after it.
struct SFrameBench {
    zkbench::FlashMovieFolder folder{"bench_game_flash_frame", true};
    std::unique_ptr<zkbench::WorkingFolder> working;
    char name[32] = "bench_game_flash_frame";
    // Without a window: the thread state, globals and device of their own.
    std::unique_ptr<zkbench::HeadlessBenchDevice> headless;
    std::unique_ptr<zkbench::GLBenchWindow> window;
    tessel::video::IVideoDriver* driver = nullptr;
    zkf::InputManager* input = nullptr;
    std::unique_ptr<FlashManager> manager;
    std::vector<SDirectMovie> direct;

    ~SFrameBench()
    {
        // The players go before the library the manager shuts down.
        direct.clear();
        manager.reset();
        driver = nullptr;
        window.reset();
        headless.reset();
    }
};

// Loads `name` as the manager's LoadMovie does, without the manager.
bool loadDirect(SFrameBench& bench, const char* name, int width, int height)
{
    SDirectMovie movie;
    movie.name = name;
    movie.fx = std::make_unique<swfcore::FlashFX>();
    const std::string path = (bench.folder.path / name).string();
    if (!movie.fx->load(path.c_str()) || movie.fx->getRoot() == nullptr) {
        return false;
    }
    movie.fx->update(0, 1);
    movie.fx->setViewport(0, 0, width, height, kExactFit);
    for (int32_t i = 0; i < CFlashFX::kCursorCount; ++i) {
        movie.fx->setCursorEnabled(i, i < 1);
    }
    const swfcore::ASValue size[2] = {swfcore::ASValue(double(width)), swfcore::ASValue(double(height))};
    swfcore::ASValue ignored;
    movie.fx->getRootHandle().invokeMethod(ignored, "scaleMenus", size, 2);
    movie.advance = movie.name == kNoCatchUpMovie ? 0 : 1;
    movie.drawn = drawnInTown(movie.name);
    movie.fx->setInputEnabled(inputInTown(movie.name));
    bench.direct.push_back(std::move(movie));
    return true;
}

// The loading state's steps, as far as the movies go: the required set
// loaded one by one, brought to the front in its order, and set up for the
// town.
bool loadThroughManager(FlashManager& manager)
{
    manager.SetRequiredMovies(kTownMovies, kMovieCount, true);
    while (!manager.LoadNextPendingMovie()) {}
    manager.BringMoviesToFront(kTownMovies, kMovieCount);
    for (const char* name : kTownMovies) {
        CFlashFX* fx = manager.GetMovie(name);
        if (fx == nullptr || fx->getRoot() == nullptr) {
            return false;
        }
        manager.SetMovieVisible(name, drawnInTown(name));
        if (inputInTown(name)) {
            manager.EnableMovieInput(name);
        } else {
            manager.DisableMovieInput(name);
        }
    }
    manager.SetUpdateFlag(kNoCatchUpMovie, false);
    return int32_t(manager.GetDrawOrder().size()) == kMovieCount;
}

std::unique_ptr<SFrameBench> makeFrameBench(bool onWindow, bool throughManager)
{
    if (onWindow && std::getenv("DISPLAY") == nullptr) {
        return nullptr;
    }
    auto bench = std::make_unique<SFrameBench>();
    if (!bench->folder.written) {
        return nullptr;
    }
    // The movies, their font and the player's effect file are read from the
    // working folder.
    bench->working = std::make_unique<zkbench::WorkingFolder>(bench->folder.path);
    boost::intrusive_ptr<tessel::IDevice> device;
    if (onWindow) {
        bench->window = std::make_unique<zkbench::GLBenchWindow>(bench->name, kWindowWidth, kWindowHeight);
        bench->driver = bench->window->driver();
        if (bench->driver == nullptr) {
            return nullptr;
        }
        device = bench->window->device();
    } else {
        bench->headless = std::make_unique<zkbench::HeadlessBenchDevice>(bench->name);
        device = bench->headless->device();
    }
    zkf::AppGlobals* globals = zkf::AppGlobals::GetInstance();
    bench->input = globals != nullptr ? globals->GetInputManager() : nullptr;
    bench->manager = std::make_unique<FlashManager>();
    bench->manager->Init(device, bench->input);
    if (throughManager) {
        if (!loadThroughManager(*bench->manager)) {
            return nullptr;
        }
        bench->manager->Update(kFrameMs);
    } else {
        // The viewport the manager gives its movies: the driver's current
        // render target.
        tessel::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
        tessel::video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
        const int width = target != nullptr ? int(target->getSize().Width) : 0;
        const int height = target != nullptr ? int(target->getSize().Height) : 0;
        for (const char* name : kTownMovies) {
            if (!loadDirect(*bench, name, width, height)) {
                return nullptr;
            }
        }
        for (SDirectMovie& movie : bench->direct) {
            movie.fx->update(kFrameMs, movie.advance);
        }
    }
    if (onWindow && swfcore::get_render_handler() == nullptr) {
        return nullptr;
    }
    return bench;
}

// One frame of the peer: every movie advanced, the mouse read once and fed
// to the movies that take input.
void updateDirect(SFrameBench& bench)
{
    zkf::Mouse* mouse = bench.input != nullptr ? bench.input->GetMouse(0) : nullptr;
    swfcore::RenderFX::CursorInput cursor;
    if (mouse != nullptr) {
        const zkf::InputPoint position = mouse->GetCursor(0).GetPosition();
        cursor.x = float(position.x);
        cursor.y = float(position.y);
        cursor.pressed = mouse->GetButton(0).IsDown();
    }
    for (SDirectMovie& movie : bench.direct) {
        movie.fx->update(kFrameMs, movie.advance);
        if (mouse != nullptr && movie.fx->isInputEnabled()) {
            movie.fx->updateCursor(cursor, 0);
        }
    }
}

void runUpdate(benchmark::State& state, bool throughManager)
{
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    const zkbench::QuietStreams quiet;
    const std::unique_ptr<SFrameBench> bench = makeFrameBench(false, throughManager);
    if (!bench) {
        state.SkipWithError("the movies or their font were not written, or a movie did not load");
        return;
    }
    // Without a mouse neither side has a cursor to feed: say so beside the
    // figures.
    const bool mouse = bench->input != nullptr && bench->input->GetMouse(0) != nullptr;
    state.SetLabel(mouse ? "mouse as cursor 0" : "no mouse");
    for (auto _ : state) {
        if (throughManager) {
            bench->manager->Update(kFrameMs);
        } else {
            updateDirect(*bench);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMovieCount);
}

void BM_FlashManagerUpdateTownMovies(benchmark::State& state)
{
    runUpdate(state, true);
}
BENCHMARK(BM_FlashManagerUpdateTownMovies)->Unit(benchmark::kMicrosecond);

// Peer: each movie's player advanced and fed the mouse directly.
void BM_FlashFXUpdateTownMoviesDirect(benchmark::State& state)
{
    runUpdate(state, false);
}
BENCHMARK(BM_FlashFXUpdateTownMoviesDirect)->Unit(benchmark::kMicrosecond);

void drawFrame(SFrameBench& bench, bool throughManager)
{
    if (throughManager) {
        bench.manager->Render();
        return;
    }
    for (SDirectMovie& movie : bench.direct) {
        if (movie.drawn) {
            movie.fx->render();
        }
    }
}

// Whether a frame leaves anything but the clear colour: a player that draws
// nothing would make both benchmarks measure an empty frame.
bool drawsSomething(SFrameBench& bench, bool throughManager)
{
    zkbench::beginFlashFrame(bench.driver);
    drawFrame(bench, throughManager);
    return zkbench::endFlashFrameDrewSomething(bench.driver, kWindowWidth, kWindowHeight);
}

void runRender(benchmark::State& state, bool throughManager)
{
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    const zkbench::QuietStreams quiet;
    const std::unique_ptr<SFrameBench> bench = makeFrameBench(true, throughManager);
    if (!bench || !drawsSomething(*bench, throughManager)) {
        state.SkipWithError("no GL display, or the movies did not load or draw nothing");
        return;
    }
    for (auto _ : state) {
        zkbench::beginFlashFrame(bench->driver);
        drawFrame(*bench, throughManager);
        zkbench::finishFlashFrame(bench->driver);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FlashManagerRenderTownMovies(benchmark::State& state)
{
    runRender(state, true);
}
BENCHMARK(BM_FlashManagerRenderTownMovies)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: each drawn movie rendered by its player directly.
void BM_RenderFXRenderTownMoviesDirect(benchmark::State& state)
{
    runRender(state, false);
}
BENCHMARK(BM_RenderFXRenderTownMoviesDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_game_flash_frame
