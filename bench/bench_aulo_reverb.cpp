// The audio engine's reverb and ear stages. The reverb's Process on a
// 1024-frame stereo block beside SoX's reverb effect on the same block at the
// nearest settings (the default preset: a 1.5 s decay at reverberance 50, HF
// damping 50, a 7 ms pre-delay, the dry signal passed and the wet part at
// SoX's least, -10 dB, where ours is 0.2 = -14 dB: the gain costs the same),
// and beside a plain copy of the block (the memory floor); the four
// fixed-point ear stages of a spatialised mono voice (delay line, two cue
// and two band-pass biquads) beside a plain panned mixing loop. The
// "x_realtime" counter is seconds of 44100 Hz audio made per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "SoxPeers.h"
#include "aulo/engine/BiquadFilter.h"
#include "aulo/engine/ReverbHQ.h"
#include "aulo/engine/Spatial3D.h"

namespace bench_aulo_reverb {

namespace {

constexpr int kFrames = 1024;
constexpr double kRate = 44100.0;

std::vector<int32_t> Noise(size_t count, int32_t amplitude)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> draw(-amplitude, amplitude);
    std::vector<int32_t> samples(count);
    for (int32_t& s : samples) {
        s = draw(random);
    }
    return samples;
}

// Accumulates without the overflow a long run would reach.
void Accumulate(int32_t& sum, int32_t value)
{
    sum = int32_t(uint32_t(sum) + uint32_t(value));
}

void SetRealTime(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

void BM_ReverbProcess(benchmark::State& state)
{
    aulo::ReverbHQ reverb;
    reverb.Init(float(kRate), 2, 0);
    const std::vector<int32_t> input = Noise(2 * kFrames, 1 << 20);
    std::vector<int32_t> output(2 * kFrames);
    for (auto _ : state) {
        reverb.Process(input.data(), output.data(), kFrames);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    SetRealTime(state);
}
BENCHMARK(BM_ReverbProcess);

void BM_PlainCopyOfTheBlock(benchmark::State& state)
{
    const std::vector<int32_t> input = Noise(2 * kFrames, 1 << 20);
    std::vector<int32_t> output(2 * kFrames);
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), sizeof(int32_t) * input.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    SetRealTime(state);
}
BENCHMARK(BM_PlainCopyOfTheBlock);

void BM_SoxReverbProcess(benchmark::State& state)
{
    // reverberance, HF damping, room scale, stereo depth, pre-delay (ms),
    // wet gain (dB); the dry signal passes as in ours.
    bench_sox::SoxEffect reverb("reverb", {"50", "50", "100", "100", "7", "-10"}, kRate, kRate, 2);
    const std::vector<int32_t> input = Noise(2 * kFrames, 1 << 20);
    std::vector<int32_t> output(2 * kFrames);
    for (auto _ : state) {
        size_t done = 0;
        while (done < input.size()) {
            size_t consumed = 0;
            const size_t written = reverb.Flow(input.data() + done, input.size() - done, output.data() + done,
                                               output.size() - done, consumed);
            if (consumed == 0 && written == 0) {
                state.SkipWithError("SoX's reverb stalled");
                break;
            }
            done += consumed;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    SetRealTime(state);
}
BENCHMARK(BM_SoxReverbProcess);

// One spatialised mono voice: a source behind on the left, its ear stages
// designed once per block as the mixer does, then per frame the delay line
// and four biquads into a stereo accumulator.
void BM_SpatialisedVoice(benchmark::State& state)
{
    const std::vector<int32_t> input = Noise(kFrames, 20000);
    std::vector<int32_t> mix(2 * kFrames);
    aulo::BiquadFilter stages[4];
    const aulo::spatial::EarParameters parameters;
    const aulo::spatial::Vec3 direction{-0.8f, 0.0f, -0.6f};
    int16_t line[128] = {};
    int write = 0;
    for (auto _ : state) {
        aulo::spatial::DesignEarStages(direction, 12000, float(kRate), parameters, stages);
        const aulo::spatial::InterauralDelay delay = aulo::spatial::EarDelay(direction, float(kRate), parameters);
        int read = (write - delay.samples) & 127;
        aulo::BiquadFilter::Fixed f[4] = {stages[0].Begin(aulo::BiquadFilter::Stage::kCue),
                                          stages[1].Begin(aulo::BiquadFilter::Stage::kCue),
                                          stages[2].Begin(aulo::BiquadFilter::Stage::kBandPass),
                                          stages[3].Begin(aulo::BiquadFilter::Stage::kBandPass)};
        for (int i = 0; i < kFrames; ++i) {
            const int32_t s = input[size_t(i)];
            line[write] = int16_t(s);
            write = (write + 1) & 127;
            const int32_t delayed = line[read];
            read = (read + 1) & 127;
            const int32_t left = f[2].Step(f[0].Step(delay.leftDelayed ? delayed : s));
            const int32_t right = f[3].Step(f[1].Step(delay.leftDelayed ? s : delayed));
            Accumulate(mix[2 * size_t(i)], (left * 3000) >> 12);
            Accumulate(mix[2 * size_t(i) + 1], (right * 3000) >> 12);
        }
        for (int k = 0; k < 4; ++k) {
            stages[k].End(f[k], k < 2 ? aulo::BiquadFilter::Stage::kCue : aulo::BiquadFilter::Stage::kBandPass);
        }
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    SetRealTime(state);
}
BENCHMARK(BM_SpatialisedVoice);

// The plain panned path: two constant-power gains into the same accumulator.
void BM_PlainPannedVoice(benchmark::State& state)
{
    const std::vector<int32_t> input = Noise(kFrames, 20000);
    std::vector<int32_t> mix(2 * kFrames);
    const int32_t left = 9000;
    const int32_t right = 13000;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            Accumulate(mix[2 * size_t(i)], (input[size_t(i)] * left) >> 14);
            Accumulate(mix[2 * size_t(i) + 1], (input[size_t(i)] * right) >> 14);
        }
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    SetRealTime(state);
}
BENCHMARK(BM_PlainPannedVoice);

}  // namespace

}  // namespace bench_aulo_reverb
