// matrix4 product and inverse beside plain float loops doing the same
// arithmetic, so the figures read as the cost of f64 accumulation and of the
// checks.
#include <array>
#include <cmath>
#include <random>

#include <benchmark/benchmark.h>

#include "tessel/core/matrix4.h"

namespace bench_math {

namespace {

using tessel::f32;
using tessel::f64;
using tessel::core::matrix4;

// Each benchmark cycles through this many matrices, so no product or inverse is repeated on the
// same input in successive iterations.
constexpr int kCount = 256;

// Column-major: the element at row r, column c sits at m[4 * c + r], so row 1 of column 2 is m[9].
struct PlainMatrix {
    f32 m[16];
};

// The fixed seed gives the same numbers for both matrix types, so the benchmarks compare equal
// inputs. The offset of 4 falls on i = 0, 5, 10 and 15, the diagonal. Those entries land between 3
// and 5 while the rest stay within -1 to 1, which keeps the matrices away from singular ones.
template <class T>
std::array<T, kCount> makeMatrices()
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<f32> dist(-1.0f, 1.0f);
    std::array<T, kCount> out{};
    for (T& matrix : out) {
        // Filling through a float pointer requires T to begin with sixteen consecutive f32 values.
        f32* e = reinterpret_cast<f32*>(&matrix);
        for (int i = 0; i < 16; ++i)
            e[i] = dist(rng) + (i % 5 == 0 ? 4.0f : 0.0f);
    }
    return out;
}

// Computes r = a * b. r must not be a or b, because its elements are written while both inputs are
// still being read. For c = 1, row = 0 it sums a.m[0], a.m[4], a.m[8] and a.m[12], weighted by
// b.m[4] to b.m[7].
void plainMultiply(const PlainMatrix& a, const PlainMatrix& b, PlainMatrix& r)
{
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            r.m[4 * c + row] = a.m[row] * b.m[4 * c] + a.m[4 + row] * b.m[4 * c + 1] + a.m[8 + row] * b.m[4 * c + 2] +
                               a.m[12 + row] * b.m[4 * c + 3];
        }
    }
}

// The product's own rule (each element summed in f64, rounded once) as a
// plain loop: the peer that does the same work as matrix4.
void plainDoubleMultiply(const PlainMatrix& a, const PlainMatrix& b, PlainMatrix& r)
{
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Casting the left factor makes the whole product f64, and the outer cast rounds once
            // at the end. In float, 1e8 + 1 - 1e8 loses the 1; here it survives.
            r.m[4 * c + row] = f32(f64(a.m[row]) * b.m[4 * c] + f64(a.m[4 + row]) * b.m[4 * c + 1] +
                                   f64(a.m[8 + row]) * b.m[4 * c + 2] + f64(a.m[12 + row]) * b.m[4 * c + 3]);
        }
    }
}

// Laplace expansion over 2x2 minors, all in float.
bool plainInverse(const PlainMatrix& in, PlainMatrix& out)
{
    auto m = [&in](int r, int c) { return in.m[4 * c + r]; };
    // a0 to a5 are the minors of rows 0 and 1 for the column pairs 01, 02, 03, 12, 13 and 23.
    const f32 a0 = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    const f32 a1 = m(0, 0) * m(1, 2) - m(0, 2) * m(1, 0);
    const f32 a2 = m(0, 0) * m(1, 3) - m(0, 3) * m(1, 0);
    const f32 a3 = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    const f32 a4 = m(0, 1) * m(1, 3) - m(0, 3) * m(1, 1);
    const f32 a5 = m(0, 2) * m(1, 3) - m(0, 3) * m(1, 2);
    // b0 to b5 take the same column pairs from rows 2 and 3.
    const f32 b0 = m(2, 0) * m(3, 1) - m(2, 1) * m(3, 0);
    const f32 b1 = m(2, 0) * m(3, 2) - m(2, 2) * m(3, 0);
    const f32 b2 = m(2, 0) * m(3, 3) - m(2, 3) * m(3, 0);
    const f32 b3 = m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1);
    const f32 b4 = m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1);
    const f32 b5 = m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2);
    // Each minor meets the one over the two remaining columns, so a0 (columns 0, 1) pairs with b5
    // (columns 2, 3).
    const f32 det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    // The limit is absolute, so a pure scale by 0.001, with determinant 1e-9, is refused. On
    // refusal out is left unwritten.
    if (std::fabs(det) <= 1e-8f)
        return false;
    const f32 inv = 1.0f / det;
    // Scales each cofactor by 1/det as it is stored. Later calls still read in, so out must be
    // another matrix. For diag(2, 1, 1, 1) the determinant is 2, and element (0, 0) becomes 1 *
    // 0.5.
    auto set = [&out, inv](int r, int c, f32 v) { out.m[4 * c + r] = v * inv; };
    set(0, 0, m(1, 1) * b5 - m(1, 2) * b4 + m(1, 3) * b3);
    set(1, 0, -m(1, 0) * b5 + m(1, 2) * b2 - m(1, 3) * b1);
    set(2, 0, m(1, 0) * b4 - m(1, 1) * b2 + m(1, 3) * b0);
    set(3, 0, -m(1, 0) * b3 + m(1, 1) * b1 - m(1, 2) * b0);
    set(0, 1, -m(0, 1) * b5 + m(0, 2) * b4 - m(0, 3) * b3);
    set(1, 1, m(0, 0) * b5 - m(0, 2) * b2 + m(0, 3) * b1);
    set(2, 1, -m(0, 0) * b4 + m(0, 1) * b2 - m(0, 3) * b0);
    set(3, 1, m(0, 0) * b3 - m(0, 1) * b1 + m(0, 2) * b0);
    set(0, 2, m(3, 1) * a5 - m(3, 2) * a4 + m(3, 3) * a3);
    set(1, 2, -m(3, 0) * a5 + m(3, 2) * a2 - m(3, 3) * a1);
    set(2, 2, m(3, 0) * a4 - m(3, 1) * a2 + m(3, 3) * a0);
    set(3, 2, -m(3, 0) * a3 + m(3, 1) * a1 - m(3, 2) * a0);
    set(0, 3, -m(2, 1) * a5 + m(2, 2) * a4 - m(2, 3) * a3);
    set(1, 3, m(2, 0) * a5 - m(2, 2) * a2 + m(2, 3) * a1);
    set(2, 3, -m(2, 0) * a4 + m(2, 1) * a2 - m(2, 3) * a0);
    set(3, 3, m(2, 0) * a3 - m(2, 1) * a1 + m(2, 2) * a0);
    return true;
}

void BM_Matrix4Multiply(benchmark::State& state)
{
    const auto inputs = makeMatrices<matrix4>();
    matrix4 result;
    int i = 0;
    for (auto _ : state) {
        // Multiplies each matrix by its successor; the modulo pairs index 255 with index 0.
        result = inputs[i] * inputs[(i + 1) % kCount];
        benchmark::DoNotOptimize(result);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Matrix4Multiply);

void BM_PlainFloatMultiply(benchmark::State& state)
{
    const auto inputs = makeMatrices<PlainMatrix>();
    PlainMatrix result{};
    int i = 0;
    for (auto _ : state) {
        // Passes the same pairs in the same order as the matrix4 benchmark, so the timings differ
        // by the arithmetic and not by the data.
        plainMultiply(inputs[i], inputs[(i + 1) % kCount], result);
        benchmark::DoNotOptimize(result);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_PlainFloatMultiply);

void BM_PlainDoubleMultiply(benchmark::State& state)
{
    const auto inputs = makeMatrices<PlainMatrix>();
    PlainMatrix result{};
    int i = 0;
    for (auto _ : state) {
        plainDoubleMultiply(inputs[i], inputs[(i + 1) % kCount], result);
        benchmark::DoNotOptimize(result);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_PlainDoubleMultiply);

void BM_Matrix4Inverse(benchmark::State& state)
{
    const auto inputs = makeMatrices<matrix4>();
    matrix4 result;
    int i = 0;
    for (auto _ : state) {
        // The success flag is kept alive as well as the result, so the compiler cannot drop the
        // determinant test.
        bool ok = inputs[i].getInverse(result);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(result);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Matrix4Inverse);

void BM_PlainFloatInverse(benchmark::State& state)
{
    const auto inputs = makeMatrices<PlainMatrix>();
    PlainMatrix result{};
    int i = 0;
    for (auto _ : state) {
        bool ok = plainInverse(inputs[i], result);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(result);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_PlainFloatInverse);

}  // namespace

}  // namespace bench_math
