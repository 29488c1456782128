#pragma once

#include "tessel/scene/CSceneCullingStrategy.h"
#include "tessel/scene/ISceneProcessor.h"

namespace tessel::scene {

// The processor every scene manager of the engine gets: registration is the
// culling pass against the active camera's frustum; the update is left to
// the manager.
class CDefaultSceneProcessor : public ISceneProcessor {
public:
    void registerSceneNodes(CSceneManager& manager, ISceneNode* const* starts, u32 count) override;
    void registerSceneNodes(CSceneManager& manager, ISceneNode* start) override;
    u32 getVisitedCount() const override { return m_culling.getCounters().visited; }
    u32 getTestedCount() const override { return m_culling.getCounters().tested; }
    u32 getCulledCount() const override { return m_culling.getCounters().culled; }

    CSceneCullingStrategy& getCullingStrategy() { return m_culling; }

private:
    CSceneCullingStrategy m_culling;
};

}  // namespace tessel::scene
