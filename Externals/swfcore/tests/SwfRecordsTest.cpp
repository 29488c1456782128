/*
 * Checks how swfcore decodes colour transforms, matrices and rectangles, and the arithmetic of its
 * ColorTransform, Matrix, Rect and Image types. The decoding tests write a record with BitWriter,
 * wrap the bytes in a RecordReader and compare the decoded fields; the others build their values
 * directly. Tests that read a stream or create images declare a ScopedLibrary first, so the
 * library outlives what they make with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "SwfTestSupport.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Image.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/Rect.h"

namespace {

using swfcore::ColorTransform;
using swfcore::Matrix;
using swftest::ScopedLibrary;
using swfwrite::BitWriter;

// A stream over bytes a BitWriter made.
struct RecordReader {
    explicit RecordReader(BitWriter& w)
        : bytes(w.data()), file(swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data())), stream(&file, 0)
    {
    }
    // The body runs before the members are destroyed, so the file closes while `bytes` still
    // exists.
    ~RecordReader() { file.close(); }
    // Members initialise in declaration order, and each one below is built from the one above it:
    // `file` from the data of `bytes`, `stream` from the address of `file`. Keep this order.
    std::vector<uint8_t> bytes;
    swfcore::FileStream file;
    swfcore::Stream stream;
};

TEST(SwfRecords, ColorTransforms)
{
    ScopedLibrary library;
    // Multiply terms are written in 256ths, so 128 reads as 0.5 and 64 as 0.25, while add terms
    // keep their number. An empty list leaves that group out of the record, and its fields must
    // then read as 1 or 0.
    const struct {
        const char* name;
        std::vector<int32_t> mul;
        std::vector<int32_t> add;
        bool withAlpha;
        float mul0, add0, mulAlpha, addAlpha;
    } cases[] = {
        {"multiply 256 is exactly 1", {256, 256, 256}, {}, false, 1.0f, 0.0f, 1.0f, 0.0f},
        {"with alpha, multiply 256 is 1", {256, 128, 64, 256}, {}, true, 1.0f, 0.0f, 1.0f, 0.0f},
        {"add terms leave alpha alone", {}, {10, -20, 30}, false, 1.0f, 10.0f, 1.0f, 0.0f},
        {"half and add with alpha", {128, 128, 128, 64}, {-255, 0, 0, 255}, true, 0.5f, -255.0f, 0.25f, 255.0f},
        {"no terms", {}, {}, false, 1.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.cxform(c.mul, c.add, c.withAlpha);
        w.u8(0x5A);
        RecordReader r(w);
        ColorTransform cx;
        if (c.withAlpha) {
            cx.readRGBA(r.stream);
        } else {
            cx.readRGB(r.stream);
        }
        EXPECT_EQ(cx.channels[0].mul, c.mul0);
        EXPECT_EQ(cx.channels[0].add, c.add0);
        EXPECT_EQ(cx.channels[3].mul, c.mulAlpha);
        EXPECT_EQ(cx.channels[3].add, c.addAlpha);
        // The record ends on a byte: what follows reads in place.
        EXPECT_EQ(r.stream.readU8(), 0x5A);
    }
}

TEST(SwfRecords, ColorTransformApplyClampsAndConcatenates)
{
    ColorTransform cx;
    cx.channels[0] = {2.0f, 10.0f};
    cx.channels[1] = {1.0f, -300.0f};
    cx.channels[2] = {0.5f, 0.0f};
    // Red is 200 * 2 + 10 = 410 and clamps to 255, green is 100 - 300 = -200 and clamps to 0, and
    // blue is 50.5, which must give 50. Alpha has no terms set and passes through.
    const swfcore::RGBA out = cx.apply(swfcore::RGBA{200, 100, 101, 7});
    EXPECT_EQ(out.r, 255);
    EXPECT_EQ(out.g, 0);
    EXPECT_EQ(out.b, 50);
    EXPECT_EQ(out.a, 7);

    ColorTransform outer;
    outer.channels[0] = {0.5f, 4.0f};
    ColorTransform inner;
    inner.channels[0] = {2.0f, 10.0f};
    outer.concatenate(inner);
    // inner first: (x * 2 + 10) * 0.5 + 4 = x + 9.
    EXPECT_EQ(outer.channels[0].mul, 1.0f);
    EXPECT_EQ(outer.channels[0].add, 9.0f);
}

TEST(SwfRecords, Matrices)
{
    ScopedLibrary library;
    // Translations are written in twentieths of a pixel, so 40 reads as 2 and -60 as -3. The
    // Matrix initialiser goes row by row, which puts tx third and ty sixth.
    const struct {
        const char* name;
        double a, b, c, d;
        int32_t tx, ty;
        Matrix expected;
    } cases[] = {
        {"identity without translate bits", 1, 0, 0, 1, 0, 0, Matrix{1, 0, 0, 0, 1, 0}},
        {"translation only keeps a = d = 1", 1, 0, 0, 1, 40, -60, Matrix{1, 0, 2, 0, 1, -3}},
        {"scale and rotate", 2, 0.5, -0.25, 3, 20, 0, Matrix{2, 0.5f, 1, -0.25f, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.matrix(c.a, c.b, c.c, c.d, c.tx, c.ty);
        RecordReader r(w);
        Matrix m;
        // A stale value, which a record without translate bits must still overwrite with 0.
        m.tx = 99;
        m.read(r.stream);
        EXPECT_EQ(m.a, c.expected.a);
        EXPECT_EQ(m.b, c.expected.b);
        EXPECT_EQ(m.c, c.expected.c);
        EXPECT_EQ(m.d, c.expected.d);
        EXPECT_EQ(m.tx, c.expected.tx);
        EXPECT_EQ(m.ty, c.expected.ty);
    }
}

TEST(SwfRecords, MatrixOperations)
{
    // The determinant is 2 * 2 - 4 * 1 = 0, so there is no true inverse. The expected fallback
    // undoes the translation alone.
    Matrix singular{2, 4, 5, 1, 2, -7};
    Matrix inverse;
    inverse.setInverse(singular);
    EXPECT_EQ(inverse.a, 1.0f);
    EXPECT_EQ(inverse.b, 0.0f);
    EXPECT_EQ(inverse.c, 0.0f);
    EXPECT_EQ(inverse.d, 1.0f);
    EXPECT_EQ(inverse.tx, -5.0f);
    EXPECT_EQ(inverse.ty, 7.0f);

    Matrix m{2, 0, 10, 0, 4, 20};
    inverse.setInverse(m);
    float x = 0, y = 0;
    m.transformPoint(x, y, 3, 5);
    // (3, 5) became (2 * 3 + 10, 4 * 5 + 20) = (16, 40). The same variables serve as input and
    // output here.
    inverse.transformPoint(x, y, x, y);
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, 5.0f);

    const Matrix mirrored{-2, 0, 0, 0, 3, 0};
    EXPECT_FLOAT_EQ(mirrored.getXScale(), -2.0f);
    EXPECT_FLOAT_EQ(mirrored.getYScale(), 3.0f);
    EXPECT_FLOAT_EQ(mirrored.getMaxScale(), 3.0f);

    swfcore::Rect rect{0, 10, 0, 20};
    // This maps (x, y) to (-y, x). The y range 0 to 20 becomes x from -20 to 0, so minimum and
    // maximum must be sorted again after the turn.
    const Matrix quarterTurn{0, -1, 0, 1, 0, 0};
    quarterTurn.transformRect(rect);
    EXPECT_FLOAT_EQ(rect.xMin, -20.0f);
    EXPECT_FLOAT_EQ(rect.xMax, 0.0f);
    EXPECT_FLOAT_EQ(rect.yMin, 0.0f);
    EXPECT_FLOAT_EQ(rect.yMax, 10.0f);
}

TEST(SwfRecords, RectanglesReadInPixelsAndTouchingOnesIntersect)
{
    ScopedLibrary library;
    BitWriter w;
    w.rect(-20, 11000, 40, 8000);
    RecordReader r(w);
    swfcore::Rect rect;
    rect.read(r.stream);
    EXPECT_EQ(rect.xMin, -1.0f);
    EXPECT_EQ(rect.xMax, 550.0f);
    EXPECT_EQ(rect.yMin, 2.0f);
    EXPECT_EQ(rect.yMax, 400.0f);
    // Both share just the edge x = 550, which counts as intersecting; one pixel further does not.
    EXPECT_TRUE(rect.intersects(swfcore::Rect{550, 600, 100, 200}));
    EXPECT_FALSE(rect.intersects(swfcore::Rect{551, 600, 100, 200}));
}

TEST(SwfRecords, ImagePitches)
{
    ScopedLibrary library;
    // RGB rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and get 16, while 4
    // pixels fill 12 exactly. Alpha rows are not padded, so 5 stays 5.
    const struct {
        swfcore::Image* (*create)(int32_t, int32_t);
        int32_t width;
        int32_t pitch;
    } cases[] = {
        {swfcore::Image::createRGB, 5, 16},
        {swfcore::Image::createRGBA, 5, 20},
        {swfcore::Image::createAlpha, 5, 5},
        {swfcore::Image::createRGB, 4, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        swfcore::Image* image = c.create(c.width, 3);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pitch(), c.pitch);
        EXPECT_EQ(image->row(2), image->data() + 2 * c.pitch);
        swfcore::Image::destroy(image);
    }
    // Hostile sizes are refused, not allocated.
    EXPECT_EQ(swfcore::Image::createRGBA(65535, 65535), nullptr);
    EXPECT_EQ(swfcore::Image::createRGB(0, 4), nullptr);
}

}  // namespace
