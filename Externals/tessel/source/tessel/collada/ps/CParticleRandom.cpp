/*
 * Supplies the particle system's random numbers and its smooth looping noise. The noise comes from
 * a table built once from random control points, joined by a cubic curve and scaled to 0 to 1.
 * Sampling then blends between neighbouring entries and wraps at both ends.
 */
#include "tessel/collada/ps/CParticleRandom.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "tessel/collada/ps/CParticleSystemCore.h"

namespace tessel::collada::ps {

void SRandomGenerator::reseed()
{
    s32 s = seed;
    // Seed 0 takes its seed from std::rand, so the sequence then depends on the state of that
    // generator.
    if (s == 0) {
        s = std::rand() + 1;
    }
    engine.seed(s);
}

u64 SRandomGenerator::getState() const
{
    // The engine shows its state only through its stream form.
    std::ostringstream text;
    text << engine;
    u64 state = 0;
    std::istringstream(text.str()) >> state;
    return state;
}

namespace {

std::vector<f32>& noiseTable()
{
    static std::vector<f32> table;
    return table;
}

void buildNoiseTable(std::vector<f32>& table)
{
    // The fixed seed gives the same table in each run.
    SRandomGenerator generator(123456789);
    std::vector<f32> control(CParticleNoiseTable::ControlCount);
    for (f32& c : control) {
        c = generator.uniform01();
    }
    const s32 n = CParticleNoiseTable::ControlCount;
    table.reserve(CParticleNoiseTable::Size);
    f32 smallest = 0.0f;
    f32 largest = 0.0f;
    for (s32 i = 0; i < n; ++i) {
        const f32 p0 = control[i];
        const f32 p1 = control[(i + 1) % n];
        // Neighbour indices wrap, so the curve closes on itself without a jump.
        const f32 pm = control[(i + n - 1) % n];
        const f32 p2 = control[(i + 2) % n];
        const f32 m0 = (p1 - pm) * 0.5f;
        const f32 m1 = (p2 - p0) * 0.5f;
        for (s32 j = 0; j < 10; ++j) {
            const f32 t = static_cast<f32>(j) / 10.0f;
            const f32 t2 = t * t;
            const f32 t3 = t2 * t;
            // A cubic Hermite piece whose slopes come from the neighbouring points. At t = 0 it
            // gives exactly p0.
            const f32 v = (2.0f * t3 - 3.0f * t2 + 1.0f) * p0 + (t3 - 2.0f * t2 + t) * m0 +
                          (-2.0f * t3 + 3.0f * t2) * p1 + (t3 - t2) * m1;
            // The first value must set both bounds, whatever their initial zeros are.
            if (table.empty() || v < smallest) {
                smallest = v;
            }
            if (table.empty() || v > largest) {
                largest = v;
            }
            table.push_back(v);
        }
    }
    const f32 range = largest - smallest;
    for (f32& v : table) {
        v = range > 0.0f ? (v - smallest) / range : 0.0f;
    }
}

}  // namespace

void CParticleNoiseTable::build()
{
    static std::once_flag once;
    std::call_once(once, [] { buildNoiseTable(noiseTable()); });
}

const std::vector<f32>& CParticleNoiseTable::get()
{
    build();
    return noiseTable();
}

f32 CParticleNoiseTable::sample(f32 c)
{
    const std::vector<f32>& table = noiseTable().empty() ? get() : noiseTable();
    const f32 cell = std::floor(c);
    s64 e = 0;
    f32 fraction = 0.0f;
    if (std::fabs(cell) < 1e15f) {
        e = static_cast<s64>(cell) % Size;
        // The remainder of a negative cell is negative: for c = -1.25 the cell is -2, which
        // becomes Size - 2 with a fraction of 0.75.
        e += e < 0 ? Size : 0;
        fraction = c - cell;
    }
    // Not finite or too large to hold a fraction: the first cell.
    const f32 a = table[static_cast<size_t>(e)];
    const f32 b = table[static_cast<size_t>((e + 1) % Size)];
    return a + (b - a) * fraction;
}

}  // namespace tessel::collada::ps
