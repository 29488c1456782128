// The software mixer: one 1024-frame block of N driver sources through the
// minibus mixer and the saturation to 16 bits, on the stereo direct path and
// on the mono resampled path (22050 Hz sources, step 0.5), beside a plain
// loop that adds N 16-bit stereo buffers into 32-bit sums and saturates.
// Mono 44100 Hz sources placed in 3D run on the plain panned path and on the
// spatialised path (ear delay line and four fixed-point biquads per voice).
// "rt_voices" is the number of voices one core mixes in real time (N voices
// for 1024 frames per 23.2 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/DriverSourceInterface.h"
#include "aulo/engine/DriverSourceParam.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/engine/TrackParams.h"

namespace bench_aulo_mixer {

namespace {

constexpr int kBlock = 1024;
constexpr int kRate = 44100;
constexpr int kSourceFrames = kBlock * 64;

class BenchDriver : public aulo::DriverCallbackInterface {
public:
    void Init(const void* param) override
    {
        DriverCallbackInterface::Init(param);
        SetMixRate(kRate);
        SetBlockDuration(static_cast<float>(kBlock) / kRate);
        mInitialized = true;
    }
    void Shutdown() override { mInitialized = false; }
    void Block(int16_t* out) { _FillBuffer(out, kBlock); }
};

void SetRealTimeVoices(benchmark::State& state, int voices)
{
    state.counters["rt_voices"] =
        benchmark::Counter(voices * static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

enum class Placement { kNone, kPanned, kSpatialised };

void MixSources(benchmark::State& state, int channels, int rate, Placement placement = Placement::kNone)
{
    const int voices = static_cast<int>(state.range(0));
    BenchDriver driver;
    driver.Init(nullptr);
    const int32_t spatialSwitch = placement == Placement::kSpatialised ? 1 : 0;
    driver.SetDriverParameter(3, &spatialSwitch);
    std::vector<int16_t> data(static_cast<size_t>(kSourceFrames) * channels);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    }
    const int bytes = static_cast<int>(data.size() * 2);
    std::vector<aulo::DriverSourceInterface*> sources;
    aulo::TrackParams format;
    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = 16;
    aulo::DriverSourceParam param;
    param.bufferCount = 3;
    for (int i = 0; i < voices; ++i) {
        aulo::DriverSourceInterface* source = driver.CreateDriverSource();
        source->Init(format, param);
        source->SetGain(0.25f);
        source->SetBus(0, "MASTER");
        if (placement != Placement::kNone) {
            // Ahead and to the right, a different angle per voice.
            const float position[3] = {3.0f + static_cast<float>(i % 5), 0.5f, -4.0f};
            source->Set3DParameter(7, position);
        }
        source->Play();
        sources.push_back(source);
    }
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        for (aulo::DriverSourceInterface* source : sources) {
            if (source->IsWriteBufferFree()) {
                source->QueueBuffer(data.data(), bytes);
            }
        }
        driver.Block(out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTimeVoices(state, voices);
    for (aulo::DriverSourceInterface* source : sources) {
        driver.DestroyDriverSource(source);
    }
    aulo::MiniBusManager::DestroyInstance();
}

void BM_FillBufferStereoDirect(benchmark::State& state)
{
    MixSources(state, 2, kRate);
}
BENCHMARK(BM_FillBufferStereoDirect)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

void BM_FillBufferMonoResampled(benchmark::State& state)
{
    MixSources(state, 1, kRate / 2);
}
BENCHMARK(BM_FillBufferMonoResampled)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

void BM_FillBufferMonoPanned(benchmark::State& state)
{
    MixSources(state, 1, kRate, Placement::kPanned);
}
BENCHMARK(BM_FillBufferMonoPanned)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

void BM_FillBufferMonoSpatialised(benchmark::State& state)
{
    MixSources(state, 1, kRate, Placement::kSpatialised);
}
BENCHMARK(BM_FillBufferMonoSpatialised)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

// The peer: N stereo 16-bit buffers added into 32-bit sums, then saturated.
void BM_PlainAddAndSaturate(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<std::vector<int16_t>> inputs(static_cast<size_t>(voices), std::vector<int16_t>(kBlock * 2));
    for (size_t v = 0; v < inputs.size(); ++v) {
        for (size_t i = 0; i < inputs[v].size(); ++i) {
            inputs[v][i] = static_cast<int16_t>(((i + v) * 7919) % 20000 - 10000);
        }
    }
    std::vector<int32_t> sums(kBlock * 2);
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        std::fill(sums.begin(), sums.end(), 0);
        for (const std::vector<int16_t>& input : inputs) {
            for (size_t i = 0; i < sums.size(); ++i) {
                sums[i] += input[i];
            }
        }
        for (size_t i = 0; i < sums.size(); ++i) {
            out[i] = static_cast<int16_t>(sums[i] > 32767 ? 32767 : sums[i] < -32768 ? -32768 : sums[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTimeVoices(state, voices);
}
BENCHMARK(BM_PlainAddAndSaturate)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

}  // namespace

}  // namespace bench_aulo_mixer
