/*
 * Shares ownership of a scene node and a second object for as long as the element lives, and
 * offers the node to the scene cache on destruction.
 */
#include "Game/Town/DistanceBasedAnimatedElement.h"

#include <utility>

#include "Game/Actors/SceneCache.h"
#include "ZKLegacy/Commons.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/scene/ISceneNode.h"

namespace {

constexpr const char* kDeletingText = "******* DELETING DistanceBasedAnimatedElement: ";

}  // namespace

DistanceBasedAnimatedElement::DistanceBasedAnimatedElement(
    const boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
    const boost::intrusive_ptr<tessel::IReferenceCounted>& object, const tessel::core::vector3df& position)
    : m_SceneNode(node), m_Object(object), m_Position(position)
{
}

DistanceBasedAnimatedElement::~DistanceBasedAnimatedElement()
{
    ZKLegacy::Api::debug_out("%s", kDeletingText);
    if (m_SceneNode) {
        ZKLegacy::Api::debug_out(" sceneNodeGet!");
        SceneCache::GetInstance()->Add(std::move(m_SceneNode));
        // Whatever the move left behind, the element holds no reference to the node from here on;
        // m_Object drops its own after the body ends.
        m_SceneNode = nullptr;
        ZKLegacy::Api::debug_out(" Ptr Deleted!");
    }
    ZKLegacy::Api::debug_out("%s Completed!", kDeletingText);
}
