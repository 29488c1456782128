// The three track vehicles driving the track writer's stunt track as the
// track-building state drives them: simulated seconds per wall second, the
// peer being real time (1.0); the game needs far more than that to leave
// the frame to drawing.
//
// The data manager holds one track's paths; this benchmark loads its own
// track, which replaces the paths the other race benchmarks of the program
// hold, so it is listed last in the program and runs after them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Core/GameRandom.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "WorkingFolder.h"
#include "ZKLegacy/Commons.h"
#include "platform/PeerFiles.h"
#include "platform/ProgramRun.h"
#include "zkf/core/Assert.h"

namespace bench_game_fleet {

namespace {

constexpr float kFrame = 16.666668f;

// The sample options' values of the tunables the vehicles read.
void RegisterTunables()
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    const auto floatOption = [&registry](const char* name, float value) {
        if (!registry.SetFloat(name, value)) {
            registry.AddFloat(name, value);
        }
    };
    const auto intOption = [&registry](const char* name, int32_t value) {
        if (!registry.SetInt(name, value)) {
            registry.AddInt(name, value);
        }
    };
    const auto boolOption = [&registry](const char* name, bool value) {
        if (!registry.SetBool(name, value)) {
            registry.AddBool(name, value);
        }
    };
    boolOption("Override Rivozer", true);
    intOption("Max_Speed", 1500);
    floatOption("Acceleration", 800.0f);
    floatOption("Turn Radius", 12.0f);
    floatOption("Track_Magnetization_Base", 1000.0f);
    floatOption("Deceleration", 600.0f);
    floatOption("CrashThreshold", 0.9f);
    floatOption("MinimumCollisionSpeed", 0.25f);
    floatOption("CollisionDelay", 0.5f);
    intOption("SlideDeceleration", 400);
    intOption("CrashDeceleration", 800);
    floatOption("CrashSpeed", 0.5f);
    floatOption("Wider Road Drift", 2.0f);
    intOption("Nitro Boost Amt", 500);
    intOption("Total Fuel", 100);
    intOption("Nitro Boost Min Time", 1000);
    intOption("Nitro Boost Cooldown Time", 2000);
    intOption("Nitro Boost Refill Rate", 25);
    intOption("Fuel Burn Rate", 20);
    floatOption("Nitro Acceleration", 2.0f);
    intOption("Drift_Look_Ahead", 10);
    boolOption("Use Speed Guide", false);
    floatOption("Brake Threshold", 0.5f);
    intOption("boost refil time", 4000);
    floatOption("QTE_Fail_Slowdown", 0.5f);
    floatOption("QTE_Boost_Time", 1.0f);
    floatOption("Sound_TrackCarVolume", 1.0f);
}

void RunFleet(benchmark::State& state, const char* track)
{
    const std::string folder = zkbench::MakeScratchFolder("bench-fleet");
    if (zkbench::RunProgramIn(folder, {MKTRACK_PROGRAM, "fixtures", folder}) != 0) {
        state.SkipWithError("the track writer failed");
        return;
    }
    zkbench::WorkingFolder working(folder);
    RegisterTunables();
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    TycoonObjectManager::GetInstance()->ClearObjects();
    std::string error;
    if (!TrackFile::LoadFile(folder + "/" + track, *TycoonObjectManager::GetInstance(), error)) {
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
        state.SkipWithError(error.c_str());
        return;
    }
    DataManager::GetInstance()->BuildRacePaths();
    GameRandom::Seed(7);
    TrackNPCFleet* fleet = TrackNPCFleet::GetInstance();
    // Without the game's lists the characters have no stats until their
    // first step reads the tunables; that report is not the benchmark's.
    zkf::SetAssertHook([](const zkf::AssertReport&, void*) { return static_cast<int>(zkf::ASSERT_CONTINUE); }, nullptr);
    fleet->Create();
    zkf::SetAssertHook(nullptr, nullptr);
    for (auto _ : state) {
        fleet->Update(kFrame);
        benchmark::DoNotOptimize(fleet->GetVehicles()[0]->getPosition());
    }
    int32_t laps = 0;
    for (const TrackNPCCar* vehicle : fleet->GetVehicles()) {
        laps += vehicle->GetLaps();
    }
    TrackNPCFleet::DestroyInstance();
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
