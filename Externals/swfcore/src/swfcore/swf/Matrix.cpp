/*
 * Implements a 2 by 3 affine transform, in which x' = a*x + b*y + tx and y' = c*x + d*y + ty.
 * read() decodes the packed SWF form, with the translation in pixels. concatenate() and
 * setInverse() are the base for chaining transforms and for mapping points back. Results are
 * computed in double and stored through set_finite_float().
 */
#include "swfcore/swf/Matrix.h"

#include <algorithm>
#include <cmath>

#include "swfcore/core/FiniteFloat.h"
#include "swfcore/core/Stream.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

void Matrix::read(Stream& in)
{
    in.align();
    // Parts missing from the stream keep their identity values.
    setIdentity();
    if (in.readBit()) {
        const int bits = int(in.readUInt(5));
        a = set_finite_float(in.readSInt(bits) / 65536.0);
        d = set_finite_float(in.readSInt(bits) / 65536.0);
    }
    if (in.readBit()) {
        const int bits = int(in.readUInt(5));
        // The stream holds c before b, and both are 16.16 fixed point: 98304 / 65536 = 1.5.
        c = set_finite_float(in.readSInt(bits) / 65536.0);
        b = set_finite_float(in.readSInt(bits) / 65536.0);
    }
    const int bits = int(in.readUInt(5));
    if (bits > 0) {
        tx = set_finite_float(in.readSInt(bits) / 20.0);
        ty = set_finite_float(in.readSInt(bits) / 20.0);
    }
}

// A rotated rectangle is no longer upright, so all four corners are transformed and the result is
// the upright box around them. It starts from the first corner, so that no other point gets
// included.
void Matrix::transformRect(Rect& rect) const
{
    const float xs[4] = {rect.xMin, rect.xMax, rect.xMax, rect.xMin};
    const float ys[4] = {rect.yMin, rect.yMin, rect.yMax, rect.yMax};
    Rect out;
    transformPoint(out.xMin, out.yMin, xs[0], ys[0]);
    out.xMax = out.xMin;
    out.yMax = out.yMin;
    for (int i = 1; i < 4; ++i) {
        float x = 0.0f;
        float y = 0.0f;
        transformPoint(x, y, xs[i], ys[i]);
        out.expandToPoint(x, y);
    }
    rect = out;
}

void Matrix::setInverse(const Matrix& m)
{
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    // A matrix that flattens the plane has no inverse; the fallback only undoes the translation.
    // tx and ty are saved first because m may be this same matrix.
    if (det == 0.0) {
        const float x = m.tx;
        const float y = m.ty;
        setIdentity();
        tx = set_finite_float(-double(x));
        ty = set_finite_float(-double(y));
        return;
    }
    // Most placements neither scale nor skew; their inverse needs no
    // division (1 / 1 is exactly 1, so the result is the same).
    const double k = det == 1.0 ? 1.0 : 1.0 / det;
    // The copy lets a matrix be inverted in place.
    const Matrix src = m;
    a = set_finite_float(src.d * k);
    d = set_finite_float(src.a * k);
    b = set_finite_float(-src.b * k);
    c = set_finite_float(-src.c * k);
    // Uses the new a and b, so it must follow them. For scale 2 and tx = 10, a becomes 0.5 and tx
    // becomes -(0.5 * 10) = -5.
    tx = set_finite_float(-(double(a) * src.tx + double(b) * src.ty));
    ty = set_finite_float(-(double(c) * src.tx + double(d) * src.ty));
}

void Matrix::inverseTransformPoint(float& outX, float& outY, float x, float y) const
{
    Matrix inverse;
    inverse.setInverse(*this);
    inverse.transformPoint(outX, outY, x, y);
}

// The result applies inner first and then the old value of this matrix. inner must be a different
// object, since it is read after a has been overwritten.
void Matrix::concatenate(const Matrix& inner)
{
    const Matrix outer = *this;
    a = set_finite_float(double(outer.a) * inner.a + double(outer.b) * inner.c);
    b = set_finite_float(double(outer.a) * inner.b + double(outer.b) * inner.d);
    c = set_finite_float(double(outer.c) * inner.a + double(outer.d) * inner.c);
    d = set_finite_float(double(outer.c) * inner.b + double(outer.d) * inner.d);
    tx = set_finite_float(double(outer.a) * inner.tx + double(outer.b) * inner.ty + outer.tx);
    ty = set_finite_float(double(outer.c) * inner.tx + double(outer.d) * inner.ty + outer.ty);
}

float Matrix::getXScale() const
{
    const float scale = std::sqrt(a * a + b * b);
    return getDeterminant() < 0.0f ? -scale : scale;
}

float Matrix::getYScale() const
{
    return std::sqrt(c * c + d * d);
}

float Matrix::getRotation() const
{
    // With a negative determinant a is negated, so a plain horizontal flip (a = -1, d = 1) gives
    // an angle of 0 and not pi.
    return getDeterminant() < 0.0f ? std::atan2(c, -a) : std::atan2(c, a);
}

float Matrix::getMaxScale() const
{
    return std::sqrt(std::max(a * a + b * b, c * c + d * d));
}

// Scales first, then turns by angle in radians. Scales 2 and 3 with a quarter turn send (1, 0) to
// (0, 2) and (0, 1) to (-3, 0). The translation is left alone.
void Matrix::setScaleRotation(float xScale, float yScale, float angle)
{
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    a = set_finite_float(xScale * cosine);
    b = set_finite_float(-yScale * sine);
    c = set_finite_float(xScale * sine);
    d = set_finite_float(yScale * cosine);
}

// Each entry is blended by itself, not as scale and angle: halfway between no turn and a half
// turn, a and d are 0.
void Matrix::lerp(const Matrix& m0, const Matrix& m1, float t)
{
    a = set_finite_float(m0.a + (m1.a - m0.a) * double(t));
    b = set_finite_float(m0.b + (m1.b - m0.b) * double(t));
    tx = set_finite_float(m0.tx + (m1.tx - m0.tx) * double(t));
    c = set_finite_float(m0.c + (m1.c - m0.c) * double(t));
    d = set_finite_float(m0.d + (m1.d - m0.d) * double(t));
    ty = set_finite_float(m0.ty + (m1.ty - m0.ty) * double(t));
}

}  // namespace swfcore
