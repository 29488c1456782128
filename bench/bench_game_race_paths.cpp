// The race path at race time and at its build, on the benchmarks' closed
// track of about 2,000 waypoints (RaceBenchTrack.h):
// - the nearest waypoint from a car's index (a local search that stops
//   where the distance stops falling), beside a scan of every waypoint;
// - sampling a spline segment at 17 points by forward differences, beside
//   evaluating the curve directly at the same points;
// - one steering step (the walk, the road frame, the look-ahead and the far
//   point 1300 units ahead), beside walking the same distance with
//   GetPointAtDistance.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/RationalHermite.h"
#include "RaceBenchTrack.h"
#include "ZKLegacy/Commons.h"

namespace bench_game_race_paths {

namespace {

using tessel::core::vector3df;

// Cars a few waypoints ahead of their index, as after a step.
struct Probe {
    int32_t index;
    vector3df position;
};

std::vector<Probe> Probes(const RacePath& path)
{
    std::vector<Probe> probes;
    for (int32_t i = 0; i + 8 < path.GetCount(); i += 7) {
        probes.push_back({i, path.GetWaypoint(i + 3) + vector3df(10.0f, 0.0f, -10.0f)});
    }
    return probes;
}

void BM_NearestWaypoint(benchmark::State& state)
{
    const RacePath* path = zkbench::RaceBenchPath();
    if (path == nullptr) {
        state.SkipWithError("no track");
        return;
    }
    const std::vector<Probe> probes = Probes(*path);
    NearestWaypoint road;
    size_t p = 0;
    for (auto _ : state) {
        const Probe& probe = probes[p++ % probes.size()];
        benchmark::DoNotOptimize(path->FindNearestWaypoint(probe.index, probe.position, road));
        benchmark::DoNotOptimize(road);
    }
}
BENCHMARK(BM_NearestWaypoint);

void BM_NearestWaypointScan(benchmark::State& state)
{
    const RacePath* path = zkbench::RaceBenchPath();
    if (path == nullptr) {
        state.SkipWithError("no track");
        return;
    }
    const std::vector<Probe> probes = Probes(*path);
    size_t p = 0;
    for (auto _ : state) {
        const Probe& probe = probes[p++ % probes.size()];
        int32_t nearest = 0;
        float best = probe.position.getDistanceFromSQ(path->GetWaypoint(0));
        for (int32_t i = 1; i < path->GetCount(); ++i) {
            const float distance = probe.position.getDistanceFromSQ(path->GetWaypoint(i));
            if (distance < best) {
                best = distance;
                nearest = i;
            }
        }
        benchmark::DoNotOptimize(nearest);
    }
}
BENCHMARK(BM_NearestWaypointScan);

// A curved segment of 16 steps, as between two lane points of a corner.
const RationalHermiteSegment kSegment = {
    {100.0, 0.0, 40.0}, {160.0, 0.0, 130.0}, {20.0, 0.0, 105.0}, {95.0, 0.0, 40.0}};
constexpr int32_t kSteps = 16;

void BM_SampleSegmentForward(benchmark::State& state)
{
    vector3df points[kSteps + 1];
    for (auto _ : state) {
        kSegment.Sample(kSteps, points);
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_SampleSegmentForward);

void BM_SampleSegmentDirect(benchmark::State& state)
{
    vector3df points[kSteps + 1];
    for (auto _ : state) {
        for (int32_t s = 0; s <= kSteps; ++s) {
            points[s] = kSegment.Evaluate(static_cast<double>(s) / kSteps);
        }
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_SampleSegmentDirect);

// A car whose speed guide takes no feed: the step measured is the path's
// own (the guide's check has its benchmark beside the same walk).
class PathOnlyCar : public Car {
public:
    PathOnlyCar() : Car(0, 0, 0.0f) {}
    void UpdateSpeedGuide(const SpeedGuideInputs& /*inputs*/) override {}
};

// One step of 25 units (1500 units a second at 60 steps a second).
constexpr float kStepDistance = 25.0f;

void BM_SteeringTargetStep(benchmark::State& state)
{
    RacePath* path = zkbench::RaceBenchPath();
    if (path == nullptr) {
        state.SkipWithError("no track");
        return;
    }
    // Each lap plays the lap clip, whose stand-in leaves a trace line.
    ZKLegacy::Api::SetTraceSink([](const char*, void*) {}, nullptr);
    PathOnlyCar car;
    car.SetMaxSpeed(2000.0f);
    car.SetSpeed(1500.0f);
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
BENCHMARK(BM_SteeringTargetStep);

void BM_PointAtDistanceStep(benchmark::State& state)
{
    const RacePath* path = zkbench::RaceBenchPath();
    if (path == nullptr) {
        state.SkipWithError("no track");
        return;
    }
    // The same positions the steering steps pass.
    int32_t index = 0;
    float fraction = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path->GetPointAtDistance(kStepDistance, index, fraction, 0));
        float t = path->GetSegmentLength(index) * fraction + kStepDistance;
        while (t > path->GetSegmentLength(index)) {
            t -= path->GetSegmentLength(index);
            index = index + 1 < path->GetCount() ? index + 1 : 0;
        }
        fraction = path->GetSegmentLength(index) > 0.0f ? t / path->GetSegmentLength(index) : 0.0f;
    }
}
BENCHMARK(BM_PointAtDistanceStep);

}  // namespace

}  // namespace bench_game_race_paths
