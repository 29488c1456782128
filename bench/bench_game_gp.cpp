// A grand-prix race, and a rival race against a computer-driven character
// car, on the state stack over the sample track, driven by the headless
// race's scripted player (holding to accelerate, swiping the shown
// direction), under the null driver: simulated seconds per wall second, the
// peer being real time (1.0). The race starts again after every finish, as
// the results ask for a replay.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Core/GameRandom.h"
#include "Game/Racing/HeadlessRace.h"
#include "Game/States/GS_GrandPrixRace.h"
#include "Game/States/GS_RivalRace.h"
#include "RaceBenchTrack.h"
#include "WorkingFolder.h"
#include "ZKLegacy/Commons.h"
#include "platform/PeerFiles.h"
#include "platform/ProgramRun.h"

namespace bench_game_gp {

namespace {

constexpr int64_t kFrame = 16;

// One race kind over the sample track: `start` pushes it, `race` answers
// it while it is on the stack.
template <typename Start, typename Race>
void RunRaceFrames(benchmark::State& state, const char* scratch, Start start, Race race)
{
    const std::string folder = zkbench::MakeScratchFolder(scratch);
    if (zkbench::RunProgramIn(folder, {MKDATA_PROGRAM, "minimal", folder + "/data"}) != 0) {
        state.SkipWithError("the data writer failed");
        return;
    }
    zkbench::ForgetRaceBenchPath();
    zkbench::WorkingFolder working(folder);
    // The race's music and sounds go to no device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    int64_t finishes = 0;
    {
        HeadlessRace headless(folder + "/data");
        std::string error;
        if (!start(headless, folder + "/data/tracks/sample.trk", error)) {
            ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
            state.SkipWithError(error.c_str());
            return;
        }
        GameRandom::Seed(7);
        headless.SetPlayer(7, 0.75);
        for (auto _ : state) {
            headless.RunStackFrame(kFrame);
            finishes += headless.GetResults() != nullptr ? 1 : 0;
            benchmark::DoNotOptimize(race(headless));
        }
    }
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(kFrame) * 0.001, benchmark::Counter::kIsRate);
    state.counters["finishes"] = static_cast<double>(finishes);
    state.SetLabel("peer: real time, 1.0 simulated second per second");
}

void BM_GrandPrixOnTheSampleTrack(benchmark::State& state)
{
    RunRaceFrames(
        state, "bench-gp",
        [](HeadlessRace& headless, const std::string& track, std::string& error) {
            return headless.StartGrandPrix(track, 3, error);
        },
        [](HeadlessRace& headless) { return headless.GetGrandPrix(); });
}
BENCHMARK(BM_GrandPrixOnTheSampleTrack)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RivalRaceOnTheSampleTrack(benchmark::State& state)
{
    RunRaceFrames(
        state, "bench-rival",
        [](HeadlessRace& headless, const std::string& track, std::string& error) {
            return headless.StartRival(track, error);
        },
        [](HeadlessRace& headless) { return headless.GetRivalRace(); });
}
BENCHMARK(BM_RivalRaceOnTheSampleTrack)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

}  // namespace bench_game_gp
