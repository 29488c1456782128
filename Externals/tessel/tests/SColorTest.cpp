/*
 * Pins down the exact results of the packed 8-bit colour and of its float counterpart, including
 * which way they round. The packed colour is built alpha first but lies in memory red first, so
 * the tests check both the single bytes and the combined word. Blending, modulation and conversion
 * each get whole-number inputs with hand-worked answers. Conversion to bytes drops the fraction,
 * and that is why comparisons are nearly all exact.
 */
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "tessel/video/SColor.h"

namespace tessel::video {
namespace {

TEST(SColor, BytesAreRedGreenBlueAlphaInMemory)
{
    static_assert(sizeof(SColor) == 4);
    const SColor c(255, 10, 20, 30);
    unsigned char bytes[4];
    std::memcpy(bytes, &c, sizeof(bytes));
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[2], 30);
    EXPECT_EQ(bytes[3], 255);
    // Read as a little-endian word, the first byte is the lowest: red 10 is 0x0A at the bottom,
    // alpha 0xFF at the top.
    EXPECT_EQ(c.color, 0xFF1E140Au);
    EXPECT_EQ(c.getAlpha(), 255u);
    EXPECT_EQ(c.getRed(), 10u);
    EXPECT_EQ(c.getGreen(), 20u);
    EXPECT_EQ(c.getBlue(), 30u);

    // Each argument keeps its low 8 bits.
    EXPECT_EQ(SColor(0x1FF, 0x102, 0x203, 0x304), SColor(0xFF, 2, 3, 4));

    SColor s(0, 0, 0, 0);
    // Setters return the colour itself, so they chain; 0x1FF is cut to 255.
    s.setRed(1).setGreen(2).setBlue(0x1FF).setAlpha(4);
    EXPECT_EQ(s, SColor(4, 1, 2, 255));
}

TEST(SColor, Interpolation)
{
    const SColor black(0, 0, 0, 0);
    const SColor white(255, 255, 255, 255);
    const SColor other(200, 100, 50, 0);
    struct Case {
        SColor from, to;
        f32 d;
        SColor expected;
    };
    // d weighs the colour the call is made on, 1 - d the argument, and fractions are dropped: 50 *
    // 0.25 = 12.5 gives 12.
    const Case cases[] = {
        {black, white, 0.5f, SColor(127, 127, 127, 127)},
        {black, white, 2.0f, black},   // d clamped to 1: this colour
        {black, white, -1.0f, white},  // d clamped to 0: the other
        {other, white, 1.0f, other},
        {other, white, 0.0f, white},
        {other, black, 0.25f, SColor(50, 25, 12, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from.getInterpolated(c.to, c.d), c.expected) << "d " << c.d;
}

TEST(SColor, Modulation)
{
    const SColor white(255, 255, 255, 255);
    const SColor samples[] = {SColor(0, 0, 0, 0), SColor(255, 1, 128, 254), SColor(17, 99, 200, 3)};
    for (const SColor& c : samples)
        EXPECT_EQ(c.modulate(white), c);
    // 100 * 128 / 255 is 50.2, so 50. Dividing by 256 instead would break the white cases, as 255
    // would become 254.
    EXPECT_EQ(SColor(100, 100, 100, 100).modulate(SColor(128, 128, 128, 128)), SColor(50, 50, 50, 50));
    EXPECT_EQ(SColor(255, 255, 255, 255).modulate(SColor(0, 1, 2, 3)), SColor(0, 1, 2, 3));
}

TEST(SColorf, FromSColorMultipliesByTheReciprocal)
{
    const SColorf f(SColor(255, 0, 128, 255));
    EXPECT_EQ(f.r, 0.0f);
    EXPECT_EQ(f.g, 128.0f * (1.0f / 255.0f));
    EXPECT_FLOAT_EQ(f.g, 0.5019608f);
    EXPECT_EQ(f.b, 1.0f);
    EXPECT_EQ(f.a, 1.0f);
    EXPECT_EQ(f.toSColor(), SColor(255, 0, 128, 255));

    // Truncation would lose a whole step if any product landed just under its integer, so all 256
    // values are tried.
    for (u32 v = 0; v < 256; ++v) {
        const SColor c(v, v, v, v);
        EXPECT_EQ(SColorf(c).toSColor(), c) << v;
    }
}

TEST(SColorf, ToSColorClampsAndTruncates)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        f32 channel;
        u32 byte;
    };
    // A channel above 1 is as bright as a colour gets, never its product's
    // low byte (1.5 once gave 126).
    const Case cases[] = {
        {1.0f, 255}, {0.5f, 127},  {0.999f, 254}, {0.0f, 0}, {1.5f, 255},
        {-0.5f, 0},  {1e20f, 255}, {-1e20f, 0},   {nan, 0},
    };
    // 0.999 * 255 = 254.7 gives 254, and NaN must come out as 0.
    for (const Case& c : cases) {
        const SColor s = SColorf(c.channel, 0.0f, 0.0f, 1.0f).toSColor();
        EXPECT_EQ(s.getRed(), c.byte) << c.channel;
        EXPECT_EQ(s.getAlpha(), 255u);
    }
    EXPECT_EQ(SColorf(0.0f, 0.0f, 0.0f, 0.0f).getInterpolated(SColorf(1.0f, 1.0f, 1.0f, 1.0f), 0.25f),
              SColorf(0.75f, 0.75f, 0.75f, 0.75f));
}

}  // namespace
}  // namespace tessel::video
