#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/scene/ICullingTest.h"
#include "tessel/scene/SceneCulling.h"

namespace tessel::scene {

class ISceneCullingContext;
class ISceneNode;
struct SCullingFrustum;
struct SViewFrustum;

// Decides, before a frame is drawn, which nodes and renderables the active
// camera can see and registers those with the scene manager. A subtree found
// completely inside is registered without further tests; one found outside
// is never entered. Runs on the rendering thread; the node tree does not
// change during a pass. This is the engine's default culling test.
class CSceneCullingStrategy : public ICullingTest {
public:
    // Counters of the last pass.
    struct SCounters {
        u32 visited = 0;
        u32 tested = 0;
        u32 culled = 0;
    };

    // One pass from `root` (the context's root when null).
    void cull(ISceneCullingContext& context, ISceneNode* root = nullptr);
    // One pass per root; the counters are the sums.
    void cullAll(ISceneCullingContext& context, ISceneNode* const* roots, u32 rootCount);

    // The two passes over the manager's culling context.
    u32 registerNodeList(CSceneManager& manager, ISceneNode* const* starts, u32 count) override;
    void registerSubtree(CSceneManager& manager, ISceneNode* start) override;

    SCounters getCounters() const { return {getTraversedNodeCount(), getCullingTestCount(), getCulledNodeCount()}; }

    // The decision for one node or renderable against `frustum`, counted in
    // the pass being run: modes off and always are decided untested.
    E_CULLING_RESULT cullNode(const SViewFrustum& frustum, const ISceneNode& node);
    E_CULLING_RESULT cullRenderable(const SViewFrustum& frustum, const ISceneNode& node, u32 renderableIndex);

private:
    // cullNode within a pass, with the frustum made ready for the pass's
    // frustum-box tests.
    E_CULLING_RESULT cullNodeInPass(const SCullingFrustum& prepared, const SViewFrustum& frustum,
                                    const ISceneNode& node);
    E_CULLING_RESULT cullBox(const SViewFrustum& frustum, const core::aabbox3df& box, E_CULLING_TYPE mode);
    void runPass(ISceneCullingContext& context, const SViewFrustum& frustum, ISceneNode& root);
    void registerUntested(ISceneCullingContext& context, ISceneNode& subtreeRoot);

    // Counts of the pass being run.
    SCounters m_running;
};

using CDefaultCullingTest = CSceneCullingStrategy;

}  // namespace tessel::scene
