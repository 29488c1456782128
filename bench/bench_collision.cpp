// The collision manager's nearest ray hit over 100,000 triangles delivered
// by a selector, beside a plain loop of the same ray-triangle test over a
// flat array of the same triangles. The ray crosses the whole cloud, so the
// segment's box skips nothing; the manager pays for copying the triangles
// out of the selector but skips those whose corners all lie beyond the
// nearest hit so far, which the plain loop tests in full.
#include <limits>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/ITriangleSelector.h"

namespace bench_collision {

namespace {

using tessel::f32;
using tessel::s32;
using tessel::core::line3df;
using tessel::core::triangle3df;
using tessel::core::vector3df;

constexpr int kTriangles = 100000;

class CArraySelector final : public tessel::scene::ITriangleSelector {
public:
    explicit CArraySelector(const std::vector<triangle3df>& triangles) : m_triangles(triangles) {}
    s32 getTriangleCount() const override { return static_cast<s32>(m_triangles.size()); }
    void getTriangles(triangle3df* out, s32 arraySize, s32& outCount, const tessel::core::aabbox3df&,
                      const tessel::core::matrix4*) const override
    {
        outCount = std::min(arraySize, getTriangleCount());
        std::copy(m_triangles.begin(), m_triangles.begin() + outCount, out);
    }

private:
    const std::vector<triangle3df>& m_triangles;
};

// Small triangles facing the ray, scattered through a 100-unit cube.
const std::vector<triangle3df>& cloud()
{
    static const std::vector<triangle3df> triangles = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<f32> place(0.0f, 100.0f);
        std::vector<triangle3df> out;
        out.reserve(kTriangles);
        for (int i = 0; i < kTriangles; ++i) {
            const vector3df a(place(random), place(random), place(random));
            out.emplace_back(a, a + vector3df(1, 0, 0), a + vector3df(0, 1, 0));
        }
        return out;
    }();
    return triangles;
}

const line3df kRay(-1, -1, -1, 101, 101, 101);

void BM_CollisionManagerNearestRayHit(benchmark::State& state)
{
    boost::intrusive_ptr<tessel::scene::CCollisionManager> manager(
        new tessel::scene::CCollisionManager(nullptr, nullptr));
    boost::intrusive_ptr<CArraySelector> selector(new CArraySelector(cloud()));
    vector3df point;
    triangle3df triangle;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->getNearestRayHit(kRay, selector.get(), point, triangle));
        benchmark::DoNotOptimize(point);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_CollisionManagerNearestRayHit);

void BM_PlainNearestRayHit(benchmark::State& state)
{
    const std::vector<triangle3df>& triangles = cloud();
    vector3df direction = kRay.end - kRay.start;
    direction.normalize();
    const f32 length = kRay.start.getDistanceFromSQ(kRay.end);
    for (auto _ : state) {
        f32 nearest = std::numeric_limits<f32>::max();
        vector3df best;
        for (const triangle3df& candidate : triangles) {
            vector3df crossing;
            if (!candidate.getIntersectionWithLine(kRay.start, direction, crossing)) {
                continue;
            }
            const f32 fromStart = crossing.getDistanceFromSQ(kRay.start);
            if (fromStart < length && crossing.getDistanceFromSQ(kRay.end) < length && fromStart < nearest) {
                nearest = fromStart;
                best = crossing;
            }
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_PlainNearestRayHit);

}  // namespace

}  // namespace bench_collision
