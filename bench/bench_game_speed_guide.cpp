// The speed guide's risk check over the window a steering step hands it
// (from 200 to 1300 units ahead), beside the steering step that walks the
// same 1300 units to find it, on the closed loop of the race path
// benchmarks (about 2,000 waypoints written by the track writer). Both run
// once per car and simulation step; the ratio says what the guide adds to
// the step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/SuperGuide.h"
#include "RaceBenchTrack.h"
#include "ZKLegacy/Commons.h"

namespace bench_game_speed_guide {

namespace {

// One step of 25 units (1500 units a second at 60 steps a second).
constexpr float kStepDistance = 25.0f;
constexpr float kMaxSpeed = 2000.0f;
constexpr float kSpeed = 1500.0f;
constexpr float kTurnBase = 6.0f;

// Keeps what the steering step hands the guide.
class GuideInputsCar : public Car {
public:
    GuideInputsCar() : Car(0, 0, 0.0f)
    {
        SetMaxSpeed(kMaxSpeed);
        SetSpeed(kSpeed);
    }
    void UpdateSpeedGuide(const SpeedGuideInputs& inputs) override { last = inputs; }
    SpeedGuideInputs last;
};

// The guide's inputs at every step of one lap.
std::vector<SpeedGuideInputs> LapInputs(RacePath& path, GuideInputsCar& car)
{
    std::vector<SpeedGuideInputs> lap;
    int32_t index = 0;
    float fraction = 0.0f;
    // The car is not driven: it stands on the line, heading along it.
    while (lap.size() < static_cast<size_t>(path.GetCount())) {
        const RaceTarget target = path.GetSteeringTarget(kStepDistance, index, fraction, 0, car);
        if (target.waypointIndex < index) {
            break;
        }
        lap.push_back(car.last);
        lap.back().position = target.linePoint;
        lap.back().heading = target.lineDirection;
        index = target.waypointIndex;
        fraction = target.fraction;
    }
    return lap;
}

void BM_SpeedGuideRisk(benchmark::State& state)
{
    RacePath* path = zkbench::RaceBenchPath();
    if (path == nullptr) {
        state.SkipWithError("no track");
        return;
    }
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    GuideInputsCar car;
    const std::vector<SpeedGuideInputs> lap = LapInputs(*path, car);
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    const float fullSpeed = kMaxSpeed;
    const float turnBase = kTurnBase;
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    guide->SetReferences(0.0f, &fullSpeed, &turnBase);
    size_t p = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(guide->ComputeRisk(lap[p++ % lap.size()], kSpeed));
    }
}
BENCHMARK(BM_SpeedGuideRisk);

void BM_SpeedGuideSteeringWalk(benchmark::State& state)
{
    RacePath* path = zkbench::RaceBenchPath();
    if (path == nullptr) {
        state.SkipWithError("no track");
        return;
    }
    // Each lap plays the lap clip, whose stand-in leaves a trace line.
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    GuideInputsCar car;
    int32_t index = 0;
    float fraction = 0.0f;
    for (auto _ : state) {
        const RaceTarget target = path->GetSteeringTarget(kStepDistance, index, fraction, 0, car);
        index = target.waypointIndex;
        fraction = target.fraction;
        benchmark::DoNotOptimize(target);
    }
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
}
BENCHMARK(BM_SpeedGuideSteeringWalk);

}  // namespace

}  // namespace bench_game_speed_guide
