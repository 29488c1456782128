// The town's distance-based animated elements, and what goes when a map is
// unloaded.
#include <utility>

#include "Game/Actors/AnimatedObject.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/DistanceBasedAnimatedElement.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/scene/ISceneNode.h"

namespace {

// Deletes the list's objects once each; the list is empty before the first
// of them goes, so nothing a destructor reaches finds them again.
template <typename T>
void DeleteAll(std::vector<std::unique_ptr<T>>& list)
{
    std::vector<std::unique_ptr<T>> doomed;
    doomed.swap(list);
    doomed.clear();
}

}  // namespace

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
    m_ownedAnimatedObjects.clear();
    DeleteAll(town_pickups);
    DeleteAll(town_decorations);
    DeleteAll(townTracks);
    DeleteAll(town_specials);
}

void DataManager::RegisterAnimatedObject(AnimatedObject* object, const tessel::core::vector3df& position)
{
    m_crowdList.push_back({object, position, 0});
}

void DataManager::RegisterAnimatedObject(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
                                         const boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator>& animator,
                                         const tessel::core::vector3df& position)
{
    auto object = std::make_unique<AnimatedObject>();
    object->SetRoot(node);
    // The node's first animator is taken by SetRoot; one given apart from
    // the node is put there first.
    if (animator && object->GetAnimator() != animator.get() && node) {
        node->addAnimator(animator.get());
        object->SetRoot(node);
    }
    RegisterAnimatedObject(object.get(), position);
    m_ownedAnimatedObjects.push_back(std::move(object));
}

void DataManager::UnregisterAnimatedObject(const AnimatedObject* object)
{
    std::erase_if(m_crowdList, [object](const CrowdRecord& record) { return record.object == object; });
}

void DataManager::ForgetOwnedAnimatedObjects()
{
    for (const std::unique_ptr<AnimatedObject>& object : m_ownedAnimatedObjects) {
        UnregisterAnimatedObject(object.get());
    }
    m_ownedAnimatedObjects.clear();
}

void DataManager::ClearTrackObjects()
{
    // The paths read the lists, and the lists and lane paths the pieces.
    m_racePaths.clear();
    m_trackLists.clear();
    m_trackListsSecond.clear();
    ForgetOwnedAnimatedObjects();
    DeleteAll(side_paths);
    DeleteAll(lane_paths);
    DeleteAll(challengers);
    DeleteAll(track_decorations);
    DeleteAll(tracks);
}
