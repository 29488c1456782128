// The three track vehicles driving the track writer's stunt track as the
// track-building state drives them, models, stunt clips and all, on the
// sample data under the null driver: simulated seconds per wall second, the
// peer being real time (1.0); the game needs far more than that to leave
// the frame to drawing.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/GameRandom.h"
#include "Game/Racing/HeadlessRace.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "RaceBenchTrack.h"
#include "WorkingFolder.h"
#include "ZKLegacy/Commons.h"
#include "platform/PeerFiles.h"
#include "platform/ProgramRun.h"

namespace bench_game_fleet {

namespace {

constexpr float kFrame = 16.666668f;

void RunFleet(benchmark::State& state, const char* track)
{
    const std::string folder = zkbench::MakeScratchFolder("bench-fleet");
    if (zkbench::RunProgramIn(folder, {MKTRACK_PROGRAM, "fixtures", folder}) != 0 ||
        zkbench::RunProgramIn(folder, {MKDATA_PROGRAM, "minimal", folder + "/data"}) != 0) {
        state.SkipWithError("the track or data writer failed");
        return;
    }
    // The headless game replaces the data manager's paths under the other
    // race benchmarks: they build theirs again after it.
    zkbench::ForgetRaceBenchPath();
    zkbench::WorkingFolder working(folder);
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    int32_t laps = 0;
    {
        HeadlessRace race(folder + "/data");
        std::string error;
        if (!race.LoadTrack(folder + "/" + track, error)) {
            ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
            state.SkipWithError(error.c_str());
            return;
        }
        GameRandom::Seed(7);
        TrackNPCFleet* fleet = TrackNPCFleet::GetInstance();
        fleet->Create();
        for (auto _ : state) {
            race.RunFleetFrame(kFrame);
            benchmark::DoNotOptimize(fleet->GetVehicles()[0]->getPosition());
        }
        for (const TrackNPCCar* vehicle : fleet->GetVehicles()) {
            laps += vehicle->GetLaps();
        }
    }
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    state.counters["sim_s_per_wall_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrame * 0.001, benchmark::Counter::kIsRate);
    state.counters["laps"] = laps;
    state.SetLabel("peer: real time, 1.0 simulated second per second");
}

void BM_TrackFleetOnTheStuntTrack(benchmark::State& state)
{
    RunFleet(state, "stunt.trk");
}
BENCHMARK(BM_TrackFleetOnTheStuntTrack)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Four corners the vehicles lap at speed, for a run where every step drives.
void BM_TrackFleetOnFourCorners(benchmark::State& state)
{
    RunFleet(state, "four_corners.trk");
}
BENCHMARK(BM_TrackFleetOnFourCorners)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

}  // namespace bench_game_fleet
