#pragma once

namespace swfcore {

struct Matrix;

// A 4x4 transform of 3D display objects, rows of four floats: element
// (row r, column c) is m[r * 4 + c], the translation in column 3, and a
// point is a column vector on the right.
struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The 2D matrix with z passed through.
    static Matrix4x4 fromMatrix(const Matrix& matrix);
    void setIdentity() { *this = Matrix4x4(); }
    // The result applies `inner` first, then this.
    void concatenate(const Matrix4x4& inner);
    // Right-handed rotations by degrees.
    void rotateX(float degrees);
    void rotateY(float degrees);
    void transformPoint(float& x, float& y, float& z) const;
    // False for a singular matrix, which is left as it is.
    bool invert();
};

}  // namespace swfcore
