// One car's engine sound per 1024-frame block: three sawtooth layers
// handing over as the RPM sweeps, a gear change every half second, the
// load and the output stage, on the plain and on the spatialised path;
// beside a plain loop that resamples and mixes the same number of sounds
// (the two layers that overlap and the gear-change chirp) into stereo at
// fixed gains. The counter "cars" is how many such cars one core renders in
// real time (one block per 1024 / 44100 s).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/vs/VehicleSounds.h"
#include "aulo/vs/VehicleSoundsInternal.h"

namespace bench_aulo_vehicle_car {

namespace {

constexpr int kBlock = 1024;
constexpr double kBlockSeconds = 1024.0 / 44100.0;

// The package, written once by the project's writer.
std::string CarPackagePath()
{
    static std::string path;
    if (!path.empty()) {
        return path;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_vehicle_car";
    std::filesystem::create_directories(folder);
    std::ofstream scenario(folder / "car.json");
    scenario << R"({"version": "0.0.3", "segments": [
        {"id": 1, "codec": 0, "rate": 22050, "mode": 2, "frames": 22050, "saw": 55},
        {"id": 2, "codec": 0, "rate": 22050, "mode": 2, "frames": 22050, "harmonics": [110, 220, 330]},
        {"id": 3, "codec": 0, "rate": 22050, "mode": 1, "frames": 4410, "chirp": [400, 900]}],
      "configs": [{"id": 0, "name": "Car", "minRpm": 800, "maxRpm": 7000, "idleGear": 0, "firstGear": 1,
        "loadDecay": 0.9, "loadResponse": 2.0,
        "events": [{"type": 0, "id": 20, "name": "clutch", "gain": 1.0, "params": [[1, 2], [2, 1]]}],
        "eventSounds": [{"name": "a", "event": 20, "segment": 3}, {"name": "b", "event": 20, "segment": 3}],
        "layers": [
          {"id": 10, "name": "low", "gain": 0.5, "envelopes": [
            {"name": "load", "input": 1, "output": 0, "points": [[0, 0, 0.6], [1, 1, 1.0]]}]},
          {"id": 11, "name": "mid", "gain": 0.5, "envelopes": []},
          {"id": 12, "name": "high", "gain": 0.5, "envelopes": []}],
        "layerSounds": [
          {"name": "l", "layer": 10, "segment": 1, "refRpm": 1000, "minRpm": 800, "maxRpm": 3000,
           "fadeInEnd": 800, "fadeOutStart": 2500, "pitchFollows": 1},
          {"name": "m", "layer": 11, "segment": 2, "refRpm": 2000, "minRpm": 2500, "maxRpm": 5500,
           "fadeInEnd": 3000, "fadeOutStart": 5000, "pitchFollows": 1},
          {"name": "h", "layer": 12, "segment": 1, "refRpm": 4000, "minRpm": 5000, "maxRpm": 7000,
           "fadeInEnd": 5500, "fadeOutStart": 7000, "pitchFollows": 1}],
        "extra": []}]})";
    scenario.close();
    const std::string command =
        "cd '" + folder.string() + "' && python3 '" AULO_TOOLS_DIR "/alvs_writer.py' car.json car.alvs";
    if (std::system(command.c_str()) != 0) {
        return "";
    }
    path = (folder / "car.alvs").string();
    return path;
}

void BM_CarBlock(benchmark::State& state)
{
    const bool spatialised = state.range(0) != 0;
    const std::string path = CarPackagePath();
    if (path.empty()) {
        state.SkipWithError("no package");
        return;
    }
    aulo::DriverCallbackInterface::SetMixRate(44100);
    aulo::DriverCallbackInterface::SetBlockDuration(float(kBlockSeconds));
    aulo::vs::VehicleSounds::SetGlobalFlag(spatialised ? 1 : 0);
    {
        aulo::vs::VehicleSounds car;
        // The benchmark refills before each block itself.
        aulo::vs::VSLoadOptions options;
        options.updateSleepMs = 1000;
        if (!car.Init(path.c_str(), "Car", nullptr, nullptr, nullptr, &options)) {
            state.SkipWithError("no car");
            return;
        }
        car.Start(false);
        std::vector<int32_t> out(size_t(kBlock) * 2);
        aulo::vs::EngineInputs inputs;
        inputs.vehiclePosition[0] = 10.0f;
        inputs.vehiclePosition[2] = -5.0f;
        int64_t block = 0;
        for (auto _ : state) {
            // A sweep from 1000 to 7000 RPM over 4 s, a shift every 0.5 s.
            const double t = double(block % 172) * kBlockSeconds;
            inputs.rpm = int32_t(1000 + 6000 * t / 4.0);
            inputs.gear = 1 + int32_t(block / 21) % 5;
            car.SetEngineInputs(inputs);
            for (int i = 0; i < 3; ++i) {
                car.GetInternal()->Refill();
            }
            car.GetData(out.data(), kBlock, 44100);
            benchmark::DoNotOptimize(out.data());
            ++block;
        }
        car.Stop();
    }
    aulo::vs::VehicleSounds::SetGlobalFlag(0);
    aulo::vs::VehicleSounds::ReleaseSharedResources();
    state.counters["cars"] = benchmark::Counter(kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CarBlock)->Arg(0)->Arg(1);

// The peer: three looping sounds resampled by linear interpolation into a
// mono mix at fixed gains, then panned into stereo.
void BM_PlainThreeSoundBlock(benchmark::State& state)
{
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = int16_t(12000.0 * std::sin(double(i) * 0.05));
    }
    const int64_t steps[3] = {16384, 24000, 9000};
    int64_t positions[3] = {0, 0, 0};
    std::vector<int32_t> mono(kBlock);
    std::vector<int32_t> out(size_t(kBlock) * 2);
    const int64_t limit = int64_t(samples.size() - 1) << 14;
    for (auto _ : state) {
        std::fill(mono.begin(), mono.end(), 0);
        for (int s = 0; s < 3; ++s) {
            int64_t p = positions[s];
            for (int i = 0; i < kBlock; ++i) {
                const int64_t m = p >> 14;
                const int32_t f = int32_t(p & 16383);
                const int32_t v = samples[size_t(m)] + ((f * (samples[size_t(m + 1)] - samples[size_t(m)])) >> 14);
                mono[size_t(i)] += int32_t((int64_t(v) * 8192) >> 14);
                p += steps[s];
                if (p >= limit) {
                    p -= limit;
                }
            }
            positions[s] = p;
        }
        for (int i = 0; i < kBlock; ++i) {
            out[size_t(i) * 2] += int32_t(int64_t(mono[size_t(i)]) * 11585 >> 14);
            out[size_t(i) * 2 + 1] += int32_t(int64_t(mono[size_t(i)]) * 11585 >> 14);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cars"] = benchmark::Counter(kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainThreeSoundBlock);

}  // namespace

}  // namespace bench_aulo_vehicle_car
