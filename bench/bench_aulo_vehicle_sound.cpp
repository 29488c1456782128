// One streaming vehicle sound rendered per 1024-frame block: the decode ring
// refilled from a raw 22050 Hz segment of a package, resampled at pitch 1.3
// into 44100 Hz with the gain switching between 1.0 and 0.5 every block (so
// every block runs a ramp), beside a plain linear-interpolation loop over
// the same samples at the same step and a constant gain.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "aulo/vs/VSBufferPool.h"
#include "aulo/vs/VSSound.h"
#include "aulo/vs/VSStream.h"

namespace bench_aulo_vehicle_sound {

namespace {

constexpr int kBlock = 1024;
constexpr int kFrames = 1 << 16;
constexpr int32_t kPitch = 21299;  // 1.3 in Q14

std::vector<int16_t> Samples()
{
    std::vector<int16_t> samples(kFrames);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    }
    return samples;
}

// A package of one raw segment: the header (metadata size 24) and the audio.
std::string WritePackage(const std::vector<int16_t>& samples)
{
    const std::string path = (std::filesystem::temp_directory_path() / "bench_vehicle_sound.alvs").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    const uint32_t header[] = {16, 0, 0, 24, 0};
    std::fwrite("Alvs", 1, 4, f);
    std::fwrite(&header[0], 4, 1, f);
    std::fwrite("0.0.3\0\0\0", 1, 8, f);
    std::fwrite(&header[3], 4, 2, f);
    std::fwrite(samples.data(), 2, samples.size(), f);
    std::fclose(f);
    return path;
}

void BM_VehicleSoundBlock(benchmark::State& state)
{
    const std::vector<int16_t> samples = Samples();
    const std::string path = WritePackage(samples);
    aulo::vs::VSSound::SetOutputFormat(44100, 380);
    aulo::vs::VSStream stream(path.c_str(), aulo::vs::VSStream::kModeRead);
    aulo::vs::VSSoundRecord record;
    record.loop = true;
    record.kind = 0;
    record.stream = &stream;
    record.segment = {1, 0, 22050, 0, kFrames * 2, kFrames, 0};
    {
        aulo::vs::VSSound sound(record);
        sound.Init();
        std::vector<int32_t> out(kBlock);
        aulo::vs::VSSound::MixRecord mix;
        mix.state = 1;
        mix.out = out.data();
        mix.frames = kBlock;
        mix.pitch = kPitch;
        mix.restart = true;
        int block = 0;
        for (auto _ : state) {
            for (int i = 0; i < 3; ++i) {
                sound.Refill();
            }
            mix.gain = (++block & 1) ? 1.0f : 0.5f;
            sound.Mix(mix);
            benchmark::DoNotOptimize(out.data());
        }
    }
    aulo::vs::VSSound::ReleaseWorkBuffer();
    aulo::vs::VSBufferPool::DestroyInstance();
    std::filesystem::remove(path);
}
BENCHMARK(BM_VehicleSoundBlock);

// The peer: linear interpolation at the same step, constant gain.
void BM_PlainInterpolationBlock(benchmark::State& state)
{
    const std::vector<int16_t> samples = Samples();
    std::vector<int32_t> out(kBlock);
    const int64_t step = int64_t(22050) * 16384 / 44100 * kPitch >> 14;
    int64_t position = 0;
    const int32_t gain = 16384;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            const int64_t m = (position >> 14) % (kFrames - 1);
            const int32_t f = int32_t(position & 16383);
            const int32_t s = samples[size_t(m)] + ((f * (samples[size_t(m + 1)] - samples[size_t(m)])) >> 14);
            out[size_t(i)] += int32_t((int64_t(s) * gain) >> 14);
            position += step;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainInterpolationBlock);

}  // namespace

}  // namespace bench_aulo_vehicle_sound
