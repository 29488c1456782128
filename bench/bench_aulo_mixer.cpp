// The software mixer: one 1024-frame block of N driver sources through the
// minibus mixer and the saturation to 16 bits, on the stereo direct path and
// on the mono resampled path (22050 Hz sources, step 0.5), beside a plain
// loop that adds N 16-bit stereo buffers into 32-bit sums and saturates.
// Mono 44100 Hz sources placed in 3D run on the plain panned path and on the
// spatialised path (ear delay line and four fixed-point biquads per voice).
// The fair peers do the same work the way a user of the field would: plain
// float loops the compiler vectorises, with a gain for each voice and
// channel (volume and panning), mixed and saturated to 16 bits; for the
// resampled path the same loop with linear interpolation, and SoX's rate
// effect (quick quality, one per voice) feeding the same float mix.
// "rt_voices" is the number of voices one core mixes in real time (N voices
// for 1024 frames per 23.2 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "SoxPeers.h"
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

// The source data of the float peers: the same 16-bit samples as the
// mixer's sources, read block after block and wrapping as they loop.
std::vector<int16_t> SourceData(int channels)
{
    std::vector<int16_t> data(static_cast<size_t>(kSourceFrames) * channels);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    }
    return data;
}

// A voice's left and right gains: the volume 0.25 panned by voice.
void VoiceGains(int voice, float& left, float& right)
{
    const float angle = 0.7853982f * (0.5f + 0.1f * static_cast<float>(voice % 5));
    left = 0.25f * std::cos(angle);
    right = 0.25f * std::sin(angle);
}

void SaturateTo16(const std::vector<float>& mix, std::vector<int16_t>& out)
{
    for (size_t i = 0; i < mix.size(); ++i) {
        out[i] = static_cast<int16_t>(std::lrintf(std::clamp(mix[i], -32768.0f, 32767.0f)));
    }
}

// N stereo 16-bit voices, each scaled by its left and right gains into a
// float mix, then saturated.
void BM_PlainFloatMixStereo(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const std::vector<int16_t> data = SourceData(2);
    std::vector<float> gains(2 * static_cast<size_t>(voices));
    for (int v = 0; v < voices; ++v) {
        VoiceGains(v, gains[2 * size_t(v)], gains[2 * size_t(v) + 1]);
    }
    std::vector<float> mix(kBlock * 2);
    std::vector<int16_t> out(kBlock * 2);
    size_t position = 0;
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        const int16_t* in = data.data() + position;
        for (int v = 0; v < voices; ++v) {
            const float left = gains[2 * size_t(v)];
            const float right = gains[2 * size_t(v) + 1];
            for (size_t i = 0; i < mix.size(); i += 2) {
                mix[i] += left * static_cast<float>(in[i]);
                mix[i + 1] += right * static_cast<float>(in[i + 1]);
            }
        }
        SaturateTo16(mix, out);
        position = (position + kBlock * 2) % data.size();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRealTimeVoices(state, voices);
}
BENCHMARK(BM_PlainFloatMixStereo)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

// N mono 22050 Hz voices linearly interpolated to 44100 Hz (step 0.5) and
// panned into a float mix, then saturated.
void BM_PlainFloatResampleMono(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const std::vector<int16_t> data = SourceData(1);
    std::vector<float> gains(2 * static_cast<size_t>(voices));
    for (int v = 0; v < voices; ++v) {
        VoiceGains(v, gains[2 * size_t(v)], gains[2 * size_t(v) + 1]);
    }
    std::vector<float> mix(kBlock * 2);
    std::vector<int16_t> out(kBlock * 2);
    constexpr double kStep = 0.5;
    double position = 0.0;
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        const size_t base = static_cast<size_t>(position);
        const float start = static_cast<float>(position - static_cast<double>(base));
        const int16_t* in = data.data() + base;
        for (int v = 0; v < voices; ++v) {
            const float left = gains[2 * size_t(v)];
            const float right = gains[2 * size_t(v) + 1];
            for (int i = 0; i < kBlock; ++i) {
                const float at = start + static_cast<float>(i) * static_cast<float>(kStep);
                const int index = static_cast<int>(at);
                const float weight = at - static_cast<float>(index);
                const float s0 = in[index];
                const float sample = s0 + (static_cast<float>(in[index + 1]) - s0) * weight;
                mix[2 * size_t(i)] += left * sample;
                mix[2 * size_t(i) + 1] += right * sample;
            }
        }
        SaturateTo16(mix, out);
        position += kBlock * kStep;
        if (position + kBlock * kStep + 2 >= static_cast<double>(data.size())) {
            position = 0.0;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRealTimeVoices(state, voices);
}
BENCHMARK(BM_PlainFloatResampleMono)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

// N mono 22050 Hz voices through one SoX rate effect each (quick quality) to
// 44100 Hz, panned into a float mix, then saturated.
void BM_SoxRateMono(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<sox_sample_t> data(kSourceFrames);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<sox_sample_t>(((i * 7919) % 20000 - 10000) * 65536);
    }
    std::vector<std::unique_ptr<bench_sox::SoxEffect>> rates;
    std::vector<size_t> positions(static_cast<size_t>(voices), 0);
    std::vector<float> gains(2 * static_cast<size_t>(voices));
    for (int v = 0; v < voices; ++v) {
        rates.push_back(std::make_unique<bench_sox::SoxEffect>("rate", std::vector<std::string>{"-q"}, kRate / 2.0,
                                                               double(kRate), 1));
        VoiceGains(v, gains[2 * size_t(v)], gains[2 * size_t(v) + 1]);
    }
    std::vector<sox_sample_t> resampled(kBlock);
    std::vector<float> mix(kBlock * 2);
    std::vector<int16_t> out(kBlock * 2);
    // One block: each voice's effect is fed until it has given 1024 frames.
    auto block = [&]() -> bool {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (int v = 0; v < voices; ++v) {
            size_t made = 0;
            size_t& position = positions[size_t(v)];
            while (made < resampled.size()) {
                const size_t offer = std::min<size_t>(kBlock / 2, data.size() - position);
                size_t consumed = 0;
                const size_t written = rates[size_t(v)]->Flow(data.data() + position, offer, resampled.data() + made,
                                                              resampled.size() - made, consumed);
                if (consumed == 0 && written == 0) {
                    return false;
                }
                position = (position + consumed) % data.size();
                made += written;
            }
            const float left = gains[2 * size_t(v)] / 65536.0f;
            const float right = gains[2 * size_t(v) + 1] / 65536.0f;
            for (int i = 0; i < kBlock; ++i) {
                const float sample = static_cast<float>(resampled[size_t(i)]);
                mix[2 * size_t(i)] += left * sample;
                mix[2 * size_t(i) + 1] += right * sample;
            }
        }
        SaturateTo16(mix, out);
        return true;
    };
    // Past the filter's start-up delay.
    for (int i = 0; i < 4; ++i) {
        block();
    }
    for (auto _ : state) {
        if (!block()) {
            state.SkipWithError("SoX's rate stalled");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRealTimeVoices(state, voices);
}
BENCHMARK(BM_SoxRateMono)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

}  // namespace

}  // namespace bench_aulo_mixer
