/*
 * Checks the matrix cache CGLEngineMatrices on its own, then through a CWin32GLDriver running on
 * recording GL stubs, and last a set of static value helpers. Matrices are asked for by semantic
 * number: setters mark entries dirty and get recomputes them on demand. The driver tests share a
 * fixture that fills the stub's tables before the driver starts and releases the driver before
 * clearing them. The helper tests need no driver and compare results with numbers worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GLRecordingDispatch.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/opengl/CGLEngineMatrices.h"
#include "tessel/video/opengl/CGLTexCoordDecode.h"
#include "tessel/video/opengl/CWin32GLDriver.h"

namespace {

using tessel::f32;
using tessel::u32;
using tessel::core::matrix4;
using tesseltest::GLStub;
namespace video = tessel::video;

// Elements are stored column by column, so 12, 13 and 14 are the x, y and z of the translation.
matrix4 translation(f32 x, f32 y, f32 z)
{
    matrix4 m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

matrix4 scale(f32 x, f32 y, f32 z)
{
    matrix4 m;
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

void expectMatrix(const matrix4& actual, const matrix4& expected, const char* what)
{
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " element " << i;
    }
}

// The inputs do not commute, so a product taken in the wrong order changes an element: projection
// * view has 2 * 1 = 2 at element 12, while view * projection would have 1.
TEST(GLEngineMatricesTest, DerivedMatricesFollowTheirRecipes)
{
    video::CGLEngineMatrices matrices;
    const matrix4 projection = scale(2, 3, 4);
    const matrix4 view = translation(1, 2, 3);
    const matrix4 model = scale(5, 5, 5) * translation(0, 1, 0);
    matrices.setProjection(projection, matrix4());
    matrices.setView(view);
    matrices.setModel(model);
    matrix4 inverse;
    struct SCase {
        u32 semantic;
        matrix4 expected;
    };
    (projection * view * model).getInverse(inverse);
    const SCase cases[] = {
        {78, projection},
        {81, view * model},
        {82, projection * view * model},
        {83, projection * view},
        {88, inverse},
        {94, inverse.getTransposed()},
        {95, model.getTransposed()},
        {102, matrix4()},
    };
    for (const SCase& c : cases) {
        expectMatrix(matrices.get(c.semantic), c.expected, std::to_string(c.semantic).c_str());
    }
    expectMatrix(matrices.get(76), matrix4(), "outside the range");
}

TEST(GLEngineMatricesTest, AViewChangeRecomputesOnlyWhatDependsOnIt)
{
    video::CGLEngineMatrices matrices;
    // Asking for each semantic once clears its dirty bit, so what is dirty later comes from
    // setView alone.
    for (u32 semantic = 77; semantic <= 104; ++semantic) {
        matrices.get(semantic);
    }
    EXPECT_EQ(matrices.getDirty(), 0u);
    std::vector<u32> trace;
    matrices.setTrace(&trace);
    matrices.setView(translation(0, 0, -5));
    EXPECT_EQ(matrices.getDirty(), video::CGLEngineMatrices::VIEW_MASK);
    matrices.get(82);
    // 82 is built from 83, so the stale 83 is refreshed first. Other entries that depend on the
    // view wait until asked for.
    EXPECT_EQ(trace, (std::vector<u32>{83, 82}));
    // 84, the inverse of the model, does not depend on the view, and 82 is now current, so neither
    // call adds to the trace.
    matrices.get(84);
    matrices.get(82);
    EXPECT_EQ(trace, (std::vector<u32>{83, 82}));
}

class GLEngineMatricesDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLStub::get().reset();
        // Filled before the driver is created, so its queries find these answers. A string left
        // out reads as null; an integer left out leaves the caller's value as it was.
        GLStub& stub = GLStub::get();
        stub.strings[video::gl::VERSION] = "4.5 (Compatibility Profile) Mesa 22.3.6";
        stub.strings[video::gl::SHADING_LANGUAGE_VERSION] = "4.50";
        stub.strings[video::gl::EXTENSIONS] = "GL_ARB_framebuffer_object GL_ARB_texture_non_power_of_two";
        stub.integers[video::gl::MAX_TEXTURE_IMAGE_UNITS] = 8;
        stub.integers[video::gl::MAX_TEXTURE_SIZE] = 4096;
        stub.integers[video::gl::MAX_VERTEX_ATTRIBS] = 16;
        driver =
            new video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup);
        ASSERT_TRUE(driver->init(video::SGLWindowHandles(), tessel::core::dimension2di(128, 64)));
    }
    void TearDown() override
    {
        // Released before the reset, so GL calls made while it goes away are wiped with the rest
        // and do not reach the next test.
        driver = nullptr;
        GLStub::get().reset();
    }

    boost::intrusive_ptr<video::CWin32GLDriver> driver;
};

TEST_F(GLEngineMatricesDriverTest, FlippedRenderingNegatesTheYRowOfProjectionAndCompensation)
{
    matrix4 projection;
    for (u32 i = 0; i < 16; ++i) {
        projection[i] = static_cast<f32>(i + 1);
    }
    for (bool flipped : {false, true}) {
        driver->setFlipped(flipped);
        driver->setTransform(video::ETS_PROJECTION, projection);
        matrix4 expected = projection;
        matrix4 compensation;
        if (flipped) {
            // Row y of a column-major matrix is elements 1, 5, 9 and 13: here 2, 6, 10 and 14 turn
            // negative. The compensation starts as the identity, so only its element 5 really
            // changes, to -1; the others become -0, which equals 0.
            for (u32 element : {1u, 5u, 9u, 13u}) {
                expected[element] = -expected[element];
                compensation[element] = -compensation[element];
            }
        }
        expectMatrix(driver->getEngineMatrix(78), expected, flipped ? "flipped" : "upright");
        expectMatrix(driver->getEngineMatrix(77), compensation, flipped ? "flipped" : "upright");
        boost::intrusive_ptr<tessel::io::CAttributes> out(new tessel::io::CAttributes(driver.get()));
        driver->serializeAttributes(out.get());
        out->beginGroup("Matrices");
        EXPECT_EQ(out->getMatrix("Projection Compensation"), compensation) << flipped;
        out->endGroup();
    }
    driver->setFlipped(false);
}

TEST_F(GLEngineMatricesDriverTest, TwoDModeRestoresTransformsAndTheBatchingOption)
{
    const matrix4 projection = scale(2, 2, 2);
    const matrix4 view = translation(0, 0, -3);
    const matrix4 world = translation(1, 0, 0);
    for (bool batching : {false, true}) {
        driver->setOption(video::EDO_DYNAMIC_BATCHING, batching);
        // Read back from the driver, so the later check compares with the state in effect just
        // before 2D mode.
        const bool before = driver->getOption(video::EDO_DYNAMIC_BATCHING);
        driver->setTransform(video::ETS_PROJECTION, projection);
        driver->setTransform(video::ETS_VIEW, view);
        driver->setTransform(video::ETS_WORLD, world);
        ASSERT_TRUE(driver->begin2DMode());
        EXPECT_TRUE(driver->is2DMode());
        expectMatrix(driver->getTransform(video::ETS_VIEW), matrix4(), "2D view");
        expectMatrix(driver->getTransform(video::ETS_WORLD), matrix4(), "2D world");
        // Pixel (0, 0) of the 128 x 64 window is the upper left, shifted by
        // three eighths of a pixel.
        const matrix4& ortho = driver->getTransform(video::ETS_PROJECTION);
        // 128 pixels span the clip range of width 2, hence 2 / 128; y is negative because pixel
        // rows count downwards while clip space y points up.
        EXPECT_FLOAT_EQ(ortho[0], 2.0f / 128);
        EXPECT_FLOAT_EQ(ortho[5], -2.0f / 64);
        // The shift is scaled like the pixels: -1 + 0.375 * 2 / 128 = -0.994140625 for x, and 1 -
        // 0.375 * 2 / 64 = 0.98828125 for y.
        EXPECT_FLOAT_EQ(ortho[12], -1.0f + 0.375f * 2.0f / 128);
        EXPECT_FLOAT_EQ(ortho[13], 1.0f - 0.375f * 2.0f / 64);
        expectMatrix(driver->getEngineMatrix(78), ortho, "2D engine projection");
        ASSERT_TRUE(driver->end2DMode());
        EXPECT_FALSE(driver->is2DMode());
        EXPECT_EQ(driver->getOption(video::EDO_DYNAMIC_BATCHING), before) << batching;
        expectMatrix(driver->getTransform(video::ETS_PROJECTION), projection, "projection back");
        expectMatrix(driver->getTransform(video::ETS_VIEW), view, "view back");
        expectMatrix(driver->getEngineMatrix(80), world, "model back");
    }
}

TEST_F(GLEngineMatricesDriverTest, QuantisedPositionsFoldIntoTheModelMatrixUntilTheEnd)
{
    driver->setTransform(video::ETS_WORLD, matrix4());
    // Stored positions decode as stored * 2 + (1, 0, 0), so a stored x of 3 means 7. As the world
    // is the identity, semantic 80 shows the decode alone: scale first, then move.
    driver->beginPositionDecode(tessel::core::vector3df(2, 2, 2), tessel::core::vector3df(1, 0, 0));
    expectMatrix(driver->getEngineMatrix(80), translation(1, 0, 0) * scale(2, 2, 2), "decoding");
    // The inverse undoes the steps in reverse: (7 - 1) * 0.5 = 3.
    expectMatrix(driver->getEngineMatrix(84), scale(0.5f, 0.5f, 0.5f) * translation(-1, 0, 0), "decoding inverse");
    driver->endPositionDecode();
    expectMatrix(driver->getEngineMatrix(80), matrix4(), "after");
    expectMatrix(driver->getEngineMatrix(84), matrix4(), "inverse after");
}

TEST_F(GLEngineMatricesDriverTest, AViewportOfAnotherSizeRebuildsThe2DProjection)
{
    driver->begin2DMode();
    // The viewport changes while 2D mode is already on: the x scale must go from 2 / 128 to 2 / 32
    // = 0.0625 without another begin2DMode.
    driver->getCurrentRenderTarget()->setViewport(tessel::core::recti(0, 0, 32, 32));
    EXPECT_FLOAT_EQ(driver->getTransform(video::ETS_PROJECTION)[0], 2.0f / 32);
    driver->end2DMode();
}

TEST(GLEngineValuesTest, NormalisationFactorsByComponentType)
{
    using video::CProgrammableGLDriver;
    EXPECT_FLOAT_EQ(CProgrammableGLDriver::getNormalisationFactor(video::ECT_BYTE), 1.0f / 127);
    EXPECT_FLOAT_EQ(CProgrammableGLDriver::getNormalisationFactor(video::ECT_UNSIGNED_BYTE), 1.0f / 255);
    EXPECT_FLOAT_EQ(CProgrammableGLDriver::getNormalisationFactor(video::ECT_UNSIGNED_SHORT), 1.0f / 65535);
    // The largest int, 2147483647, has no exact float and rounds to 2147483648, so that is the
    // divisor.
    EXPECT_FLOAT_EQ(CProgrammableGLDriver::getNormalisationFactor(video::ECT_INT), 1.0f / 2147483648.0f);
    EXPECT_FLOAT_EQ(CProgrammableGLDriver::getNormalisationFactor(video::ECT_FLOAT), 1.0f);
    EXPECT_FLOAT_EQ(CProgrammableGLDriver::getNormalisationFactor(video::ECT_NONE), 1.0f);
}

TEST(GLEngineValuesTest, TexCoordDecodeFoldsIntoScaleAndOffsetValues)
{
    // A stored coordinate q decodes to q * s + o. Under a scale S and offset O the result is q *
    // (s * S) + (o * S + O), so scales are multiplied by s and offsets grow by o * S.
    const f32 s[3] = {2, 4, 8};
    const f32 o[3] = {0.5f, 0.25f, 1};
    struct SCase {
        const char* name;
        u32 semantic;
        u32 components;
        f32 value[4];
        f32 expected[4];
    };
    // In order: the offsets after a scale of the same record are scaled by it.
    const SCase cases[] = {
        {"offset before any scale", 57, 2, {1, 1, 0, 0}, {1.5f, 1.25f, 0, 0}},
        {"scale float2", 56, 2, {3, 5, 0, 0}, {6, 20, 0, 0}},
        {"offset after the scale", 57, 2, {1, 1, 0, 0}, {2.5f, 2.25f, 0, 0}},
        {"scale float3", 56, 3, {1, 1, 2, 0}, {2, 4, 16, 0}},
        {"offset float4 keeps w", 57, 4, {0, 0, 0, 7}, {0.5f, 0.25f, 2, 7}},
        {"scale offset", 55, 4, {2, 3, 0.5f, 0.25f}, {4, 12, 1.5f, 1}},
        {"another semantic", 2, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    // One object runs through all rows because it remembers the last scale of a record, so
    // reordering rows changes what is expected. After the scale (3, 5), the offset (1, 1) becomes
    // 1 + 0.5 * 3 = 2.5 and 1 + 0.25 * 5 = 2.25. The row for 55 carries its own scale: 0.5 + 0.5 *
    // 2 = 1.5.
    video::CGLTexCoordDecode decode;
    for (const SCase& c : cases) {
        f32 out[4] = {};
        decode.apply(c.semantic, c.components, 1, s, o, c.value, out);
        for (u32 i = 0; i < c.components; ++i) {
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.name << " " << i;
        }
    }
    // Another upload starts without remembered scales.
    decode.reset();
    f32 out[2] = {};
    const f32 one[2] = {1, 1};
    decode.apply(57, 2, 1, s, o, one, out);
    EXPECT_FLOAT_EQ(out[0], 1.5f);
}

// A texture matrix sent for quantised coordinates gives the stored
// coordinates the place the decoded ones have under the original matrix.
TEST(GLEngineValuesTest, ATextureMatrixDecodesTheCoordinatesFirst)
{
    struct SCase {
        const char* name;
        u32 size;
        f32 s[2];
        f32 o[2];
    };
    const SCase cases[] = {
        {"3x3", 3, {2, 2}, {0.5f, 0.5f}},
        {"4x4", 4, {2, 2}, {0.5f, 0.5f}},
        {"4x4 uneven", 4, {0.25f, 3}, {-1, 2}},
    };
    for (const SCase& c : cases) {
        // An affine 2D transform: (a, b), (c, d) and the translation, laid
        // out by the matrix size (the translation in the third column).
        const u32 n = c.size;
        // Column i starts at i * n. The coordinate is taken as (u, v, 1), so the translation is in
        // column 2 for both sizes: with n = 4 it is in elements 8 and 9, not 12 and 13.
        f32 m[16] = {};
        m[0] = 1.5f;
        m[1] = 0.5f;
        m[n] = -0.25f;
        m[n + 1] = 2;
        m[2 * n] = 3;
        m[2 * n + 1] = -4;
        m[2 * n + 2] = 1;
        if (n == 4) {
            m[15] = 1;
        }
        f32 decoded[16] = {};
        // Folding scales column 0 by s[0] and column 1 by s[1], and column 2 gains column 0 * o[0]
        // + column 1 * o[1]. In the first case element 2 * n becomes 3 + 1.5 * 0.5 - 0.25 * 0.5 =
        // 3.625.
        video::CGLTexCoordDecode::decodeThenTransform(n, m, c.s, c.o, decoded);
        const auto apply = [n](const f32* matrix, f32 u, f32 v, u32 row) {
            return matrix[row] * u + matrix[n + row] * v + matrix[2 * n + row];
        };
        for (const f32 u : {0.0f, 1.0f, 7.0f}) {
            for (const f32 v : {0.0f, -3.0f}) {
                const f32 du = u * c.s[0] + c.o[0];
                const f32 dv = v * c.s[1] + c.o[1];
                for (u32 row = 0; row < 2; ++row) {
                    EXPECT_FLOAT_EQ(apply(decoded, u, v, row), apply(m, du, dv, row)) << c.name;
                }
            }
        }
        // The third row, 0 0 1, must survive the folding, or the result would no longer be affine.
        EXPECT_FLOAT_EQ(decoded[2], m[2]) << c.name;
        EXPECT_FLOAT_EQ(decoded[2 * n + 2], 1) << c.name;
    }
}

// Only a texture coordinate set whose decode is flagged has a record.
TEST(GLEngineValuesTest, DecodeRecordsBelongToFlaggedTextureCoordinateSets)
{
    boost::intrusive_ptr<video::CVertexStreams> streams;
    ASSERT_TRUE(video::createVertexStreams(
        streams, 2, (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) | (1u << (video::EVA_TEXCOORD0 + 1))));
    // Positions and set 1 decoded, set 0 not.
    streams->setFlags(static_cast<tessel::u16>(video::CVertexStreams::EVSF_POSITION_SCALE_OFFSET | (1u << 4)));
    struct SCase {
        u32 attribute;
        u32 record;
    };
    const u32 none = video::CGLTexCoordDecode::RECORD_COUNT;
    // Positions have no record even when flagged. Set 2 is not among the attributes the streams
    // were created with.
    const SCase cases[] = {
        {video::EVA_POSITION, none},
        {video::EVA_TEXCOORD0, none},
        {video::EVA_TEXCOORD0 + 1, 2},
        {video::EVA_TEXCOORD0 + 2, none},
        {0xFFFF, none},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(video::CGLTexCoordDecode::findRecord(*streams, c.attribute), c.record) << c.attribute;
    }
}

// The last check passes 0x80000000 + 500 = 2147484148 ms, about 2147484.1 s, which would be
// negative if read as signed. Floats of that size are 0.25 apart, which the tolerance of 1 covers.
TEST(GLEngineValuesTest, ImageCoordinatesCameraPlanesAndTime)
{
    f32 coordinates[4];
    video::CProgrammableGLDriver::getImageTextureCoordinates(tessel::core::rectf(0, 0, 8, 8),
                                                             tessel::core::dimension2di(64, 64), coordinates);
    EXPECT_FLOAT_EQ(coordinates[0], 0.0f);
    EXPECT_FLOAT_EQ(coordinates[1], 0.0f);
    EXPECT_FLOAT_EQ(coordinates[2], 0.125f);
    EXPECT_FLOAT_EQ(coordinates[3], 0.125f);

    // A GL perspective projection with near 1 and far 100.
    const f32 nearPlane = 1.0f;
    const f32 farPlane = 100.0f;
    matrix4 projection;
    // Elements 10 and 14 carry the planes: here they are -101 / 99 and -200 / 99. Near is e14 /
    // (e10 - 1) = 1 and far is e14 / (e10 + 1) = 100.
    projection[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    projection[11] = -1.0f;
    projection[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    projection[15] = 0.0f;
    f32 planes[2];
    video::CProgrammableGLDriver::getCameraNearFar(projection, planes);
    EXPECT_NEAR(planes[0], nearPlane, 1e-4f);
    EXPECT_NEAR(planes[1], farPlane, 1e-2f);

    // Past 2^31 ms the count stays positive.
    EXPECT_NEAR(video::CProgrammableGLDriver::getTimeSeconds(0x80000000u + 500u), 2147484.0f, 1.0f);
}

}  // namespace
