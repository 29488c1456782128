#pragma once

// The per-pixel loops of the pixel converter. Every conversion decides
// everything about its two formats once (a channel map, luminance weights or
// a component permutation) and then runs one loop specialised on the word
// sizes and the widening method, so that the loop itself holds no format
// decisions. The loops are generated from the templates below; the
// converter picks one from the generated tables.

#include <array>
#include <cstring>
#include <utility>

#include "tessel/core/tessel_types.h"

namespace tessel::video::pixelkernels {

// Where the pixels come from and go to. Pitches are resolved (never 0).
struct SGeometry {
    const u8* Source;
    u32 SourcePitch;
    u8* Destination;
    u32 DestinationPitch;
    u32 Width;
    u32 Height;
    bool Flip;
    u32 Rotation;
};

// Reads and writes a pixel word of exactly `Bytes` bytes (a 3-byte pixel
// fills the low three bytes of a 32-bit word), in the host's little-endian
// order that the channel masks describe.
template <u32 Bytes>
inline u32 loadWord(const u8* p)
{
    if constexpr (Bytes == 1) {
        return p[0];
    } else if constexpr (Bytes == 2) {
        u16 w;
        std::memcpy(&w, p, 2);
        return w;
    } else if constexpr (Bytes == 3) {
        return u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16);
    } else {
        u32 w;
        std::memcpy(&w, p, 4);
        return w;
    }
}

template <u32 Bytes>
inline void storeWord(u8* p, u32 w)
{
    if constexpr (Bytes == 1) {
        p[0] = static_cast<u8>(w);
    } else if constexpr (Bytes == 2) {
        const u16 h = static_cast<u16>(w);
        std::memcpy(p, &h, 2);
    } else if constexpr (Bytes == 3) {
        p[0] = static_cast<u8>(w);
        p[1] = static_cast<u8>(w >> 8);
        p[2] = static_cast<u8>(w >> 16);
    } else {
        std::memcpy(p, &w, 4);
    }
}

// The common geometry: flip, then rotation, then destination addressing.
// `op(source pixel, destination pixel)` converts one pixel and reads all of
// its source before writing, so that a conversion in place (equal pointers,
// pitches and pixel sizes, never rotated) converts each pixel where it lies;
// a flip in place exchanges rows from the outside in, converting both.
template <class Op>
void runPixels(const SGeometry& g, const Op& op)
{
    const u32 sb = op.sourceBytes();
    const u32 db = op.destinationBytes();
    const u32 w = g.Width;
    const u32 h = g.Height;
    if (g.Source == g.Destination) {
        u8* const base = g.Destination;
        const size_t pitch = g.DestinationPitch;
        if (!g.Flip) {
            for (u32 y = 0; y < h; ++y) {
                u8* row = base + y * pitch;
                for (u32 x = 0; x < w; ++x) {
                    op(row + size_t{x} * sb, row + size_t{x} * db);
                }
            }
            return;
        }
        for (u32 top = 0, bottom = h - 1; h > 0 && top <= bottom; ++top, --bottom) {
            u8* upper = base + top * pitch;
            u8* lower = base + bottom * pitch;
            for (u32 x = 0; x < w; ++x) {
                if (upper == lower) {
                    op(upper + size_t{x} * sb, upper + size_t{x} * db);
                    continue;
                }
                u8 fromUpper[16];
                u8 fromLower[16];
                op(upper + size_t{x} * sb, fromUpper);
                op(lower + size_t{x} * sb, fromLower);
                std::memcpy(upper + size_t{x} * db, fromLower, db);
                std::memcpy(lower + size_t{x} * db, fromUpper, db);
            }
            if (bottom == 0) {
                break;
            }
        }
        return;
    }
    for (u32 y = 0; y < h; ++y) {
        const u8* sourceRow = g.Source + size_t{g.Flip ? h - 1 - y : y} * g.SourcePitch;
        if (g.Rotation == 0) {
            u8* destinationRow = g.Destination + size_t{y} * g.DestinationPitch;
            if constexpr (requires { op.row(sourceRow, destinationRow, w); }) {
                op.row(sourceRow, destinationRow, w);
            } else {
                for (u32 x = 0; x < w; ++x) {
                    op(sourceRow + size_t{x} * sb, destinationRow + size_t{x} * db);
                }
            }
            continue;
        }
        for (u32 x = 0; x < w; ++x) {
            u32 column = 0;
            u32 row = 0;
            switch (g.Rotation) {
            case 1:
                column = y;
                row = w - 1 - x;
                break;
            case 2:
                column = w - 1 - x;
                row = h - 1 - y;
                break;
            default:
                column = h - 1 - y;
                row = x;
                break;
            }
            op(sourceRow + size_t{x} * sb, g.Destination + size_t{row} * g.DestinationPitch + size_t{column} * db);
        }
    }
}

// ---- Bit-field conversion ----

// How a channel reaches a wider destination field.
enum EWidening : u32 {
    // Narrowing or moving only: the value goes to the top of the field.
    EW_NONE = 0,
    // Its top bits are repeated below it (widening up to double).
    EW_REPLICATE = 1,
    // An expansion table of the source width (1, 2 and 4 bits).
    EW_TABLE = 2,
    // Nothing to move: the destination lacks the channel or fills it.
    EW_ABSENT = 3,
};

// Per channel (red, green, blue, alpha) the terms of one destination pixel:
// ((word >> Shift) << DestinationShift) & Mask, the replication term the
// same with the Replicate fields, or a table term; then the alpha fill.
struct SChannelMap {
    u32 Mask[4];
    u32 Shift[4];
    u32 DestinationShift[4];
    u32 ReplicateMask[4];
    u32 ReplicateShift[4];
    u32 ReplicateDestinationShift[4];
    const u16* Table[4];
    u32 TableIndexMask[4];
    u32 TableShift[4];
    u32 AlphaFill;
};

template <EWidening Method>
inline u32 channelTerm(const SChannelMap& m, u32 c, u32 w)
{
    if constexpr (Method == EW_ABSENT) {
        return 0;
    }
    if constexpr (Method == EW_TABLE) {
        if (m.Table[c] != nullptr) {
            const u32 value = m.Table[c][(w >> m.Shift[c]) & m.TableIndexMask[c]] >> m.TableShift[c];
            return (value << m.DestinationShift[c]) & m.Mask[c];
        }
    }
    u32 term = ((w >> m.Shift[c]) << m.DestinationShift[c]) & m.Mask[c];
    if constexpr (Method != EW_NONE) {
        term |= ((w >> m.ReplicateShift[c]) << m.ReplicateDestinationShift[c]) & m.ReplicateMask[c];
    }
    return term;
}

template <u32 SourceBytes, u32 DestinationBytes, EWidening Colour, EWidening Alpha>
struct SBitFieldOp {
    const SChannelMap& Map;
    static constexpr u32 sourceBytes() { return SourceBytes; }
    static constexpr u32 destinationBytes() { return DestinationBytes; }
    void operator()(const u8* s, u8* d) const
    {
        const u32 w = loadWord<SourceBytes>(s);
        const u32 out = Map.AlphaFill | channelTerm<Colour>(Map, 0, w) | channelTerm<Colour>(Map, 1, w) |
                        channelTerm<Colour>(Map, 2, w) | channelTerm<Alpha>(Map, 3, w);
        storeWord<DestinationBytes>(d, out);
    }
    // A whole row between separate buffers. The map is copied into the
    // frame and the buffers are marked unaliased, so that writing pixels
    // never forces the map to be read again and the loop can be vectorised.
    void row(const u8* __restrict s, u8* __restrict d, u32 count) const
    {
        const SChannelMap m = Map;
        for (u32 x = 0; x < count; ++x) {
            const u32 w = loadWord<SourceBytes>(s + size_t{x} * SourceBytes);
            const u32 out = m.AlphaFill | channelTerm<Colour>(m, 0, w) | channelTerm<Colour>(m, 1, w) |
                            channelTerm<Colour>(m, 2, w) | channelTerm<Alpha>(m, 3, w);
            storeWord<DestinationBytes>(d + size_t{x} * DestinationBytes, out);
        }
    }
};

using BitFieldKernel = void (*)(const SGeometry&, const SChannelMap&);

template <u32 SourceBytes, u32 DestinationBytes, EWidening Colour, EWidening Alpha>
void convertBitFields(const SGeometry& g, const SChannelMap& map)
{
    runPixels(g, SBitFieldOp<SourceBytes, DestinationBytes, Colour, Alpha>{map});
}

// Word sizes 1 to 4 bytes on each side (3 only for the 24-bit sources and
// destinations) times colour widening (3 methods) and alpha widening (4):
// index ((source - 1) * 4 + destination - 1) * 12 + colour * 4 + alpha.
template <size_t... I>
constexpr std::array<BitFieldKernel, sizeof...(I)> makeBitFieldKernels(std::index_sequence<I...>)
{
    return {&convertBitFields<I / 48 + 1, (I / 12) % 4 + 1, static_cast<EWidening>((I / 4) % 3),
                              static_cast<EWidening>(I % 4)>...};
}

inline constexpr auto kBitFieldKernels = makeBitFieldKernels(std::make_index_sequence<4 * 4 * 3 * 4>{});

inline BitFieldKernel findBitFieldKernel(u32 sourceBytes, u32 destinationBytes, EWidening colour, EWidening alpha)
{
    return kBitFieldKernels[((sourceBytes - 1) * 4 + destinationBytes - 1) * 12 + colour * 4 + alpha];
}

// ---- Component copy ----

template <typename Component, u32 DestinationChannels>
struct SComponentOp {
    const u8* Permutation;
    u32 SourceBytes;
    u32 sourceBytes() const { return SourceBytes; }
    static constexpr u32 destinationBytes() { return DestinationChannels * sizeof(Component); }
    void operator()(const u8* s, u8* d) const
    {
        Component in[4];
        std::memcpy(in, s, sourceBytes() < sizeof in ? sourceBytes() : sizeof in);
        Component out[DestinationChannels];
        for (u32 i = 0; i < DestinationChannels; ++i) {
            out[i] = in[Permutation[i] & 3];
        }
        std::memcpy(d, out, sizeof out);
    }
};

// Four bytes to four bytes, the swizzle of every byte-order change: the
// permutation becomes four shifts of one 32-bit word, which compilers turn
// into vector code.
struct SByteSwizzleOp {
    u32 Shift[4];
    static constexpr u32 sourceBytes() { return 4; }
    static constexpr u32 destinationBytes() { return 4; }
    void operator()(const u8* s, u8* d) const
    {
        const u32 w = loadWord<4>(s);
        const u32 out = ((w >> Shift[0]) & 0xFFu) | (((w >> Shift[1]) & 0xFFu) << 8) |
                        (((w >> Shift[2]) & 0xFFu) << 16) | (((w >> Shift[3]) & 0xFFu) << 24);
        storeWord<4>(d, out);
    }
    void row(const u8* __restrict s, u8* __restrict d, u32 count) const
    {
        const u32 s0 = Shift[0];
        const u32 s1 = Shift[1];
        const u32 s2 = Shift[2];
        const u32 s3 = Shift[3];
        for (u32 x = 0; x < count; ++x) {
            const u32 w = loadWord<4>(s + size_t{x} * 4);
            const u32 out = ((w >> s0) & 0xFFu) | (((w >> s1) & 0xFFu) << 8) | (((w >> s2) & 0xFFu) << 16) |
                            (((w >> s3) & 0xFFu) << 24);
            storeWord<4>(d + size_t{x} * 4, out);
        }
    }
};

using ComponentKernel = void (*)(const SGeometry&, const u8* permutation, u32 sourceBytes);

template <typename Component, u32 DestinationChannels>
void swizzleComponents(const SGeometry& g, const u8* permutation, u32 sourceBytes)
{
    if constexpr (sizeof(Component) == 1 && DestinationChannels == 4) {
        if (sourceBytes == 4) {
            runPixels(g, SByteSwizzleOp{
                             {permutation[0] * 8u, permutation[1] * 8u, permutation[2] * 8u, permutation[3] * 8u}});
            return;
        }
    }
    runPixels(g, SComponentOp<Component, DestinationChannels>{permutation, sourceBytes});
}

// Component sizes 1, 2, 4 bytes times destination channel counts 2, 3, 4.
inline constexpr ComponentKernel kComponentKernels[3][3] = {
    {&swizzleComponents<u8, 2>, &swizzleComponents<u8, 3>, &swizzleComponents<u8, 4>},
    {&swizzleComponents<u16, 2>, &swizzleComponents<u16, 3>, &swizzleComponents<u16, 4>},
    {&swizzleComponents<u32, 2>, &swizzleComponents<u32, 3>, &swizzleComponents<u32, 4>},
};

// ---- Conversion to luminance ----

// The luminance rule's single-precision factors. A channel whose maximum is
// 0 (absent) has factor 0, so sources without colour give luminance 0.
struct SLuminanceWeights {
    u32 Mask[3];
    u32 Shift[3];
    f32 Factor[3];
    u32 AlphaMask;
    u32 AlphaShift;
    f32 AlphaFactor;
    bool HasAlpha;
    // Byte positions of luminance and alpha in a two-byte destination.
    u32 LuminanceIndex;
    u32 AlphaIndex;
};

enum ELuminanceDestination : u32 {
    ELD_L8 = 0,
    ELD_LUMINANCE_ALPHA = 1,
    ELD_L16 = 2,
};

// Green first, then red, then blue, each product and sum in double
// precision, the sum rounded once to single precision: the order and the
// roundings decide values like white A1R5G5B5 giving 254, not 255.
inline f32 luminanceOf(const SLuminanceWeights& wt, u32 w)
{
    const u32 r = (w & wt.Mask[0]) >> wt.Shift[0];
    const u32 g = (w & wt.Mask[1]) >> wt.Shift[1];
    const u32 b = (w & wt.Mask[2]) >> wt.Shift[2];
    double sum = static_cast<double>(g) * static_cast<double>(wt.Factor[1]);
    sum += static_cast<double>(r) * static_cast<double>(wt.Factor[0]);
    sum += static_cast<double>(b) * static_cast<double>(wt.Factor[2]);
    return static_cast<f32>(sum);
}

template <u32 SourceBytes, ELuminanceDestination Destination>
struct SLuminanceOp {
    const SLuminanceWeights& Weights;
    static constexpr u32 sourceBytes() { return SourceBytes; }
    static constexpr u32 destinationBytes() { return Destination == ELD_L8 ? 1 : 2; }
    void operator()(const u8* s, u8* d) const
    {
        const u32 w = loadWord<SourceBytes>(s);
        const double l = static_cast<double>(luminanceOf(Weights, w));
        if constexpr (Destination == ELD_L16) {
            storeWord<2>(d, static_cast<u32>(l * 65535.0));
        } else if constexpr (Destination == ELD_L8) {
            d[0] = static_cast<u8>(static_cast<u32>(l * 255.0));
        } else {
            u32 alpha = 255;
            if (Weights.HasAlpha) {
                const u32 a = (w & Weights.AlphaMask) >> Weights.AlphaShift;
                alpha = static_cast<u32>(static_cast<double>(a) * static_cast<double>(Weights.AlphaFactor));
            }
            u8 out[2];
            out[Weights.LuminanceIndex & 1] = static_cast<u8>(static_cast<u32>(l * 255.0));
            out[Weights.AlphaIndex & 1] = static_cast<u8>(alpha);
            d[0] = out[0];
            d[1] = out[1];
        }
    }
};

using LuminanceKernel = void (*)(const SGeometry&, const SLuminanceWeights&);

template <u32 SourceBytes, ELuminanceDestination Destination>
void convertToLuminance(const SGeometry& g, const SLuminanceWeights& weights)
{
    runPixels(g, SLuminanceOp<SourceBytes, Destination>{weights});
}

// Source pixels of 2, 3 and 4 bytes times the three destination kinds.
inline constexpr LuminanceKernel kLuminanceKernels[3][3] = {
    {&convertToLuminance<2, ELD_L8>, &convertToLuminance<2, ELD_LUMINANCE_ALPHA>, &convertToLuminance<2, ELD_L16>},
    {&convertToLuminance<3, ELD_L8>, &convertToLuminance<3, ELD_LUMINANCE_ALPHA>, &convertToLuminance<3, ELD_L16>},
    {&convertToLuminance<4, ELD_L8>, &convertToLuminance<4, ELD_LUMINANCE_ALPHA>, &convertToLuminance<4, ELD_L16>},
};

// ---- Byte copies ----

// One whole pixel of any size, for rotated copies between equal formats.
struct SPixelCopyOp {
    u32 Bytes;
    u32 sourceBytes() const { return Bytes; }
    u32 destinationBytes() const { return Bytes; }
    void operator()(const u8* s, u8* d) const { std::memmove(d, s, Bytes); }
};

}  // namespace tessel::video::pixelkernels
