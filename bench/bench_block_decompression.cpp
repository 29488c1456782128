// Block decompression: ETC1 decoding of a 2048 x 2048 image into R8G8B8
// beside a straightforward reference decoder written here from the format's
// definition (each half block's four colours, then an index per pixel), and
// beside copying the same output bytes, the memory floor; all reported in
// pixels per second. PVRTC decoding of a 1024 x 1024 image of 4 bits a
// pixel into R8G8B8A8 beside a reference decoder written the same way. Each
// reference decoder's output is checked against ours before it is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tessel/video/PixelConversion.h"

namespace bench_block_decompression {

namespace {

constexpr tessel::u32 SIDE = 2048;

// Blocks of every mode and table: a fixed pseudo-random pattern.
std::vector<tessel::u8> etc1Blocks()
{
    std::vector<tessel::u8> blocks(static_cast<size_t>(SIDE / 4) * (SIDE / 4) * 8);
    tessel::u32 state = 0x12345678u;
    for (tessel::u8& byte : blocks) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<tessel::u8>(state >> 24);
    }
    return blocks;
}

// The reference: a block is a big-endian 64-bit word. Its high half holds
// the two base colours (4:4 bits each per channel, or 5 bits and a signed
// 3-bit difference when the diff bit 33 is set), the two 3-bit table
// codewords (bits 39-37 and 36-34) and the flip bit 32 (halves side by side
// when clear, one above the other when set); its low half holds each
// pixel's 2-bit index, most significant bits in 31-16, least in 15-0, the
// pixel at column x and row y at bit x * 4 + y. Index 0 to 3 add +small,
// +large, -small, -large of the codeword's row to every channel.
constexpr int kReferenceTables[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

tessel::u8 saturate(int value)
{
    return static_cast<tessel::u8>(std::clamp(value, 0, 255));
}

void referenceDecodeETC1(const tessel::u8* blocks, tessel::u32 width, tessel::u32 height, tessel::u8* out)
{
    const tessel::u32 blocksWide = width / 4;
    for (tessel::u32 by = 0; by < height / 4; ++by) {
        for (tessel::u32 bx = 0; bx < blocksWide; ++bx) {
            const tessel::u8* b = blocks + (static_cast<size_t>(by) * blocksWide + bx) * 8;
            const tessel::u32 high = static_cast<tessel::u32>(b[0]) << 24 | static_cast<tessel::u32>(b[1]) << 16 |
                                     static_cast<tessel::u32>(b[2]) << 8 | b[3];
            const tessel::u32 low = static_cast<tessel::u32>(b[4]) << 24 | static_cast<tessel::u32>(b[5]) << 16 |
                                    static_cast<tessel::u32>(b[6]) << 8 | b[7];
            int base[2][3];
            for (int c = 0; c < 3; ++c) {
                const int shift = 24 - 8 * c;
                if ((high & 2u) != 0) {
                    const int first = static_cast<int>(high >> (shift + 3)) & 31;
                    const int delta = (static_cast<int>(high >> shift) & 7) - ((high >> shift & 4u) != 0 ? 8 : 0);
                    const int second = (first + delta) & 31;
                    base[0][c] = first << 3 | first >> 2;
                    base[1][c] = second << 3 | second >> 2;
                } else {
                    base[0][c] = (static_cast<int>(high >> (shift + 4)) & 15) * 17;
                    base[1][c] = (static_cast<int>(high >> shift) & 15) * 17;
                }
            }
            // The four colours of each half.
            tessel::u8 palette[2][4][3];
            for (int half = 0; half < 2; ++half) {
                const int* table = kReferenceTables[(high >> (half == 0 ? 5 : 2)) & 7u];
                const int modifiers[4] = {table[0], table[1], -table[0], -table[1]};
                for (int i = 0; i < 4; ++i) {
                    for (int c = 0; c < 3; ++c) {
                        palette[half][i][c] = saturate(base[half][c] + modifiers[i]);
                    }
                }
            }
            const bool flipped = (high & 1u) != 0;
            for (tessel::u32 y = 0; y < 4; ++y) {
                tessel::u8* row = out + ((static_cast<size_t>(by) * 4 + y) * width + bx * 4) * 3;
                for (tessel::u32 x = 0; x < 4; ++x) {
                    const tessel::u32 bit = x * 4 + y;
                    const tessel::u32 index = (low >> (bit + 16) & 1u) << 1 | (low >> bit & 1u);
                    const int half = flipped ? (y >= 2) : (x >= 2);
                    std::memcpy(row + x * 3, palette[half][index], 3);
                }
            }
        }
    }
}

void BM_ETC1Decode2048(benchmark::State& state)
{
    const std::vector<tessel::u8> blocks = etc1Blocks();
    std::vector<tessel::u8> out(static_cast<size_t>(SIDE) * SIDE * 3);
    for (auto _ : state) {
        tessel::video::decodeETC1(blocks.data(), SIDE / 4 * 8, out.data(), SIDE * 3, SIDE, SIDE, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE);
}
BENCHMARK(BM_ETC1Decode2048)->Unit(benchmark::kMillisecond);

void BM_ReferenceETC1Decode2048(benchmark::State& state)
{
    const std::vector<tessel::u8> blocks = etc1Blocks();
    std::vector<tessel::u8> out(static_cast<size_t>(SIDE) * SIDE * 3);
    std::vector<tessel::u8> ours(out.size());
    tessel::video::decodeETC1(blocks.data(), SIDE / 4 * 8, ours.data(), SIDE * 3, SIDE, SIDE, false);
    referenceDecodeETC1(blocks.data(), SIDE, SIDE, out.data());
    if (out != ours) {
        state.SkipWithError("the reference decoder disagrees with ours");
        return;
    }
    for (auto _ : state) {
        referenceDecodeETC1(blocks.data(), SIDE, SIDE, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE);
}
BENCHMARK(BM_ReferenceETC1Decode2048)->Unit(benchmark::kMillisecond);

void BM_CopyETC1Output2048(benchmark::State& state)
{
    const std::vector<tessel::u8> decoded(static_cast<size_t>(SIDE) * SIDE * 3, 0x5A);
    std::vector<tessel::u8> out(decoded.size());
    for (auto _ : state) {
        std::memcpy(out.data(), decoded.data(), decoded.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE);
}
BENCHMARK(BM_CopyETC1Output2048)->Unit(benchmark::kMillisecond);

// PVRTC, 4 bits a pixel: 64-bit blocks of 4 x 4 pixels in Morton order (y
// in the even bits). The first little-endian word holds each pixel's 2-bit
// modulation (pixel x, y at bit 2 * (y * 4 + x)); the second the mode bit 0
// and two colours: A in bits 1-15 (opaque when bit 15 is set: 5:5:4 bits,
// else alpha 3 and 4:4:3 bits) and B in bits 16-31 (5:5:5, else alpha 3 and
// 4:4:4). Channels widen to 8 bits by repeating their bits. A and B are
// spread bilinearly between block centres (wrapping at the edges) and blend
// by the modulation: 0, 3, 5 or 8 eighths of B, or in punch-through mode 0,
// 4, 4 (alpha 0) or 8.
constexpr tessel::u32 PVRTC_SIDE = 1024;

std::vector<tessel::u8> pvrtcBlocks()
{
    std::vector<tessel::u8> blocks(static_cast<size_t>(PVRTC_SIDE / 4) * (PVRTC_SIDE / 4) * 8);
    tessel::u32 state = 0x9E3779B9u;
    for (tessel::u8& byte : blocks) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<tessel::u8>(state >> 24);
    }
    return blocks;
}

int repeatBits(int value, int bits)
{
    int result = 0;
    for (int filled = 0; filled < 8; filled += bits) {
        result = result << bits | value;
    }
    return (result >> (((8 + bits - 1) / bits) * bits - 8)) & 255;
}

void referenceDecodePVRTC4(const tessel::u8* data, tessel::u32 side, tessel::u8* out)
{
    const tessel::u32 blocks = side / 4;
    const auto word = [data](size_t at) {
        return static_cast<tessel::u32>(data[at]) | static_cast<tessel::u32>(data[at + 1]) << 8 |
               static_cast<tessel::u32>(data[at + 2]) << 16 | static_cast<tessel::u32>(data[at + 3]) << 24;
    };
    const auto morton = [](tessel::u32 x, tessel::u32 y) {
        tessel::u32 index = 0;
        for (tessel::u32 bit = 0; (1u << bit) <= std::max(x, y) && bit < 16; ++bit) {
            index |= ((y >> bit) & 1u) << (2 * bit) | ((x >> bit) & 1u) << (2 * bit + 1);
        }
        return index;
    };
    // Each block's colours A and B (RGBA), its modulation word and mode, in
    // row order.
    std::vector<std::array<int, 8>> colours(static_cast<size_t>(blocks) * blocks);
    std::vector<tessel::u32> modulation(colours.size());
    std::vector<bool> punchThrough(colours.size());
    for (tessel::u32 by = 0; by < blocks; ++by) {
        for (tessel::u32 bx = 0; bx < blocks; ++bx) {
            const size_t at = static_cast<size_t>(morton(bx, by)) * 8;
            const tessel::u32 colour = word(at + 4);
            const size_t i = static_cast<size_t>(by) * blocks + bx;
            modulation[i] = word(at);
            punchThrough[i] = (colour & 1u) != 0;
            const int a = static_cast<int>(colour & 0xFFFFu);
            const int b = static_cast<int>(colour >> 16);
            std::array<int, 8>& c = colours[i];
            if ((a & 0x8000) != 0) {
                c[0] = repeatBits(a >> 10 & 31, 5), c[1] = repeatBits(a >> 5 & 31, 5),
                c[2] = repeatBits(a >> 1 & 15, 4);
                c[3] = 255;
            } else {
                c[0] = repeatBits(a >> 8 & 15, 4), c[1] = repeatBits(a >> 4 & 15, 4), c[2] = repeatBits(a >> 1 & 7, 3);
                c[3] = repeatBits(a >> 12 & 7, 3);
            }
            if ((b & 0x8000) != 0) {
                c[4] = repeatBits(b >> 10 & 31, 5), c[5] = repeatBits(b >> 5 & 31, 5), c[6] = repeatBits(b & 31, 5);
                c[7] = 255;
            } else {
                c[4] = repeatBits(b >> 8 & 15, 4), c[5] = repeatBits(b >> 4 & 15, 4), c[6] = repeatBits(b & 15, 4);
                c[7] = repeatBits(b >> 12 & 7, 3);
            }
        }
    }
    constexpr int normal[4] = {0, 3, 5, 8};
    constexpr int punch[4] = {0, 4, 4, 8};
    for (tessel::u32 y = 0; y < side; ++y) {
        // Rows of the block centres above and below, and the weight of the
        // lower one in quarters.
        const int sy = static_cast<int>(y) + 4 * static_cast<int>(blocks) - 2;
        const tessel::u32 top = static_cast<tessel::u32>(sy / 4) % blocks;
        const tessel::u32 bottom = (top + 1) % blocks;
        const int v = sy % 4;
        for (tessel::u32 x = 0; x < side; ++x) {
            const int sx = static_cast<int>(x) + 4 * static_cast<int>(blocks) - 2;
            const tessel::u32 left = static_cast<tessel::u32>(sx / 4) % blocks;
            const tessel::u32 right = (left + 1) % blocks;
            const int u = sx % 4;
            const std::array<int, 8>& c00 = colours[static_cast<size_t>(top) * blocks + left];
            const std::array<int, 8>& c10 = colours[static_cast<size_t>(top) * blocks + right];
            const std::array<int, 8>& c01 = colours[static_cast<size_t>(bottom) * blocks + left];
            const std::array<int, 8>& c11 = colours[static_cast<size_t>(bottom) * blocks + right];
            const size_t own = static_cast<size_t>(y / 4) * blocks + x / 4;
            const tessel::u32 value = modulation[own] >> (2 * ((y % 4) * 4 + x % 4)) & 3u;
            const int m = punchThrough[own] ? punch[value] : normal[value];
            tessel::u8* pixel = out + (static_cast<size_t>(y) * side + x) * 4;
            for (int k = 0; k < 4; ++k) {
                const int a = (c00[k] * (4 - u) + c10[k] * u) * (4 - v) + (c01[k] * (4 - u) + c11[k] * u) * v;
                const int b =
                    (c00[k + 4] * (4 - u) + c10[k + 4] * u) * (4 - v) + (c01[k + 4] * (4 - u) + c11[k + 4] * u) * v;
                pixel[k] = static_cast<tessel::u8>((a * (8 - m) + b * m) / (8 * 16));
            }
            if (punchThrough[own] && value == 2) {
                pixel[3] = 0;
            }
        }
    }
}

void BM_PVRTCDecode1024(benchmark::State& state)
{
    const std::vector<tessel::u8> blocks = pvrtcBlocks();
    std::vector<tessel::u8> out(static_cast<size_t>(PVRTC_SIDE) * PVRTC_SIDE * 4);
    for (auto _ : state) {
        tessel::video::decodePVRTC(blocks.data(), false, PVRTC_SIDE, PVRTC_SIDE, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * PVRTC_SIDE * PVRTC_SIDE);
}
BENCHMARK(BM_PVRTCDecode1024)->Unit(benchmark::kMillisecond);

void BM_ReferencePVRTCDecode1024(benchmark::State& state)
{
    const std::vector<tessel::u8> blocks = pvrtcBlocks();
    std::vector<tessel::u8> out(static_cast<size_t>(PVRTC_SIDE) * PVRTC_SIDE * 4);
    std::vector<tessel::u8> ours(out.size());
    tessel::video::decodePVRTC(blocks.data(), false, PVRTC_SIDE, PVRTC_SIDE, ours.data());
    referenceDecodePVRTC4(blocks.data(), PVRTC_SIDE, out.data());
    if (out != ours) {
        size_t first = 0;
        while (out[first] == ours[first]) {
            ++first;
        }
        state.SkipWithError(("the reference decoder disagrees with ours at byte " + std::to_string(first)).c_str());
        return;
    }
    for (auto _ : state) {
        referenceDecodePVRTC4(blocks.data(), PVRTC_SIDE, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * PVRTC_SIDE * PVRTC_SIDE);
}
BENCHMARK(BM_ReferencePVRTCDecode1024)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_block_decompression
