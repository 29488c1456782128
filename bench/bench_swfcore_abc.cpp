// The bytecode readers beside plain code: the SWF input stream's
// variable-length integers (through the player's file object, one byte read
// at a time) against a loop decoding the same bytes straight from an array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"

namespace {

constexpr int kValues = 1000000;

// A million values of every encoded length, as counts and indices mix them.
const std::vector<uint8_t>& encoded()
{
    static const std::vector<uint8_t> sBytes = [] {
        std::vector<uint8_t> out;
        std::mt19937 random(72);
        for (int i = 0; i < kValues; ++i) {
            uint32_t v = random() >> (random() % 32);
            do {
                const uint8_t low = v & 0x7F;
                v >>= 7;
                out.push_back(v != 0 ? (low | 0x80) : low);
            } while (v != 0);
        }
        return out;
    }();
    return sBytes;
}

void BM_StreamReadVarU32(benchmark::State& state)
{
    std::vector<uint8_t> bytes = encoded();
    for (auto _ : state) {
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        swfcore::Stream stream(&file, 0);
        uint32_t sum = 0;
        for (int i = 0; i < kValues; ++i) {
            sum += stream.readVarU32();
        }
        benchmark::DoNotOptimize(sum);
        file.close();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_StreamReadVarU32);

void BM_PlainVarU32(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = encoded();
    for (auto _ : state) {
        const uint8_t* p = bytes.data();
        uint32_t sum = 0;
        for (int i = 0; i < kValues; ++i) {
            uint32_t value = 0;
            for (int shift = 0; shift < 35; shift += 7) {
                const uint32_t b = *p++;
                value |= (b & 0x7F) << shift;
                if ((b & 0x80) == 0) {
                    break;
                }
            }
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainVarU32);

}  // namespace

BENCHMARK_MAIN();
