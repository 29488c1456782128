#pragma once

#include "tessel/scene/CSceneCullingStrategy.h"
#include "tessel/scene/ISceneProcessor.h"

namespace tessel::scene {

// The processor every scene manager of the engine gets: registration is the
// culling pass against the active camera's frustum; the update is left to
// the manager. Registration, the notifications and the counters are those
// of its default culling test.
class CDefaultSceneProcessor : public ISceneProcessor {
public:
    void registerSceneNodes(CSceneManager& manager, ISceneNode* const* starts, u32 count) override
    {
        m_culling.registerNodeList(manager, starts, count);
    }
    void registerSceneNodes(CSceneManager& manager, ISceneNode* start) override
    {
        m_culling.registerSubtree(manager, start);
    }
    void onNodeChanged(ISceneNode* parent, ISceneNode* node) override { m_culling.onNodeChanged(parent, node); }
    void onVisibilityChanged(ISceneNode* node) override { m_culling.onNodeVisibilityChanged(node); }
    void onActiveCameraChanged(CSceneManager& manager) override { m_culling.onActiveCameraChanged(manager); }
    void onSceneManagerChanged(CSceneManager* manager, ISceneNode* node) override
    {
        m_culling.onNodeSceneManagerChanged(manager, node);
    }
    u32 getVisitedCount() const override { return m_culling.getTraversedNodeCount(); }
    u32 getTestedCount() const override { return m_culling.getCullingTestCount(); }
    u32 getCulledCount() const override { return m_culling.getCulledNodeCount(); }

    CSceneCullingStrategy& getCullingStrategy() { return m_culling; }

private:
    CSceneCullingStrategy m_culling;
};

}  // namespace tessel::scene
