// The culling pass over 10,000 boxed scene nodes beside a plain float loop
// that runs the same frustum-box and six-plane test over the same boxes in
// an array, so the figures read as the cost of the tree walk, the transformed
// boxes and the counting.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CSceneCullingStrategy.h"
#include "tessel/scene/ISceneCullingContext.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SViewFrustum.h"
#include "tessel/scene/SceneCulling.h"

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
    const std::vector<aabbox3df> boxes = makeBoxes();
    u32 culled = 0;
    for (auto _ : state) {
        culled = 0;
        for (const aabbox3df& box : boxes) {
            culled += plainTest(frustum, box) == 0;
        }
        benchmark::DoNotOptimize(culled);
    }
    state.counters["culled"] = culled;
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_PlainFloatLoop);

}  // namespace

BENCHMARK_MAIN();
