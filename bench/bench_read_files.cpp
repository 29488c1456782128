// Engine read files: reading a 1 MiB block in 64-byte pieces through a memory
// file and through a window onto it, beside plain memcpy of the same pieces.
// The ratios show the cost of the virtual read and the window's bookkeeping.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tessel/io/CLimitReadFile.h"
#include "tessel/io/CMemoryReadFile.h"

namespace {

using tessel::s32;
using tessel::u32;

constexpr u32 kBlockSize = 1u << 20;
constexpr u32 kPiece = 64;

const std::vector<unsigned char>& block()
{
    static const std::vector<unsigned char> data(kBlockSize, 0x5A);
    return data;
}

void BM_MemcpyPieces(benchmark::State& state)
{
    const unsigned char* source = block().data();
    unsigned char piece[kPiece];
    for (auto _ : state) {
        for (u32 offset = 0; offset < kBlockSize; offset += kPiece) {
            std::memcpy(piece, source + offset, kPiece);
            benchmark::DoNotOptimize(piece);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSize);
}
BENCHMARK(BM_MemcpyPieces);

void BM_MemoryReadFilePieces(benchmark::State& state)
{
    auto file = tessel::io::createMemoryReadFile(block().data(), static_cast<s32>(kBlockSize), "block", false);
    unsigned char piece[kPiece];
    for (auto _ : state) {
        file->seek(0);
        while (file->read(piece, kPiece) == static_cast<s32>(kPiece)) {
            benchmark::DoNotOptimize(piece);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSize);
}
BENCHMARK(BM_MemoryReadFilePieces);

void BM_LimitReadFilePieces(benchmark::State& state)
{
    auto file = tessel::io::createMemoryReadFile(block().data(), static_cast<s32>(kBlockSize), "block", false);
    auto window = tessel::io::createLimitReadFile("window", file, static_cast<s32>(kBlockSize));
    unsigned char piece[kPiece];
    for (auto _ : state) {
        window->seek(0);
        while (window->read(piece, kPiece) == static_cast<s32>(kPiece)) {
            benchmark::DoNotOptimize(piece);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSize);
}
BENCHMARK(BM_LimitReadFilePieces);

}  // namespace

BENCHMARK_MAIN();
