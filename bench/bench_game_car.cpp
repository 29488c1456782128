// One sub-step of the race car on the benchmarks' closed track: Car::Update, which reads
// its 16 handling tunables from the game options by name at every sub-step
// (so that a tunable edited at run time acts at once), beside the same step
// with the tunables already in the car: the motion, orientation, tire and
// fuel steps called directly after a single read.
#include <benchmark/benchmark.h>

#include <string>

#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "RaceBenchTrack.h"
#include "ZKLegacy/Commons.h"

namespace bench_game_car {

namespace {

using tessel::core::vector3df;

constexpr float kStep = 16.666668f;

// A drivable set of tunables in the global registry.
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
    if (!registry.SetBool("Override Rivozer", true)) {
        registry.AddBool("Override Rivozer", true);
    }
    floatOption("Turn Radius", 30.0f);
    intOption("Max_Speed", 1500);
    floatOption("Acceleration", 1200.0f);
    floatOption("Track_Magnetization_Base", 200.0f);
    floatOption("Deceleration", 900.0f);
    floatOption("CrashThreshold", 0.8f);
    floatOption("MinimumCollisionSpeed", 0.3f);
    floatOption("CollisionDelay", 0.5f);
    intOption("SlideDeceleration", 2);
    intOption("CrashDeceleration", 3);
    floatOption("CrashSpeed", 0.3f);
    intOption("Nitro Boost Amt", 400);
    intOption("Total Fuel", 100);
    intOption("Nitro Boost Min Time", 1000);
    intOption("Nitro Boost Cooldown Time", 2000);
    intOption("Nitro Boost Refill Rate", 10);
    floatOption("Wider Road Drift", 2.0f);
    floatOption("Nitro Acceleration", 1.5f);
    intOption("Fuel Burn Rate", 40);
    intOption("Drift_Look_Ahead", 10);
}

// The sub-step inputs of a car at full speed round the track, made once.
std::vector<CarStepInputs> Steps(RacePath& path, Car& car)
{
    std::vector<CarStepInputs> steps;
    int32_t index = 0;
    float fraction = 0.0f;
    for (int i = 0; i < 600; ++i) {
        const RaceTarget target = path.GetSteeringTarget(1500.0f * kStep * 0.001f, index, fraction, 0, car);
        index = target.waypointIndex;
        fraction = target.fraction;
        steps.push_back(
            {target.linePoint, target.lineDirection, target.lineDirection, target.side, target.normal, kStep, kStep});
    }
    return steps;
}

template <typename Step>
void RunCar(benchmark::State& state, Step step)
{
    RacePath* path = zkbench::RaceBenchPath();
    if (path == nullptr) {
        state.SkipWithError("no track");
        return;
    }
    RegisterTunables();
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    Car car(0, 0, 0.0f);
    car.LoadTunables();
    car.SetSimPosition(path->GetWaypoint(0));
    car.SetSpeed(1400.0f);
    const std::vector<CarStepInputs> steps = Steps(*path, car);
    size_t i = 0;
    for (auto _ : state) {
        const CarStepInputs& inputs = steps[i++ % steps.size()];
        car.SetSimPosition(inputs.pathPoint);
        step(car, inputs);
        benchmark::DoNotOptimize(car.getPosition());
    }
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
}

void BM_CarUpdate(benchmark::State& state)
{
    RunCar(state, [](Car& car, const CarStepInputs& inputs) { car.Update(inputs); });
}
BENCHMARK(BM_CarUpdate);

void BM_CarUpdateTunablesRead(benchmark::State& state)
{
    RunCar(state, [](Car& car, const CarStepInputs& inputs) {
        car.BurnFuel(inputs.stepTime);
        car.UpdateMotion(inputs.pathPoint, inputs.pathTangent, inputs.side, inputs.up, inputs.stepTime);
        car.UpdateOrientation(inputs.frameForward, inputs.side, inputs.stepTime);
        car.UpdateTires(inputs.frameForward, inputs.pathTangent, inputs.stepTime);
    });
}
BENCHMARK(BM_CarUpdateTunablesRead);

}  // namespace

}  // namespace bench_game_car
