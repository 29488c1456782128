// The race display on the interface movies written from tools/ui/movies.json.
//
// RaceHudFrameOnMovie is one race frame's display work on "free_ride.swf"
// loaded through the Flash host: what GS_RaceState's frame sends to it (the
// lap counter, the speedometer, the race timer, the race bar, and the nitro
// bar of the car's step) and the host's Update of one 16 ms frame. Its peer,
// RaceHudFrameRecordingNothing, is the same frame on a host without the
// movie, whose calls find nothing to act on. Neither has a trace sink: the
// host's per-frame trace calls are then skipped, and the lines the set-up
// prints whatever the sink (the movies' loading) go to both standard
// streams, which are pointed at /dev/null while the benchmarks run.
//
// FlashManagerRenderThreeMovies draws "free_ride.swf", "dialog_bubble.swf"
// and "tycoon.swf" through FlashManager::Render over a cleared 1136 x 640
// window on the GL the display offers (Mesa's llvmpipe under Xvfb); its peer,
// RenderFXRenderThreeMoviesDirect, calls RenderFX::render on each of the
// same loaded movies, their viewport set once beforehand. Both frames end
// with a one-pixel read so that the GL work is done inside the timing.
// Without a display they are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/States/GS_RaceState.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/IDevice.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"

#include "FlashBenchMovies.h"
#include "GLBenchWindow.h"
#include "RaceBenchTrack.h"
#include "WorkingFolder.h"

namespace bench_game_hud {

namespace {

constexpr const char* kRaceMovie = "free_ride.swf";
const char* const kMovies[] = {"free_ride.swf", "dialog_bubble.swf", "tycoon.swf"};
constexpr int64_t kFrameMs = 16;
constexpr int kWindowWidth = 1136;
constexpr int kWindowHeight = 640;
// The root movie's scale mode the host draws with: the stage stretched
// over the viewport.
constexpr int32_t kExactFit = 0;

// The race state with the members its frame reads.
class HudRace : public GS_RaceState {
public:
    using GS_RaceState::m_lastRaceTime;
    using GS_RaceState::m_playerCar;
    using GS_RaceState::m_raceTime;

    // What GS_RaceState::Update sends to the display in a racing frame, in
    // its order: the lap counter, speedometer, timer and race bar, then the
    // car step's nitro bar.
    void HudFrame()
    {
        Car* car = m_playerCar.get();
        const float gauge = car->GetEffectiveSpeed() / car->GetMaxSpeed() * kGaugeScale;
        UpdateLapCounter(car->GetLaps() + 1);
        UpdateSpeedometer(gauge, kGaugeScale);
        UpdateRaceTimer(static_cast<int32_t>(m_raceTime), UserData::GetInstance()->GetBestRaceTime(), m_lastRaceTime);
        UpdateRaceBar();
        SetNitroBar(car->GetFuel(), car->GetMaxFuel());
    }
};

// The host (the game's one) over a device without a window, the game object
// whose driver the race bar asks for portraits, a played profile and the
// race with its car on the benchmarks' track; with the race movie loaded or
// not. The working folder, the framework's globals, the engine's thread
// state and the game's singletons the run made are as they were after it.
struct SHudBench {
    zkbench::FlashMovieFolder folder{"bench_game_hud", true};
    std::unique_ptr<zkbench::WorkingFolder> working;
    char name[24] = "bench_game_hud";
    std::unique_ptr<zkbench::HeadlessBenchDevice> headless;
    std::unique_ptr<Game> game;
    std::unique_ptr<HudRace> race;
    RacePath* path = nullptr;

    ~SHudBench()
    {
        race.reset();
        FlashManager::DestroyInstance();
        game.reset();
        if (headless) {
            headless->Close();
        }
        UserData::GetInstance()->SetChanged(false);
        UserData::DestroyInstance();
    }
};

std::unique_ptr<SHudBench> makeHudBench(bool withMovie)
{
    // The race bar reads the track's length from the data manager.
    RacePath* path = zkbench::RaceBenchPath();
    auto bench = std::make_unique<SHudBench>();
    if (!bench->folder.written || path == nullptr) {
        return nullptr;
    }
    bench->path = path;
    // The engine's file system reads the movies from the working folder.
    bench->working = std::make_unique<zkbench::WorkingFolder>(bench->folder.path);
    bench->headless = std::make_unique<zkbench::HeadlessBenchDevice>(bench->name);
    bench->game = std::make_unique<Game>();
    bench->game->SetVideoDriver(bench->headless->device()->getVideoDriver());

    UserData* profile = UserData::GetInstance();
    UserData::CarRecord record;
    record.id = "HASK";
    profile->UpdateOwnedCar(record);
    profile->SelectCar("HASK");
    profile->SetRaceTargetTimes(60000.0f);

    FlashManager* flash = FlashManager::GetInstance();
    flash->Init(bench->headless->device(), nullptr);
    if (withMovie) {
        // The movie's first frame places its clips, as the game's frames do
        // before a race binds them.
        if (!flash->LoadMovie(kRaceMovie, 1, 0)) {
            return nullptr;
        }
        flash->Update(kFrameMs);
        if (!flash->GetCharacterHandle(kRaceMovie, "gauge.tf_speed").isValid() ||
            !flash->GetCharacterHandle(kRaceMovie, "lap_timer.tf_time").isValid() ||
            !flash->GetCharacterHandle(kRaceMovie, "mc_nitro.boost_bar").isValid()) {
            return nullptr;
        }
    }

    bench->race = std::make_unique<HudRace>();
    auto car = std::make_unique<Car>(0, GS_RaceState::kStartWaypoint, 0.0f);
    car->SetMaxSpeed(1500.0f);
    bench->race->m_playerCar = std::move(car);
    return bench;
}

void runHudFrames(benchmark::State& state, bool withMovie)
{
    // No sink: the host's per-frame trace calls cost what they cost a
    // player's game.
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    const zkbench::QuietStreams quiet;
    const std::unique_ptr<SHudBench> bench = makeHudBench(withMovie);
    if (!bench) {
        state.SkipWithError("the movies, their font or the track were not written, or the race movie lacks its clips");
        return;
    }
    HudRace& race = *bench->race;
    Car& car = *race.m_playerCar;
    FlashManager* flash = FlashManager::GetInstance();
    const int32_t waypoints = bench->path->GetCount();
    // A lap round the track at varying speed: every text and frame changes.
    int32_t frame = 0;
    const auto nextFrame = [&] {
        ++frame;
        race.m_raceTime += static_cast<float>(kFrameMs);
        car.SetSpeed(static_cast<float>(frame % 1500));
        car.SetWaypointIndex((GS_RaceState::kStartWaypoint + frame) % waypoints);
        race.HudFrame();
        flash->Update(kFrameMs);
    };
    // The clips' handles are cached by the first frame, as in the race.
    nextFrame();
    for (auto _ : state) {
        nextFrame();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RaceHudFrameOnMovie(benchmark::State& state)
{
    runHudFrames(state, true);
}
BENCHMARK(BM_RaceHudFrameOnMovie);

// Peer: the same frame with no movie to act on.
void BM_RaceHudFrameRecordingNothing(benchmark::State& state)
{
    runHudFrames(state, false);
}
BENCHMARK(BM_RaceHudFrameRecordingNothing);

// The window, a host of its own with the three movies loaded and advanced
// by one frame, for one benchmark run; the framework's globals, the
// engine's thread state, the player library and the working folder are as
// they were after it.
struct SRenderBench {
    zkbench::FlashMovieFolder folder{"bench_game_hud", true};
    std::unique_ptr<zkbench::WorkingFolder> working;
    char name[24] = "bench_game_hud";
    std::unique_ptr<zkbench::GLBenchWindow> window;
    tessel::video::IVideoDriver* driver = nullptr;
    std::unique_ptr<FlashManager> flash;
    std::vector<swfcore::RenderFX*> movies;

    ~SRenderBench()
    {
        movies.clear();
        flash.reset();
        driver = nullptr;
        window.reset();
    }
};

// Whether a frame of the movies leaves anything but the clear colour: a
// player that draws nothing would make both benchmarks measure an empty
// frame.
bool drawsSomething(SRenderBench& bench)
{
    zkbench::beginFlashFrame(bench.driver);
    bench.flash->Render();
    return zkbench::endFlashFrameDrewSomething(bench.driver, kWindowWidth, kWindowHeight);
}

std::unique_ptr<SRenderBench> makeRenderBench()
{
    if (std::getenv("DISPLAY") == nullptr) {
        return nullptr;
    }
    auto bench = std::make_unique<SRenderBench>();
    if (!bench->folder.written) {
        return nullptr;
    }
    // The movies and the player's effect file are read from the working
    // folder.
    bench->working = std::make_unique<zkbench::WorkingFolder>(bench->folder.path);
    bench->window = std::make_unique<zkbench::GLBenchWindow>(bench->name, kWindowWidth, kWindowHeight);
    bench->driver = bench->window->driver();
    if (bench->driver == nullptr) {
        return nullptr;
    }
    bench->flash = std::make_unique<FlashManager>();
    bench->flash->Init(bench->window->device(), nullptr);
    for (const char* movie : kMovies) {
        if (!bench->flash->LoadMovie(movie, 1, 0)) {
            return nullptr;
        }
        bench->movies.push_back(bench->flash->GetMovie(movie));
    }
    if (swfcore::get_render_handler() == nullptr) {
        return nullptr;
    }
    bench->flash->Update(kFrameMs);
    if (!drawsSomething(*bench)) {
        return nullptr;
    }
    return bench;
}

void BM_FlashManagerRenderThreeMovies(benchmark::State& state)
{
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    const zkbench::QuietStreams quiet;
    const std::unique_ptr<SRenderBench> bench = makeRenderBench();
    if (!bench) {
        state.SkipWithError("no GL display, or the movies did not load or the player has no renderer");
        return;
    }
    for (auto _ : state) {
        zkbench::beginFlashFrame(bench->driver);
        bench->flash->Render();
        zkbench::finishFlashFrame(bench->driver);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlashManagerRenderThreeMovies)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: each loaded movie drawn by the player directly.
void BM_RenderFXRenderThreeMoviesDirect(benchmark::State& state)
{
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    const zkbench::QuietStreams quiet;
    const std::unique_ptr<SRenderBench> bench = makeRenderBench();
    if (!bench) {
        state.SkipWithError("no GL display, or the movies did not load or the player has no renderer");
        return;
    }
    const tessel::core::vector2di window = bench->driver->getScreenSize();
    for (swfcore::RenderFX* movie : bench->movies) {
        movie->setViewport(0, 0, window.X, window.Y, kExactFit);
    }
    for (auto _ : state) {
        zkbench::beginFlashFrame(bench->driver);
        for (swfcore::RenderFX* movie : bench->movies) {
            movie->render();
        }
        zkbench::finishFlashFrame(bench->driver);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderFXRenderThreeMoviesDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_game_hud
