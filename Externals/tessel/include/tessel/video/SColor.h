#pragma once

#include <bit>
#include <cmath>

#include "tessel/core/tessel_math.h"

namespace tessel::video {

// 32-bit colour in the byte order OpenGL reads: red, green, blue, alpha in
// memory, so the little-endian word holds red in bits 0-7 and alpha in 24-31.
class SColor {
    static_assert(std::endian::native == std::endian::little, "SColor's word layout assumes a little-endian host");

public:
    constexpr SColor() = default;
    // Alpha first; each argument keeps its low 8 bits.
    constexpr SColor(u32 a, u32 r, u32 g, u32 b)
        : color((r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16) | ((a & 0xFFu) << 24))
    {
    }
    // The word as stored: red in the low byte.
    constexpr explicit SColor(u32 word) : color(word) {}

    constexpr bool operator==(const SColor& other) const = default;

    constexpr u32 getRed() const { return color & 0xFFu; }
    constexpr u32 getGreen() const { return (color >> 8) & 0xFFu; }
    constexpr u32 getBlue() const { return (color >> 16) & 0xFFu; }
    constexpr u32 getAlpha() const { return color >> 24; }

    constexpr SColor& setRed(u32 r) { return setByte(0, r); }
    constexpr SColor& setGreen(u32 g) { return setByte(8, g); }
    constexpr SColor& setBlue(u32 b) { return setByte(16, b); }
    constexpr SColor& setAlpha(u32 a) { return setByte(24, a); }
    constexpr SColor& set(u32 a, u32 r, u32 g, u32 b) { return *this = SColor(a, r, g, b); }

    // d = 1 gives this colour, d = 0 the other; d is clamped to 0..1 and
    // each channel is truncated.
    SColor getInterpolated(const SColor& other, f32 d) const
    {
        d = core::clamp(d, 0.0f, 1.0f);
        const f32 inv = 1.0f - d;
        auto channel = [inv](u32 mine, u32 theirs) {
            const f32 v = core::lerp(static_cast<f32>(mine), static_cast<f32>(theirs), inv);
            return static_cast<u32>(core::clamp(v, 0.0f, 255.0f));
        };
        return SColor(channel(getAlpha(), other.getAlpha()), channel(getRed(), other.getRed()),
                      channel(getGreen(), other.getGreen()), channel(getBlue(), other.getBlue()));
    }

    // Channel-wise product; modulating by white changes nothing.
    SColor modulate(const SColor& other) const
    {
        auto channel = [](u32 mine, u32 theirs) {
            const u32 v = static_cast<u32>((theirs / 255.0) * mine);
            return v < 255u ? v : 255u;
        };
        return SColor(channel(getAlpha(), other.getAlpha()), channel(getRed(), other.getRed()),
                      channel(getGreen(), other.getGreen()), channel(getBlue(), other.getBlue()));
    }

    // 16 bits in the A1R5G5B5 layout: the top bit of alpha, then the top
    // five bits of red, green and blue.
    constexpr u16 toA1R5G5B5() const { return packA1R5G5B5(getAlpha(), getRed(), getGreen(), getBlue()); }
    // The same packing from separate channels, alpha first; each keeps its
    // low 8 bits.
    static constexpr u16 packA1R5G5B5(u32 a, u32 r, u32 g, u32 b)
    {
        return static_cast<u16>(((a & 0x80u) << 8) | ((r & 0xF8u) << 7) | ((g & 0xF8u) << 2) | ((b & 0xFFu) >> 3));
    }

    u32 color = 0;

private:
    constexpr SColor& setByte(u32 shift, u32 value)
    {
        color = (color & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
        return *this;
    }
};

// Four floats, 1.0 being full intensity.
class SColorf {
public:
    constexpr SColorf() = default;
    constexpr SColorf(f32 red, f32 green, f32 blue, f32 alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}
    // Each byte times the f32 nearest 1/255, so 255 gives exactly 1.0.
    constexpr explicit SColorf(const SColor& c)
        : r(static_cast<f32>(c.getRed()) * INV_255),
          g(static_cast<f32>(c.getGreen()) * INV_255),
          b(static_cast<f32>(c.getBlue()) * INV_255),
          a(static_cast<f32>(c.getAlpha()) * INV_255)
    {
    }

    constexpr bool operator==(const SColorf& other) const = default;

    constexpr void set(f32 red, f32 green, f32 blue, f32 alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }

    // Each channel times 255, clamped to 0..255 and truncated (1.5 gives
    // 255, -0.2 gives 0, NaN gives 0): wrapping the product's low byte
    // would turn a bright colour dark. Attribute values and material
    // parameters convert alike.
    SColor toSColor() const { return toClampedSColor(); }

    SColor toClampedSColor() const
    {
        return SColor(toClampedByte(a), toClampedByte(r), toClampedByte(g), toClampedByte(b));
    }
    // The clamped colour in the A1R5G5B5 layout.
    u16 toA1R5G5B5() const { return toClampedSColor().toA1R5G5B5(); }

    // d = 1 gives this colour, d = 0 the other.
    constexpr SColorf getInterpolated(const SColorf& other, f32 d) const
    {
        const f32 inv = 1.0f - d;
        return SColorf(other.r * inv + r * d, other.g * inv + g * d, other.b * inv + b * d, other.a * inv + a * d);
    }

    f32 r = 0.0f;
    f32 g = 0.0f;
    f32 b = 0.0f;
    f32 a = 1.0f;

private:
    static constexpr f32 INV_255 = 1.0f / 255.0f;

    static u32 toClampedByte(f32 channel)
    {
        const f64 scaled = static_cast<f64>(channel) * 255.0;
        // Written so that NaN lands on 0.
        if (!(scaled > 0.0))
            return 0;
        return scaled >= 255.0 ? 255u : static_cast<u32>(scaled);
    }
};

}  // namespace tessel::video
