#include <algorithm>
#include <vector>

#include "tessel/video/PixelConversion.h"

// PVRTC 1 data: 64-bit blocks (4x4 pixels at 4 bits a pixel, 8x4 at 2 bits)
// in Morton order over a grid of at least 2x2 blocks. Each block holds two
// low-precision colours A and B and a modulation value per pixel; the colours
// are spread bilinearly between block centres over the whole image, and each
// pixel blends its two spread colours by its modulation weight (in eighths).
namespace tessel::video {

namespace {

struct SPVRTCColour {
    int c[4];  // red, green, blue, alpha, 8 bits each
};

int widen(int value, int bits)
{
    // Repeats the bits down to 8, so 0 stays 0 and all ones gives 255.
    int result = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits) {
        result |= shift >= 0 ? value << shift : value >> -shift;
    }
    return result & 255;
}

// Colour A (bits 1 to 15 of the colour word) or B (bits 16 to 31).
SPVRTCColour blockColour(u32 word, bool second)
{
    const u32 bits = second ? word >> 16 : word & 0xFFFFu;
    if ((bits & 0x8000u) != 0) {
        const int blueBits = second ? 5 : 4;
        const int blue = second ? static_cast<int>(bits & 31u) : static_cast<int>((bits >> 1) & 15u);
        return {{widen(static_cast<int>((bits >> 10) & 31u), 5), widen(static_cast<int>((bits >> 5) & 31u), 5),
                 widen(blue, blueBits), 255}};
    }
    const int blueBits = second ? 4 : 3;
    const int blue = second ? static_cast<int>(bits & 15u) : static_cast<int>((bits >> 1) & 7u);
    return {{widen(static_cast<int>((bits >> 8) & 15u), 4), widen(static_cast<int>((bits >> 4) & 15u), 4),
             widen(blue, blueBits), widen(static_cast<int>((bits >> 12) & 7u), 3)}};
}

u32 log2Of(u32 value)
{
    u32 result = 0;
    while ((1u << (result + 1)) <= value) {
        ++result;
    }
    return result;
}

// Morton position of block (x, y): the low bits interleaved (y in the even
// positions) up to the smaller side, then the rest of the larger side's.
u32 blockIndex(u32 x, u32 y, u32 blocksX, u32 blocksY)
{
    const u32 shared = log2Of(blocksX < blocksY ? blocksX : blocksY);
    u32 index = 0;
    for (u32 bit = 0; bit < shared; ++bit) {
        index |= ((y >> bit) & 1u) << (2 * bit) | ((x >> bit) & 1u) << (2 * bit + 1);
    }
    const u32 rest = blocksX > blocksY ? x >> shared : y >> shared;
    return index | rest << (2 * shared);
}

constexpr int WEIGHTS[4] = {0, 3, 5, 8};

}  // namespace

void decodePVRTC(const void* source, bool twoBitsPerPixel, u32 width, u32 height, void* destination)
{
    const u32 blockWidth = twoBitsPerPixel ? 8 : 4;
    const u32 blocksX = std::max<u32>(2, 1u << log2Of(std::max<u32>(1, (width + blockWidth - 1) / blockWidth) * 2 - 1));
    const u32 blocksY = std::max<u32>(2, 1u << log2Of(std::max<u32>(1, (height + 3) / 4) * 2 - 1));
    const u32 gridWidth = blocksX * blockWidth;
    const u32 gridHeight = blocksY * 4;
    const u8* data = static_cast<const u8*>(source);
    const auto word = [data](u32 block, u32 half) {
        const u8* p = data + static_cast<size_t>(block) * 8 + half * 4;
        return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
               static_cast<u32>(p[3]) << 24;
    };

    // Modulation weight (eighths) of every grid pixel; -1 where a 2-bit
    // block leaves it to its neighbours (-2: left and right, -3: above and
    // below, -1: all four); punch marks 4-bit pixels made transparent.
    std::vector<int> weight(static_cast<size_t>(gridWidth) * gridHeight);
    std::vector<u8> punch(weight.size());
    for (u32 by = 0; by < blocksY; ++by) {
        for (u32 bx = 0; bx < blocksX; ++bx) {
            const u32 block = blockIndex(bx, by, blocksX, blocksY);
            u32 modulation = word(block, 0);
            const bool mode = (word(block, 1) & 1u) != 0;
            int interpolated = -1;
            if (twoBitsPerPixel && mode) {
                if ((modulation & 1u) != 0) {
                    interpolated = (modulation & (1u << 20)) != 0 ? -3 : -2;
                    modulation = (modulation & (1u << 21)) != 0 ? modulation | 1u << 20 : modulation & ~(1u << 20);
                }
                modulation = (modulation & 2u) != 0 ? modulation | 1u : modulation & ~1u;
            }
            for (u32 y = 0; y < 4; ++y) {
                for (u32 x = 0; x < blockWidth; ++x) {
                    const size_t at = static_cast<size_t>(by * 4 + y) * gridWidth + bx * blockWidth + x;
                    if (!twoBitsPerPixel) {
                        const u32 value = (modulation >> (2 * (y * 4 + x))) & 3u;
                        weight[at] = mode ? (value == 0 ? 0 : value == 3 ? 8 : 4) : WEIGHTS[value];
                        punch[at] = mode && value == 2;
                    } else if (!mode) {
                        weight[at] = ((modulation >> (y * 8 + x)) & 1u) != 0 ? 8 : 0;
                    } else if (((x ^ y) & 1u) == 0) {
                        weight[at] = WEIGHTS[modulation & 3u];
                        modulation >>= 2;
                    } else {
                        weight[at] = interpolated;
                    }
                }
            }
        }
    }
    const auto stored = [&](int x, int y) {
        const u32 wx = static_cast<u32>(x + static_cast<int>(gridWidth)) % gridWidth;
        const u32 wy = static_cast<u32>(y + static_cast<int>(gridHeight)) % gridHeight;
        return weight[static_cast<size_t>(wy) * gridWidth + wx];
    };

    // Both colours of every block, in row order, decoded once rather than
    // for each of the pixels whose spread they reach.
    std::vector<SPVRTCColour> firstColours(static_cast<size_t>(blocksX) * blocksY);
    std::vector<SPVRTCColour> secondColours(firstColours.size());
    for (u32 by = 0; by < blocksY; ++by) {
        for (u32 bx = 0; bx < blocksX; ++bx) {
            const u32 colours = word(blockIndex(bx, by, blocksX, blocksY), 1);
            firstColours[static_cast<size_t>(by) * blocksX + bx] = blockColour(colours, false);
            secondColours[static_cast<size_t>(by) * blocksX + bx] = blockColour(colours, true);
        }
    }

    u8* out = static_cast<u8*>(destination);
    const int half = static_cast<int>(blockWidth / 2);
    const int total = static_cast<int>(blockWidth) * 4;
    // The blend's sums are never negative and 8 * total is a power of two:
    // the division is a shift.
    const int scale = static_cast<int>(log2Of(static_cast<u32>(8 * total)));
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // The four blocks whose centres surround the pixel, and the
            // pixel's distance from the first centre.
            const int sx = static_cast<int>(x) - half;
            const int sy = static_cast<int>(y) - 2;
            const int bx0 = (sx < 0 ? sx - static_cast<int>(blockWidth) + 1 : sx) / static_cast<int>(blockWidth);
            const int by0 = (sy < 0 ? sy - 3 : sy) / 4;
            const int u = sx - bx0 * static_cast<int>(blockWidth);
            const int v = sy - by0 * 4;
            int a[4] = {};
            int b[4] = {};
            for (int corner = 0; corner < 4; ++corner) {
                const int cx = corner & 1;
                const int cy = corner >> 1;
                const u32 blockX = static_cast<u32>(bx0 + cx + static_cast<int>(blocksX)) % blocksX;
                const u32 blockY = static_cast<u32>(by0 + cy + static_cast<int>(blocksY)) % blocksY;
                const size_t at = static_cast<size_t>(blockY) * blocksX + blockX;
                const int w = (cx ? u : static_cast<int>(blockWidth) - u) * (cy ? v : 4 - v);
                const SPVRTCColour& first = firstColours[at];
                const SPVRTCColour& second = secondColours[at];
                for (int c = 0; c < 4; ++c) {
                    a[c] += first.c[c] * w;
                    b[c] += second.c[c] * w;
                }
            }
            int m = stored(static_cast<int>(x), static_cast<int>(y));
            if (m < 0) {
                const int left = stored(static_cast<int>(x) - 1, static_cast<int>(y));
                const int right = stored(static_cast<int>(x) + 1, static_cast<int>(y));
                const int up = stored(static_cast<int>(x), static_cast<int>(y) - 1);
                const int down = stored(static_cast<int>(x), static_cast<int>(y) + 1);
                m = m == -2   ? (left + right + 1) / 2
                    : m == -3 ? (up + down + 1) / 2
                              : (left + right + up + down + 2) / 4;
            }
            u8* pixel = out + (static_cast<size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                pixel[c] = static_cast<u8>((a[c] * (8 - m) + b[c] * m) >> scale);
            }
            if (!twoBitsPerPixel && punch[static_cast<size_t>(y) * gridWidth + x]) {
                pixel[3] = 0;
            }
        }
    }
}

}  // namespace tessel::video
