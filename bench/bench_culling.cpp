// The culling pass over 10,000 boxed scene nodes beside a plain float loop
// over the same boxes in an array. The pass cannot test a node's own box: it
// first takes the box into world space through the node's transformation, so
// the plain loop does the same, from an array of boxes each with its
// transformation, and then runs the same frustum-box and six-plane test. The
// figures read as the cost of the tree walk, the virtual calls and the
// counting.
#include <algorithm>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/matrix4.h"
#include "tessel/scene/CSceneCullingStrategy.h"
#include "tessel/scene/ISceneCullingContext.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SViewFrustum.h"
#include "tessel/scene/SceneCulling.h"

namespace bench_culling {

namespace {

using tessel::f32;
using tessel::u32;
using tessel::core::aabbox3df;
using namespace tessel::scene;

constexpr int kBoxes = 10000;

class CBenchNode final : public ISceneNode {
public:
    explicit CBenchNode(const aabbox3df& box) : m_box(box) { setCullingMode(EAC_FRUSTUM_BOX); }
    u32 getType() const override { return 'b' | 'n' << 8 | 'c' << 16 | 'h' << 24; }
    const aabbox3df& getBoundingBox() const override { return m_box; }

private:
    aabbox3df m_box;
};

class CBenchContext final : public ISceneCullingContext {
public:
    const SViewFrustum* getActiveViewFrustum() override { return &frustum; }
    ISceneNode* getRootSceneNode() override { return root.get(); }
    void registerRenderable(ISceneNode&, u32) override { ++registered; }

    SViewFrustum frustum;
    boost::intrusive_ptr<CBenchNode> root{new CBenchNode(aabbox3df())};
    u32 registered = 0;
};

SViewFrustum makeFrustum()
{
    SViewFrustum frustum;
    frustum.planes[0] = tessel::core::plane3df(0, 0, 1, -10);
    frustum.planes[1] = tessel::core::plane3df(0, 0, -1, -1);
    frustum.planes[2] = tessel::core::plane3df(-0.7071f, 0, -0.7071f, -0.5f);
    frustum.planes[3] = tessel::core::plane3df(0.7071f, 0, -0.7071f, -0.5f);
    frustum.planes[4] = tessel::core::plane3df(0, -0.7071f, -0.7071f, -0.5f);
    frustum.planes[5] = tessel::core::plane3df(0, 0.7071f, -0.7071f, -0.5f);
    frustum.boundingBox = aabbox3df(-11, -11, -1, 11, 11, 10);
    return frustum;
}

std::vector<aabbox3df> makeBoxes()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> position(-15.0f, 15.0f);
    std::uniform_real_distribution<f32> size(0.1f, 2.0f);
    std::vector<aabbox3df> boxes;
    boxes.reserve(kBoxes);
    for (int i = 0; i < kBoxes; ++i) {
        const f32 x = position(rng), y = position(rng), z = position(rng) * 0.5f + 5.0f;
        const f32 s = size(rng);
        boxes.emplace_back(x, y, z, x + s, y + s, z + s);
    }
    return boxes;
}

// A flat array's element: a box and the transformation into world space
// (the nodes' own, the identity here, but read like any other).
struct PlainItem {
    aabbox3df box;
    f32 world[16];
};

std::vector<PlainItem> makeItems()
{
    std::vector<PlainItem> items;
    const tessel::core::matrix4 identity;
    for (const aabbox3df& box : makeBoxes()) {
        PlainItem item{box, {}};
        std::copy(identity.M, identity.M + 16, item.world);
        items.push_back(item);
    }
    return items;
}

// The tight box around the transformed box, written out: per output axis the
// translation plus, per input axis, the smaller and the larger product.
aabbox3df plainWorldBox(const PlainItem& item)
{
    const f32* m = item.world;
    const f32 lo[3] = {item.box.MinEdge.X, item.box.MinEdge.Y, item.box.MinEdge.Z};
    const f32 hi[3] = {item.box.MaxEdge.X, item.box.MaxEdge.Y, item.box.MaxEdge.Z};
    f32 outLo[3] = {m[12], m[13], m[14]};
    f32 outHi[3] = {m[12], m[13], m[14]};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const f32 a = m[4 * j + i] * lo[j];
            const f32 b = m[4 * j + i] * hi[j];
            outLo[i] += a < b ? a : b;
            outHi[i] += a < b ? b : a;
        }
    }
    return aabbox3df(outLo[0], outLo[1], outLo[2], outHi[0], outHi[1], outHi[2]);
}

// The same test written out over a flat array: 0 outside, 1 inside, 2 across.
int plainTest(const SViewFrustum& frustum, const aabbox3df& box)
{
    const aabbox3df& f = frustum.boundingBox;
    if (f.MinEdge.X > box.MaxEdge.X || f.MinEdge.Y > box.MaxEdge.Y || f.MinEdge.Z > box.MaxEdge.Z ||
        f.MaxEdge.X < box.MinEdge.X || f.MaxEdge.Y < box.MinEdge.Y || f.MaxEdge.Z < box.MinEdge.Z) {
        return 0;
    }
    int result = 1;
    for (const tessel::core::plane3df& plane : frustum.planes) {
        const f32 nx = plane.Normal.X, ny = plane.Normal.Y, nz = plane.Normal.Z;
        const f32 near = nx * (nx >= 0 ? box.MinEdge.X : box.MaxEdge.X) +
                         ny * (ny >= 0 ? box.MinEdge.Y : box.MaxEdge.Y) +
                         nz * (nz >= 0 ? box.MinEdge.Z : box.MaxEdge.Z) + plane.D;
        if (near > 0) {
            return 0;
        }
        const f32 far = nx * (nx >= 0 ? box.MaxEdge.X : box.MinEdge.X) +
                        ny * (ny >= 0 ? box.MaxEdge.Y : box.MinEdge.Y) +
                        nz * (nz >= 0 ? box.MaxEdge.Z : box.MinEdge.Z) + plane.D;
        if (far > 0) {
            result = 2;
        }
    }
    return result;
}

void BM_CullingPass(benchmark::State& state)
{
    CBenchContext context;
    context.frustum = makeFrustum();
    for (const aabbox3df& box : makeBoxes()) {
        boost::intrusive_ptr<CBenchNode> node(new CBenchNode(box));
        context.root->addChild(node.get());
    }
    boost::intrusive_ptr<CSceneCullingStrategy> strategy(new CSceneCullingStrategy);
    for (auto _ : state) {
        strategy->cull(context);
        benchmark::DoNotOptimize(strategy->getCounters().culled);
    }
    state.counters["culled"] = strategy->getCounters().culled;
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_CullingPass);

// The test functions alone over the array: the pass minus the tree walk.
void BM_CullingTestArray(benchmark::State& state)
{
    const SViewFrustum frustum = makeFrustum();
    const std::vector<aabbox3df> boxes = makeBoxes();
    for (auto _ : state) {
        u32 culled = 0;
        for (const aabbox3df& box : boxes) {
            culled += testCullingMode(frustum, box, EAC_FRUSTUM_BOX) == ECR_OUTSIDE;
        }
        benchmark::DoNotOptimize(culled);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_CullingTestArray);

void BM_PlainFloatLoop(benchmark::State& state)
{
    const SViewFrustum frustum = makeFrustum();
    const std::vector<PlainItem> items = makeItems();
    u32 culled = 0;
    for (auto _ : state) {
        culled = 0;
        for (const PlainItem& item : items) {
            culled += plainTest(frustum, plainWorldBox(item)) == 0;
        }
        benchmark::DoNotOptimize(culled);
    }
    state.counters["culled"] = culled;
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_PlainFloatLoop);

}  // namespace

}  // namespace bench_culling
