/*
 * Covers both ends of a filter's life: reading filter records from a movie's bytes, and blurring
 * pixels with them. The list test writes records by hand, reads them with read_filter_list and
 * checks which are kept, what their fields hold and where the stream stands afterwards. The blur
 * tests hand two equally sized buffers to apply_filter and look for the result through the pass's
 * destination view, because the call decides which of the two buffers that view ends up on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "SwfTestSupport.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/display/BitmapBlur.h"
#include "swfcore/display/FilterRecord.h"

namespace {

using swfcore::FilterRecord;
using swftest::ScopedLibrary;
using swfwrite::BitWriter;

// Writes 16.16 fixed point: 2.5 becomes 163840. The value goes through int32_t because converting
// a negative double straight to an unsigned type is undefined.
void fixed(BitWriter& w, double v)
{
    w.u32(uint32_t(int32_t(v * 65536.0)));
}

// Copies the bit pattern with memcpy, as a cast would convert the value to an integer.
void float32(BitWriter& w, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    w.u32(bits);
}

TEST(FilterRecords, FilterLists)
{
    ScopedLibrary library;
    // Each writer starts with the number of filters, then gives an id byte and a body for each. A
    // record that is dropped still has to be read to its end, or the next id would be taken from
    // the middle of it.
    const struct {
        const char* name;
        std::function<void(BitWriter&)> write;
        std::vector<int32_t> kept;
        std::function<void(const swfcore::Array<FilterRecord>&)> check;
    } cases[] = {
        {"a gradient glow then a blur keeps the blur",
         [](BitWriter& w) {
             w.u8(2);
             w.u8(4);
             w.u8(2);  // two colours, two ratios
             // Two colours of four bytes each and two ratios of one byte make ten bytes.
             w.bytes({1, 2, 3, 4, 5, 6, 7, 8, 0, 255});
             for (double v : {1.0, 2.0, 45.0, 4.0}) {
                 fixed(w, v);
             }
             w.u16(256);
             w.u8(0x81);
             w.u8(1);
             fixed(w, 2.5);
             fixed(w, 3.0);
             // The pass count sits in the upper five bits of this byte, so 3 << 3 is read as 3
             // passes.
             w.u8(3 << 3);
         },
         {FilterRecord::kBlur},
         [](const swfcore::Array<FilterRecord>& f) {
             EXPECT_EQ(f[0].blurX, 2.5f);
             EXPECT_EQ(f[0].blurY, 3.0f);
             EXPECT_EQ(f[0].passes, 3);
         }},
        {"drop shadow, glow and a dropped bevel",
         [](BitWriter& w) {
             w.u8(3);
             w.u8(0);
             // Written as red, green, blue, alpha; the record has alpha on top, giving 0x80102030.
             w.bytes({0x10, 0x20, 0x30, 0x80});
             for (double v : {4.0, 5.0, 0.5, 6.0}) {
                 fixed(w, v);
             }
             // Strength is 8.8 fixed point: 512 / 256 = 2.
             w.u16(512);
             // 0xE2 is 1110 0010 in binary: the top three bits set inner, knockout and
             // compositeSource, and the low five give 2 passes. The 0x41 of the glow sets knockout
             // alone, with 1 pass.
             w.u8(0xE2);
             w.u8(3);
             w.bytes(std::vector<uint8_t>(8, 9));
             for (int i = 0; i < 4; ++i) {
                 fixed(w, 1.0);
             }
             w.u16(0);
             w.u8(0);
             w.u8(2);
             w.bytes({1, 2, 3, 255});
             fixed(w, 8.0);
             fixed(w, 9.0);
             w.u16(128);
             w.u8(0x41);
         },
         {FilterRecord::kDropShadow, FilterRecord::kGlow},
         [](const swfcore::Array<FilterRecord>& f) {
             EXPECT_EQ(f[0].color, 0x80102030u);
             EXPECT_EQ(f[0].distance, 6.0f);
             EXPECT_EQ(f[0].strength, 2.0f);
             EXPECT_TRUE(f[0].inner && f[0].knockout && f[0].compositeSource);
             EXPECT_EQ(f[0].passes, 2);
             EXPECT_EQ(f[1].blurY, 9.0f);
             EXPECT_FALSE(f[1].inner);
             EXPECT_TRUE(f[1].knockout);
             EXPECT_EQ(f[1].blurPasses, 1);
         }},
        {"a colour matrix is kept column by column, a convolution dropped",
         [](BitWriter& w) {
             w.u8(2);
             w.u8(5);
             // A matrix of 2 by 1. The four floats that follow are the divisor, the bias and the
             // two matrix values, then come the colour and the flags.
             w.u8(2);
             w.u8(1);
             for (int i = 0; i < 4; ++i) {
                 float32(w, 1.0f);
             }
             w.u32(0);
             w.u8(0);
             w.u8(6);
             // Value i belongs to row i / 5 and column i % 5. So 1 is row 0, column 1, 5 is row 1,
             // column 0, and 9 ends row 1 as its offset, stored as 9 / 256.
             for (int i = 0; i < 20; ++i) {
                 float32(w, float(i));
             }
         },
         {FilterRecord::kColorMatrix},
         [](const swfcore::Array<FilterRecord>& f) {
             EXPECT_EQ(f[0].matrix[4 * 1 + 0], 1.0f);  // row 0, column 1
             EXPECT_EQ(f[0].matrix[4 * 0 + 1], 5.0f);  // row 1, column 0
             EXPECT_EQ(f[0].offsets[1], 9.0f / 256.0f);
         }},
        {"an unknown id reads nothing more",
         [](BitWriter& w) {
             // The count of 2 includes the unknown id 9, which takes up just its own byte. The
             // next byte, 1, is then read as the id of a blur, and 0, 0, 1, 0 as its blurX of 1.0
             // in little-endian order.
             w.bytes({2, 9, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0});
         },
         {FilterRecord::kBlur},
         [](const swfcore::Array<FilterRecord>& f) { EXPECT_EQ(f[0].blurX, 1.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        c.write(w);
        // A marker right after the list. Reading it back below shows that the list used exactly
        // its own bytes, dropped records included.
        w.u8(0x5A);
        std::vector<uint8_t> bytes = w.data();
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        {
            // The inner block ends the stream before the file it points to is closed.
            swfcore::Stream in(&file, 0);
            swfcore::Array<FilterRecord> filters;
            swfcore::read_filter_list(in, filters);
            // Asserted, since the loop and the case's own check index the filters by position.
            ASSERT_EQ(filters.size(), int32_t(c.kept.size()));
            for (int32_t i = 0; i < filters.size(); ++i) {
                EXPECT_EQ(filters[i].type, c.kept[size_t(i)]);
            }
            c.check(filters);
            EXPECT_EQ(in.readU8(), 0x5A);
        }
        file.close();
    }
}

TEST(BitmapBlur, KernelWeights)
{
    float w[3];
    // Radius 1 gives 2 * 1 + 1 = 3 weights, which add up to 1. The outer ones are the middle one
    // times e to the power -2, as for a Gaussian with a deviation of 0.5.
    swfcore::make_gaussian_kernel(w, 1);
    EXPECT_NEAR(w[0], 0.106507f, 1e-6);
    EXPECT_NEAR(w[1], 0.786986f, 1e-6);
    EXPECT_NEAR(w[2], 0.106507f, 1e-6);
}

// Two single-channel 8 x 3 buffers: the source holds `fill`, the other 7s.
struct Buffers {
    // The views in pass point into this object's own vectors, so a copy would still refer to the
    // buffers of the original.
    explicit Buffers(uint8_t fill, int32_t bpp = 1) : a(size_t(8 * 3 * bpp), fill), b(size_t(8 * 3 * bpp), 7)
    {
        pass.filter.type = FilterRecord::kBlur;
        pass.source = view(a.data(), bpp);
        pass.destination = view(b.data(), bpp);
    }
    static swfcore::BitmapView view(uint8_t* data, int32_t bpp)
    {
        swfcore::BitmapView v;
        v.data = data;
        v.width = 8;
        v.height = 3;
        // The pitch counts bytes, not pixels, and the rows follow each other without padding.
        v.pitch = 8 * bpp;
        v.bytesPerPixel = bpp;
        return v;
    }
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    swfcore::FilterPass pass;
};

TEST(BitmapBlur, Passes)
{
    const struct {
        const char* name;
        float blurX, blurY;
        bool resultInSource;  // which buffer the destination designates
        bool blurred;
        bool edgeDarker;
    } cases[] = {
        {"no blur leaves the source", 0, 0, true, false, false},
        {"below half a pixel leaves the source", 0.3f, 0.4f, true, false, false},
        {"horizontal only", 2, 0, false, true, true},
        {"both directions", 2, 1, true, true, true},
        // Radii past the kernel's room are clamped, never written past it.
        {"a radius of 200", 200, 255, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffers buffers(200);
        buffers.pass.filter.blurX = c.blurX;
        buffers.pass.filter.blurY = c.blurY;
        swfcore::apply_filter(buffers.pass);
        // One pass leaves the result in the other buffer, and a second one brings it back. So a
        // horizontal blur alone ends in b, while both directions, or no blur at all, end in a.
        EXPECT_EQ(buffers.pass.destination.data, c.resultInSource ? buffers.a.data() : buffers.b.data());
        const uint8_t* result = buffers.pass.destination.data;
        if (!c.blurred) {
            EXPECT_EQ(std::vector<uint8_t>(result, result + 24), std::vector<uint8_t>(24, 200));
            continue;
        }
        EXPECT_NE(std::vector<uint8_t>(result, result + 24), std::vector<uint8_t>(24, 200));
        // Weights are not renormalised at the edges: edge pixels darken.
        if (c.edgeDarker) {
            // Compares within the middle row: index 8 is its first pixel and 12 its column 4,
            // which lies more than the radius of 2 from either side.
            EXPECT_LT(result[8], result[8 + 4]);
        }
    }
}

TEST(BitmapBlur, FourChannelsArePremultiplied)
{
    Buffers buffers(0, 4);
    // Each pixel takes four bytes. Only the first channel and the alpha in the fourth are set, so
    // the second must still be 0 at the end.
    for (size_t i = 0; i < buffers.a.size(); i += 4) {
        buffers.a[i] = 200;
        buffers.a[i + 3] = 128;
    }
    buffers.pass.filter.blurX = 1;
    swfcore::apply_filter(buffers.pass);
    // Row 1, column 4: a row is 8 * 4 = 32 bytes and four pixels are 16 more, so offset 48. With a
    // radius of 1 across, the darkened edges do not reach it.
    const uint8_t* interior = buffers.pass.destination.data + 8 * 4 + 4 * 4;
    // 200 x 128 / 255 and 128, each short of a whole byte by the float sums.
    EXPECT_NEAR(interior[0], 100, 1);
    EXPECT_NEAR(interior[3], 127, 1);
    EXPECT_EQ(interior[1], 0);
}

}  // namespace
