#pragma once

#include "swfcore/core/FiniteFloat.h"

namespace swfcore {

class Stream;
struct Rect;

// A 2x3 affine transform: x' = a x + b y + tx, y' = c x + d y + ty, the
// translation in pixels. Every component written passes the finite store.
struct Matrix {
    float a = 1.0f;
    float b = 0.0f;
    float tx = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float ty = 0.0f;

    // A MATRIX record: optional scale, optional rotate-skew, then the
    // translation (0 translate bits leave it at 0).
    void read(Stream& in);
    void setIdentity() { *this = Matrix(); }
    void transformPoint(float& outX, float& outY, float x, float y) const
    {
        const float nx = a * x + b * y + tx;
        const float ny = c * x + d * y + ty;
        outX = nx;
        outY = ny;
    }
    // The bounding box of the four transformed corners.
    void transformRect(Rect& rect) const;
    // A singular matrix inverts to the identity 2x2 part with the negated
    // translation.
    void setInverse(const Matrix& m);
    // A translation applied in the matrix's own space.
    void concatenateTranslation(float x, float y)
    {
        tx = set_finite_float(tx + double(a) * x + double(b) * y);
        ty = set_finite_float(ty + double(c) * x + double(d) * y);
    }
    // The point mapped through the inverse (see setInverse).
    void inverseTransformPoint(float& outX, float& outY, float x, float y) const;
    // The result applies `inner` first, then this.
    void concatenate(const Matrix& inner);
    float getDeterminant() const { return a * d - b * c; }
    // Negative for a mirrored matrix.
    float getXScale() const;
    float getYScale() const;
    float getRotation() const;
    float getMaxScale() const;
    void setScaleRotation(float xScale, float yScale, float angle);
    void lerp(const Matrix& m0, const Matrix& m1, float t);
};

}  // namespace swfcore
