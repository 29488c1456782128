/*
 * Checks 4x4 matrices stored column after column, with the translation in elements 12 to 14. Small
 * helpers build translations, rotations and seeded random matrices, which the tests feed to
 * constructors, inversion, products, projections, cameras and box transforms. Results that go
 * through trigonometry are compared within a tolerance. Products and tight boxes are instead
 * compared exactly with a reference computed in the test, so a change in the order or precision of
 * their sums can fail here.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>

#include <gtest/gtest.h>

#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"

namespace tessel::core {
namespace {

matrix4 translation(f32 x, f32 y, f32 z)
{
    // Default construction gives the identity, so only the translation elements differ from it.
    matrix4 m;
    m.setTranslation(vector3df(x, y, z));
    return m;
}

matrix4 rotationDegrees(f32 x, f32 y, f32 z)
{
    matrix4 m;
    m.setRotationDegrees(vector3df(x, y, z));
    return m;
}

matrix4 randomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<f32> dist(-2.0f, 2.0f);
    // The elements start unset, which is fine because the loop writes all 16. Callers pass a
    // generator with a fixed seed, so a failing draw can be repeated.
    matrix4 m(EMC_NOTHING);
    for (f32& e : m.M)
        e = dist(rng);
    return m;
}

void expectNear(const matrix4& a, const matrix4& b, f32 tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

void expectNear(const vector3df& a, const vector3df& b, f32 tolerance)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

// Builds a matrix in storage that held a known pattern, so that modes which
// leave the elements alone can be observed.
template <class... Args>
matrix4 constructOverPattern(Args... args)
{
    // Placement new needs storage aligned for the type, which a plain byte array does not promise.
    alignas(matrix4) unsigned char storage[sizeof(matrix4)];
    for (size_t i = 0; i < sizeof(storage); ++i)
        storage[i] = 0x3F;
    // Keeps the pattern stores from being dropped as dead before construction.
    asm volatile("" : : "r"(storage) : "memory");
    matrix4* m = new (storage) matrix4(args...);
    // And makes the elements be read back from memory, not assumed unset.
    asm volatile("" : : "r"(storage) : "memory");
    // Returns a copy, because the storage ends with this call.
    return *m;
}

TEST(Matrix4, ModeConstructor)
{
    f32 pattern;
    const unsigned char bytes[4] = {0x3F, 0x3F, 0x3F, 0x3F};
    // Copies the bits to get the float that four 0x3F bytes form. It is finite and nonzero, so it
    // compares equal to itself and differs from the elements of both the zero and the identity
    // matrix.
    std::memcpy(&pattern, bytes, sizeof(pattern));
    matrix4 patternMatrix(EMC_ZERO);
    for (f32& e : patternMatrix.M)
        e = pattern;

    struct Case {
        s32 mode;
        const char* expected;
    };
    // Modes 0 and 1 leave the storage alone and 6 clears it; the other values tried, including the
    // out-of-range 7 and -1, give the identity.
    const Case cases[] = {
        {0, "pattern"},  {1, "pattern"}, {2, "identity"}, {3, "identity"},  {4, "identity"},
        {5, "identity"}, {6, "zero"},    {7, "identity"}, {-1, "identity"},
    };
    for (const Case& c : cases) {
        const matrix4 m = constructOverPattern(static_cast<E_MATRIX4_CONSTRUCTOR>(c.mode));
        const std::string expected = c.expected;
        if (expected == "pattern")
            EXPECT_EQ(m, patternMatrix) << "mode " << c.mode;
        else if (expected == "zero")
            EXPECT_EQ(m, matrix4(EMC_ZERO)) << "mode " << c.mode;
        else
            EXPECT_TRUE(m.isIdentity()) << "mode " << c.mode;
    }
    EXPECT_TRUE(matrix4().isIdentity());
    // Evaluated at compile time, so the constant must stay usable in constant expressions.
    static_assert(IdentityMatrix.M[0] == 1.0f && IdentityMatrix.M[1] == 0.0f && IdentityMatrix.M[15] == 1.0f);
    EXPECT_TRUE(IdentityMatrix.isIdentity());
}

TEST(Matrix4, ConstructorFromAnotherMatrix)
{
    // Rotation and translation together make the source differ from its transpose and its inverse,
    // so a mix-up of modes cannot pass unnoticed.
    matrix4 source = rotationDegrees(10, 20, 30);
    source.setTranslation(vector3df(1, 2, 3));
    matrix4 inverse(EMC_NOTHING);
    ASSERT_TRUE(source.getInverse(inverse));

    EXPECT_EQ(matrix4(source, EMC_COPY), source);
    EXPECT_TRUE(matrix4(source, EMC_IDENTITY).isIdentity());
    EXPECT_EQ(matrix4(source, EMC_TRANSPOSED), source.getTransposed());
    EXPECT_EQ(matrix4(source, EMC_INVERSE), inverse);
    EXPECT_EQ(matrix4(source, EMC_INVERSE_TRANSPOSED), inverse.getTransposed());
    EXPECT_EQ(matrix4(source, EMC_ZERO), matrix4(EMC_ZERO));
    // With a source matrix, out-of-range modes differ by side: -3 gives the identity, while 9
    // below leaves the elements untouched, as EMC_NOTHING does.
    EXPECT_TRUE(matrix4(source, static_cast<E_MATRIX4_CONSTRUCTOR>(-3)).isIdentity());
    f32 pattern;
    const unsigned char bytes[4] = {0x3F, 0x3F, 0x3F, 0x3F};
    std::memcpy(&pattern, bytes, sizeof(pattern));
    EXPECT_EQ(constructOverPattern(source, EMC_NOTHING)[5], pattern);
    EXPECT_EQ(constructOverPattern(source, static_cast<E_MATRIX4_CONSTRUCTOR>(9))[5], pattern);
}

TEST(Matrix4, SingularMatricesFailToInvert)
{
    // Determinant 1e-9, below the 1e-8 threshold.
    matrix4 nearlySingular;
    nearlySingular.setScale(vector3df(1e-3f, 1e-3f, 1e-3f));
    const matrix4 zeros(EMC_ZERO);
    // A constructor has no result to report failure with, so a singular source gives all zeros.
    // getInverse instead returns false and leaves its output alone, as checked next.
    EXPECT_EQ(matrix4(nearlySingular, EMC_INVERSE), zeros);
    EXPECT_EQ(matrix4(nearlySingular, EMC_INVERSE_TRANSPOSED), zeros);

    matrix4 out = translation(7, 8, 9);
    const matrix4 before = out;
    EXPECT_FALSE(nearlySingular.getInverse(out));
    EXPECT_EQ(out, before);
    matrix4 inPlace = nearlySingular;
    EXPECT_FALSE(inPlace.makeInverse());
    EXPECT_EQ(inPlace, nearlySingular);

    // Just above the threshold still inverts.
    matrix4 small;
    // The determinant is 1e-2 * 1e-2 * 1e-3 = 1e-7, ten times the threshold.
    small.setScale(vector3df(1e-2f, 1e-2f, 1e-3f));
    EXPECT_TRUE(small.getInverse(out));

    matrix4 withNaN;
    // Comparisons with NaN are false, so a bare "is it below the threshold" test would let this
    // matrix through; it must be refused as well.
    withNaN[0] = std::numeric_limits<f32>::quiet_NaN();
    // The successful inversion above overwrote the output, so the marker value is restored first.
    out = before;
    EXPECT_FALSE(withNaN.getInverse(out));
    EXPECT_EQ(out, before);
}

TEST(Matrix4, InverseOfTranslationAndOfGeneralMatrices)
{
    matrix4 out(EMC_ZERO);
    ASSERT_TRUE(translation(1, 2, 3).getInverse(out));
    EXPECT_EQ(out, translation(-1, -2, -3));

    // Starts as something other than the identity, to prove that the output is written even when
    // the source is the identity.
    matrix4 identityOut = translation(5, 5, 5);
    EXPECT_TRUE(matrix4().getInverse(identityOut));
    EXPECT_TRUE(identityOut.isIdentity());

    std::mt19937 rng(1234);
    for (int i = 0; i < 50; ++i) {
        // A strong diagonal keeps the draws well conditioned.
        matrix4 m = randomMatrix(rng);
        // Index 5 * d walks the diagonal: 0, 5, 10 and 15.
        for (int d = 0; d < 4; ++d)
            m[5 * d] += 6.0f;
        matrix4 inverse(EMC_NOTHING);
        ASSERT_TRUE(m.getInverse(inverse));
        // Both orders are checked, since the product depends on the order of its operands.
        expectNear(m * inverse, matrix4(), 1e-5f);
        expectNear(inverse * m, matrix4(), 1e-5f);
        matrix4 inPlace = m;
        ASSERT_TRUE(inPlace.makeInverse());
        EXPECT_EQ(inPlace, inverse);
    }
}

TEST(Matrix4, ProductAppliesTheRightOperandFirst)
{
    const matrix4 t = translation(1, 0, 0);
    const matrix4 r = rotationDegrees(0, 0, 90);
    // Here the rotation comes first: (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 1, 0). In
    // the other order it moves to (2, 0, 0) and then turns to (0, 2, 0).
    vector3df v(1, 0, 0);
    (t * r).transformVect(v);
    expectNear(v, vector3df(1, 1, 0), 1e-6f);
    v.set(1, 0, 0);
    (r * t).transformVect(v);
    expectNear(v, vector3df(0, 2, 0), 1e-6f);

    // Element formula R[4c + r] = sum A[4k + r] B[4c + k].
    std::mt19937 rng(99);
    const matrix4 a = randomMatrix(rng);
    const matrix4 b = randomMatrix(rng);
    const matrix4 p = a * b;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            f64 sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<f64>(a[4 * k + row]) * b[4 * c + k];
            // Exact equality holds only if the product also sums in f64, in the order of k, and
            // rounds to f32 once at the end. The product of two f32 values is exact in f64.
            EXPECT_EQ(p[4 * c + row], static_cast<f32>(sum));
        }
    }
    // Many draws over a wide range of magnitudes, where float sums would
    // lose what the f64 sums keep.
    for (int draw = 0; draw < 500; ++draw) {
        matrix4 x = randomMatrix(rng);
        matrix4 y = randomMatrix(rng);
        for (int i = 0; i < 16; ++i) {
            // Scales by a power of two from 2^-20 to 2^19, which changes the magnitude but not the
            // significant digits.
            x[i] = std::ldexp(x[i], int(rng() % 40) - 20);
            y[i] = std::ldexp(y[i], int(rng() % 40) - 20);
        }
        const matrix4 xy = x * y;
        for (int i = 0; i < 16; ++i) {
            const int c = i / 4;
            const int row = i % 4;
            const f64 sum = static_cast<f64>(x[row]) * y[4 * c] + static_cast<f64>(x[4 + row]) * y[4 * c + 1] +
                            static_cast<f64>(x[8 + row]) * y[4 * c + 2] + static_cast<f64>(x[12 + row]) * y[4 * c + 3];
            ASSERT_EQ(xy[i], static_cast<f32>(sum)) << draw << " " << i;
        }
    }

    // The destination may be either operand. Elements written too early would spoil values that
    // later sums still have to read.
    matrix4 aliased = a;
    aliased.multiply(aliased, b);
    EXPECT_EQ(aliased, p);
    aliased = b;
    aliased.multiply(a, aliased);
    EXPECT_EQ(aliased, p);
    aliased = a;
    aliased *= b;
    EXPECT_EQ(aliased, p);
}

TEST(Matrix4, AccessorsAndPartialSetters)
{
    matrix4 m(EMC_ZERO);
    // Each element holds its own index, so a value read back tells where it came from.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<f32>(i);
    EXPECT_EQ(m(3, 2), 14.0f);  // column 3, row 2
    EXPECT_EQ(m(0, 3), 3.0f);
    const matrix4 t = m.getTransposed();
    // Element 1 is column 0, row 1, which takes column 1, row 0 of the source, index 4. Likewise
    // 14 takes index 4 * 2 + 3 = 11.
    EXPECT_EQ(t[1], 4.0f);
    EXPECT_EQ(t[14], 11.0f);
    matrix4 tOut;
    m.getTransposed(tOut);
    EXPECT_EQ(tOut, t);

    matrix4 partial = m;
    partial.setTranslation(vector3df(-1, -2, -3));
    EXPECT_EQ(partial.getTranslation(), vector3df(-1, -2, -3));
    EXPECT_EQ(partial[15], 15.0f);
    // Replaces the diagonal rather than multiplying it, and leaves neighbours such as element 1 as
    // they were.
    partial.setScale(vector3df(7, 8, 9));
    EXPECT_EQ(partial[0], 7.0f);
    EXPECT_EQ(partial[5], 8.0f);
    EXPECT_EQ(partial[10], 9.0f);
    EXPECT_EQ(partial[1], 1.0f);

    matrix4 rotated = m;
    rotated.setRotationDegrees(vector3df(10, 20, 30));
    // The setter must leave the bottom row (3, 7, 11, 15) and the translation (12 to 14) alone.
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(rotated[i], m[i]) << "element " << i;

    matrix4 scaled;
    scaled.scaleRows(vector3df(2, 3, 4));
    matrix4 diagonal;
    diagonal.setScale(vector3df(2, 3, 4));
    EXPECT_EQ(scaled, diagonal);
    matrix4 full = m;
    full.scaleRows(vector3df(2, 3, 4));
    // The X factor applies to elements 0 to 2, Y to 4 to 6 and Z to 8 to 10: 1 * 2, 6 * 3 and 9 *
    // 4. Elements 12 and 3 keep their values.
    EXPECT_EQ(full[1], 2.0f);
    EXPECT_EQ(full[6], 18.0f);
    EXPECT_EQ(full[9], 36.0f);
    EXPECT_EQ(full[12], 12.0f);
    EXPECT_EQ(full[3], 3.0f);

    matrix4 rs = rotationDegrees(30, 40, 50);
    rs.scaleRows(vector3df(2, 3, 4));
    // The columns of a rotation have length 1, so after scaling their lengths are the factors
    // themselves.
    expectNear(rs.getScale(), vector3df(2, 3, 4), 1e-5f);
}

TEST(Matrix4, RotationMatchesTheAxisProduct)
{
    // Rz * Ry * Rx: about X first.
    const matrix4 combined = rotationDegrees(30, 40, 50);
    const matrix4 rx = rotationDegrees(30, 0, 0);
    const matrix4 ry = rotationDegrees(0, 40, 0);
    const matrix4 rz = rotationDegrees(0, 0, 50);
    expectNear(combined, rz * ry * rx, 1e-6f);

    vector3df v(0, 1, 0);
    rotationDegrees(90, 0, 0).rotateVectInPlace(v);
    expectNear(v, vector3df(0, 0, 1), 1e-6f);
}

TEST(Matrix4, RotationDegreesRoundTrip)
{
    struct Case {
        vector3df in, expected;
    };
    // Angles come back in the range from 0 up to but not including 360, so -30 returns as 330, and
    // -60 and -120 as 300 and 240.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},           {{0, 90, 0}, {0, 90, 0}},  // degenerate branch
        {{-30, 0, 0}, {330, 0, 0}},       {{10, 20, 30}, {10, 20, 30}},
        {{350, 80, 200}, {350, 80, 200}}, {{45, -60, -120}, {45, 300, 240}},
    };
    for (const Case& c : cases) {
        const vector3df out = rotationDegrees(c.in.X, c.in.Y, c.in.Z).getRotationDegrees();
        expectNear(out, c.expected, 2e-3f);
    }
    EXPECT_EQ(matrix4().getRotationDegrees(), vector3df(0, 0, 0));

    // The result stays below 360 even when a tiny negative angle rounds up.
    const vector3df tiny = rotationDegrees(-1e-6f, 0, 0).getRotationDegrees();
    EXPECT_GE(tiny.X, 0.0f);
    EXPECT_LT(tiny.X, 360.0f);
}

TEST(Matrix4, VectorTransforms)
{
    matrix4 m = rotationDegrees(0, 0, 90);
    m.setTranslation(vector3df(10, 20, 30));
    m[3] = 5.0f;  // the bottom row is ignored for points
    vector3df out;
    m.transformVect(out, vector3df(1, 0, 0));
    // The rotation turns (1, 0, 0) into (0, 1, 0), and the translation then adds (10, 20, 30).
    expectNear(out, vector3df(10, 21, 30), 1e-5f);
    vector3df inPlace(1, 0, 0);
    m.transformVect(inPlace);
    EXPECT_EQ(inPlace, out);
    // Directions take the rotation without the translation; the inverse form then brings the
    // vector back in place.
    m.rotateVect(out, vector3df(1, 0, 0));
    expectNear(out, vector3df(0, 1, 0), 1e-6f);
    m.inverseRotateVect(out);
    expectNear(out, vector3df(1, 0, 0), 1e-6f);

    vector4df h;
    m.transformVect(h, vector4df(1, 0, 0, 1));
    EXPECT_NEAR(h.Y, 21.0f, 1e-5f);
    // The four-component form does use the bottom row: W = 5 * 1 from X plus 1 * 1 from W.
    EXPECT_EQ(h.W, 5.0f + 1.0f);
}

TEST(Matrix4, PerspectiveAndOrthographicProjections)
{
    matrix4 p(EMC_NOTHING);
    // A field of view of 90 degrees gives a Y scale of 1 / tan(45) = 1, and the aspect of 2 halves
    // it for X. The depth terms are (3 + 1) / (1 - 3) = -2 and 2 * 3 * 1 / (1 - 3) = -3.
    matrix4::setPerspective(p, PI / 2, 2.0f, 1.0f, 3.0f);
    matrix4 expected(EMC_ZERO);
    expected(0, 0) = 0.5f;
    expected(1, 1) = 1.0f;
    expected(2, 2) = -2.0f;
    expected(2, 3) = -1.0f;
    expected(3, 2) = -3.0f;
    expectNear(p, expected, 1e-6f);

    // Near maps to -1 and far to +1 in clip depth.
    auto clipDepth = [](const matrix4& m, f32 z) {
        vector4df c;
        m.transformVect(c, vector4df(0, 0, z, 1));
        return c.Z / c.W;
    };
    matrix4 rh;
    rh.buildProjectionMatrixPerspectiveFovRH(1.0f, 1.0f, 0.5f, 100.0f);
    // Right-handed views look along negative Z, so the near plane lies at -0.5; the left-handed
    // ones below take positive depths.
    EXPECT_NEAR(clipDepth(rh, -0.5f), -1.0f, 1e-5f);
    EXPECT_NEAR(clipDepth(rh, -100.0f), 1.0f, 1e-5f);
    matrix4 lh;
    lh.buildProjectionMatrixPerspectiveFovLH(1.0f, 1.0f, 0.5f, 100.0f);
    EXPECT_NEAR(clipDepth(lh, 0.5f), -1.0f, 1e-5f);
    EXPECT_NEAR(clipDepth(lh, 100.0f), 1.0f, 1e-5f);
    matrix4 orh;
    orh.buildProjectionMatrixOrthoRH(4.0f, 2.0f, 1.0f, 11.0f);
    EXPECT_NEAR(clipDepth(orh, -1.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(clipDepth(orh, -11.0f), 1.0f, 1e-6f);
    // The X scale is 2 / width = 2 / 4.
    EXPECT_EQ(orh[0], 0.5f);
    matrix4 olh;
    olh.buildProjectionMatrixOrthoLH(4.0f, 2.0f, 1.0f, 11.0f);
    EXPECT_NEAR(clipDepth(olh, 11.0f), 1.0f, 1e-6f);
}

TEST(Matrix4, LookAtPutsTheTargetOnTheViewAxis)
{
    const vector3df eye(1, 2, 3);
    // The target lies (3, 0, -4) from the eye, a distance of 5. It must land at Z = -5 in the
    // right-handed view and at +5 in the left-handed one.
    const vector3df target(4, 2, -1);
    matrix4 rh;
    rh.buildCameraLookAtMatrixRH(eye, target, vector3df(0, 1, 0));
    vector3df v = target;
    rh.transformVect(v);
    expectNear(v, vector3df(0, 0, -5), 1e-5f);
    // The view direction is level, so a point one unit above the eye stays exactly one unit up in
    // view space.
    v = eye + vector3df(0, 1, 0);
    rh.transformVect(v);
    expectNear(v, vector3df(0, 1, 0), 1e-5f);

    matrix4 lh;
    lh.buildCameraLookAtMatrixLH(eye, target, vector3df(0, 1, 0));
    v = target;
    lh.transformVect(v);
    expectNear(v, vector3df(0, 0, 5), 1e-5f);
}

TEST(Matrix4, BoxTransforms)
{
    matrix4 m = rotationDegrees(0, 0, 90);
    m.setTranslation(vector3df(10, 0, 0));
    aabbox3df box(vector3df(0, 0, 0), vector3df(2, 1, 1));
    aabbox3df exact = box;
    m.transformBoxEx(exact);
    // The quarter turn maps x to -y and y to x. X therefore spans -1 to 0, moved by 10 to 9 to 10,
    // and Y spans 0 to 2.
    expectNear(exact.MinEdge, vector3df(9, 0, 0), 1e-5f);
    expectNear(exact.MaxEdge, vector3df(10, 2, 1), 1e-5f);

    // The tight box is, per output axis, the translation plus the smaller
    // (larger) of each pair of products, summed in axis order: pinned bit for
    // bit over many draws, zeros of both signs included.
    std::mt19937 rng(5);
    for (int draw = 0; draw < 300; ++draw) {
        matrix4 t = randomMatrix(rng);
        // Puts a zero into one of the first 12 elements, so the translation is never cleared; the
        // sign alternates from draw to draw.
        t[int(rng() % 12)] = (draw & 1) ? -0.0f : 0.0f;
        const f32 x = f32(int(rng() % 7) - 3), y = f32(int(rng() % 7) - 3), z = f32(int(rng() % 7) - 3);
        // The X extent can be 0, which makes some boxes flat.
        const aabbox3df source(vector3df(x, y, z), vector3df(x + f32(rng() % 3), y + 1.5f, z + 0.25f));
        f32 low[3] = {t[12], t[13], t[14]};
        f32 high[3] = {t[12], t[13], t[14]};
        const f32 from[3] = {source.MinEdge.X, source.MinEdge.Y, source.MinEdge.Z};
        const f32 to[3] = {source.MaxEdge.X, source.MaxEdge.Y, source.MaxEdge.Z};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Element 4 * j + i is what input axis j adds to output axis i.
                const f32 a = t[4 * j + i] * from[j];
                const f32 b = t[4 * j + i] * to[j];
                // On a tie the low sum takes b and the high sum takes a. This covers products that
                // are zeros of opposite sign, which compare equal.
                low[i] += a < b ? a : b;
                high[i] += a < b ? b : a;
            }
        }
        aabbox3df transformed = source;
        t.transformBoxEx(transformed);
        const f32 got[6] = {transformed.MinEdge.X, transformed.MinEdge.Y, transformed.MinEdge.Z,
                            transformed.MaxEdge.X, transformed.MaxEdge.Y, transformed.MaxEdge.Z};
        const f32 want[6] = {low[0], low[1], low[2], high[0], high[1], high[2]};
        // Compares bits, so even a difference between 0 and -0, which == would accept, fails.
        ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << draw;
    }

    aabbox3df moved = box;
    translation(1, 2, 3).transformBox(moved);
    EXPECT_EQ(moved, aabbox3df(vector3df(1, 2, 3), vector3df(3, 3, 4)));
    aabbox3df mirrored = box;
    matrix4 flip;
    flip.setScale(vector3df(-1, 1, 1));
    flip.transformBox(mirrored);
    // Mirroring swaps the X edges, 0 to 2 becoming -2 to 0, so the minimum and maximum must be
    // sorted again.
    EXPECT_EQ(mirrored, aabbox3df(vector3df(-2, 0, 0), vector3df(0, 1, 1)));
}

}  // namespace
}  // namespace tessel::core
