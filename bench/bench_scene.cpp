// The scene manager's frame beside plain peers doing the same work:
// - the update walk (animate and absolute transform of every node) over
//   100,000 nodes beside a plain recursive pre-order walk that makes the same
//   two calls per node;
// - the threaded fan-out over 16 root children on two threads (this one and
//   one helper that runs update tasks) beside the single-threaded walk;
// - drawAll's registration with culling of 10,000 nodes beside the culling
//   pass alone over the same tree with a context that only counts.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneCullingStrategy.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/ISceneCullingContext.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/scene/SceneTaskQueues.h"
#include "zkf/task/TaskManager.h"

namespace bench_scene {

namespace {

using tessel::f32;
using tessel::u32;
using tessel::core::vector3df;
using namespace tessel::scene;

using ManagerPtr = boost::intrusive_ptr<CSceneManager>;

// A drawable node: one part in the solid pass, its box tested per frame.
class CDrawNode final : public CEmptySceneNode {
public:
    void accept(IRenderableVisitor& visitor) override { visitor.visit(*this, 0); }
    bool onRegisterSceneNode(u32 context) override
    {
        getSceneManager()->registerNodeForRendering(this, context, nullptr, 1, ESNRP_SOLID);
        return true;
    }
};

// `count` nodes under the root: `fanOut` root children, each the top of a
// tree where every node has four children (filled level by level, so trees
// stay a few levels deep), every node slightly moved so that no identity
// shortcut applies.
void buildForest(ISceneNode* root, int count, int fanOut)
{
    const int perChild = count / fanOut;
    for (int c = 0; c < fanOut; ++c) {
        std::vector<ISceneNode*> nodes;
        nodes.reserve(static_cast<size_t>(perChild));
        boost::intrusive_ptr<CEmptySceneNode> child(new CEmptySceneNode(c));
        child->setPosition(vector3df(static_cast<f32>(c), 0, 0));
        root->addChild(child.get());
        nodes.push_back(child.get());
        for (int i = 1; i < perChild; ++i) {
            boost::intrusive_ptr<CEmptySceneNode> node(new CEmptySceneNode(i));
            node->setPosition(vector3df(0, 0.01f, 0));
            node->setRotation(tessel::core::quaternion(0, 0.01f, 0, 0.99995f));
            nodes[static_cast<size_t>((i - 1) / 4)]->addChild(node.get());
            nodes.push_back(node.get());
        }
    }
}

// The peer: recursion over the same child lists, the same two calls.
void plainAnimate(ISceneNode* node, f32 delta)
{
    node->onAnimate(delta);
    if (node->updateAbsolutePosition()) {
        node->setFlagBits(ESNF_ABSOLUTE_DIRTY, true);
    }
    for (ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        plainAnimate(child, delta);
    }
    node->setFlagBits(ESNF_ABSOLUTE_DIRTY, false);
}

void markMoved(ISceneNode* root)
{
    root->setFlagBits(ESNF_ABSOLUTE_DIRTY, true);
}

void BM_UpdateWalk(benchmark::State& state)
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    buildForest(manager->getRootSceneNode().get(), 100000, 8);
    for (auto _ : state) {
        markMoved(manager->getRootSceneNode().get());
        manager->update(16.0f);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_UpdateWalk)->Unit(benchmark::kMillisecond);

void BM_UpdatePlainRecursion(benchmark::State& state)
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    ISceneNode* root = manager->getRootSceneNode().get();
    buildForest(root, 100000, 8);
    for (auto _ : state) {
        markMoved(root);
        SSceneGraphReadLock lock;
        plainAnimate(root, 16.0f);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_UpdatePlainRecursion)->Unit(benchmark::kMillisecond);

// Two threads: this one and a helper that runs update tasks while it lives.
void BM_UpdateFanOutTwoThreads(benchmark::State& state)
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    buildForest(manager->getRootSceneNode().get(), 100000, 16);
    manager->setThreadedUpdate(true);
    std::atomic<bool> stop{false};
    std::thread helper([&stop] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (!getSceneUpdateTaskManager().RunOneTask()) {
                std::this_thread::yield();
            }
        }
    });
    for (auto _ : state) {
        markMoved(manager->getRootSceneNode().get());
        manager->update(16.0f);
    }
    stop = true;
    helper.join();
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_UpdateFanOutTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateSingleThreadSameForest(benchmark::State& state)
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    buildForest(manager->getRootSceneNode().get(), 100000, 16);
    for (auto _ : state) {
        markMoved(manager->getRootSceneNode().get());
        manager->update(16.0f);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_UpdateSingleThreadSameForest)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 drawable nodes in front of and around the camera.
ManagerPtr makeDrawScene()
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    ISceneNode* root = manager->getRootSceneNode().get();
    boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode(-1, vector3df(0, 0, 30), vector3df(0, 0, 0)));
    root->addChild(camera.get());
    manager->setActiveCamera(camera.get());
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> position(-60.0f, 60.0f);
    for (int i = 0; i < 10000; ++i) {
        boost::intrusive_ptr<CDrawNode> node(new CDrawNode);
        node->setPosition(vector3df(position(rng), position(rng), position(rng)));
        node->setCullingMode(EAC_FRUSTUM_BOX);
        root->addChild(node.get());
    }
    manager->update(0.0f);
    return manager;
}

void BM_DrawAllRegistration(benchmark::State& state)
{
    ManagerPtr manager = makeDrawScene();
    for (auto _ : state) {
        manager->drawAll();
    }
    state.counters["registered"] = static_cast<double>(manager->getStatistic(CSceneManager::ES_VISITED));
}
BENCHMARK(BM_DrawAllRegistration)->Unit(benchmark::kMicrosecond);

class CCountingContext final : public ISceneCullingContext {
public:
    explicit CCountingContext(CSceneManager& manager) : m_manager(manager) {}
    const SViewFrustum* getActiveViewFrustum() override { return m_manager.getCullingContext().getActiveViewFrustum(); }
    ISceneNode* getRootSceneNode() override { return m_manager.getRootSceneNode().get(); }
    void registerRenderable(ISceneNode&, u32) override { ++registered; }
    u32 registered = 0;

private:
    CSceneManager& m_manager;
};

void BM_CullingPassAlone(benchmark::State& state)
{
    ManagerPtr manager = makeDrawScene();
    manager->drawAll();  // the camera's frustum
    CCountingContext context(*manager);
    CSceneCullingStrategy culling;
    for (auto _ : state) {
        culling.cull(context);
    }
    benchmark::DoNotOptimize(context.registered);
}
BENCHMARK(BM_CullingPassAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_scene
