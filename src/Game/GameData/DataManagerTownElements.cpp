// The town's distance-based animated elements, and what goes when a map is
// unloaded.
#include "Game/GameData/DataManager.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/DistanceBasedAnimatedElement.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/scene/ISceneNode.h"

void DataManager::AddDistanceAnimatedElement(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
                                             const boost::intrusive_ptr<tessel::IReferenceCounted>& object,
                                             const tessel::core::vector3df& position)
{
    m_distanceElements.push_back(std::make_unique<DistanceBasedAnimatedElement>(node, object, position));
}

void DataManager::ClearTownObjects()
{
    m_racePaths.clear();
    m_trackLists.clear();
    m_trackListsSecond.clear();
    m_distanceElements.clear();
    m_crowdList.clear();
}

void DataManager::RegisterAnimatedObject(AnimatedObject* object, const tessel::core::vector3df& position)
{
    m_crowdList.push_back({object, position, 0});
}

void DataManager::ClearTrackObjects()
{
    m_racePaths.clear();
    m_trackLists.clear();
    m_trackListsSecond.clear();
}
