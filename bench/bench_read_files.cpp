// Engine read files: reading a 1 MiB block in 64-byte pieces through a memory
// file and through a window onto it, beside a plain cursor over the same
// memory. The peer does the work any read of a piece must do (the piece size
// arrives at run time, what is left bounds it, the position moves), so the
// ratios show the cost of the interface and the window's bookkeeping, not of
// a copy whose size the compiler knows.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tessel/io/CLimitReadFile.h"
#include "tessel/io/CMemoryReadFile.h"

namespace bench_read_files {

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
    u32 pieceSize = kPiece;
    benchmark::DoNotOptimize(pieceSize);
    for (auto _ : state) {
        u32 position = 0;
        for (;;) {
            const u32 left = kBlockSize - position;
            const u32 count = pieceSize < left ? pieceSize : left;
            if (count == 0) {
                break;
            }
            std::memcpy(piece, source + position, count);
            position += count;
            benchmark::DoNotOptimize(piece);
            if (count != pieceSize) {
                break;
            }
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

}  // namespace bench_read_files
