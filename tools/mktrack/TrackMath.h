#pragma once

#include <array>
#include <cstddef>

// The small vector work of the track writer, in double precision: the
// catalogue's float records are widened first.
namespace mktrack {

using Quaternion = std::array<double, 4>;  // x, y, z, w
using Vector = std::array<double, 3>;

inline Vector Cross(const Vector& a, const Vector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The rotation of a unit quaternion applied to v.
inline Vector Rotate(const Quaternion& q, const Vector& v)
{
    const Vector u{q[0], q[1], q[2]};
    const Vector uv = Cross(u, v);
    const Vector uuv = Cross(u, uv);
    return {v[0] + 2.0 * (q[3] * uv[0] + uuv[0]), v[1] + 2.0 * (q[3] * uv[1] + uuv[1]),
            v[2] + 2.0 * (q[3] * uv[2] + uuv[2])};
}

template <size_t N>
std::array<double, N> Widen(const std::array<float, N>& values)
{
    std::array<double, N> wide{};
    for (size_t i = 0; i < N; ++i) {
        wide[i] = values[i];
    }
    return wide;
}

}  // namespace mktrack
