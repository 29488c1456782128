#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::core {

// A 2x2 matrix, column-major like matrix4: row r, column c is M[2c + r].
class matrix2 {
public:
    // The identity.
    constexpr matrix2() : M{1, 0, 0, 1} {}
    constexpr matrix2(f32 m0, f32 m1, f32 m2, f32 m3) : M{m0, m1, m2, m3} {}

    // The index must be 0 to 3.
    constexpr f32& operator[](u32 index) { return M[index]; }
    constexpr const f32& operator[](u32 index) const { return M[index]; }

    constexpr bool operator==(const matrix2& other) const = default;

    f32 M[4];
};

}  // namespace tessel::core
