// Loading a 20 MB binary Collada resource (one read into its block and every
// relocation entry checked) beside copying the same bytes out of memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bdae/Writer.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/io/CMemoryReadFile.h"

namespace {

// 20 MB of 16-byte records, each with one stored reference to the next.
const std::vector<uint8_t>& bigResource()
{
    static const std::vector<uint8_t> bytes = [] {
        bdae::Writer writer;
        constexpr uint32_t kRecords = 20u * 1024 * 1024 / 20;
        const uint32_t first = writer.allocate(kRecords * 16);
        for (uint32_t i = 0; i + 1 < kRecords; ++i) {
            writer.putReference(first + i * 16, first + (i + 1) * 16);
        }
        return writer.finish();
    }();
    return bytes;
}

void BM_LoadAndCheckResource(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bigResource();
    for (auto _ : state) {
        auto file = tessel::io::createMemoryReadFile(bytes.data(), static_cast<tessel::s32>(bytes.size()), "b", false);
        tessel::collada::SResFileImage image;
        benchmark::DoNotOptimize(image.load(file.get(), nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadAndCheckResource)->Unit(benchmark::kMillisecond);

// Peer: reading the same bytes into a fresh block.
void BM_ReadSameBytes(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bigResource();
    for (auto _ : state) {
        auto file = tessel::io::createMemoryReadFile(bytes.data(), static_cast<tessel::s32>(bytes.size()), "b", false);
        std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
        benchmark::DoNotOptimize(file->read(block.get(), static_cast<tessel::u32>(bytes.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
