/*
 * Passes scene nodes to the culling object together with the manager's culling context, either one
 * start node or an array of count starts.
 */
#include "tessel/scene/CDefaultSceneProcessor.h"

#include "tessel/scene/CSceneManager.h"

namespace tessel::scene {

void CDefaultSceneProcessor::registerSceneNodes(CSceneManager& manager, ISceneNode* const* starts, u32 count)
{
    m_culling.cullAll(manager.getCullingContext(), starts, count);
}

void CDefaultSceneProcessor::registerSceneNodes(CSceneManager& manager, ISceneNode* start)
{
    m_culling.cull(manager.getCullingContext(), start);
}

}  // namespace tessel::scene
