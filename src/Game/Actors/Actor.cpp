/*
 * Passes an actor's transforms on to its scene node and answers neutral values while there is
 * none. The actor stores no transform itself, so the values live and go with the node. Releasing,
 * also done on destruction, moves the node into the scene cache.
 */
#include "Game/Actors/Actor.h"

#include "Game/Actors/SceneCache.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/scene/ISceneNode.h"

namespace {

const tessel::core::vector3df kActorOrigin(0, 0, 0);

}  // namespace

Actor::Actor() = default;

Actor::~Actor()
{
    ReleaseSceneNode();
}

tessel::core::quaternion Actor::getRotation() const
{
    // (0, 0, 0, 1) is the identity, meaning no rotation.
    return m_SceneNode ? m_SceneNode->getRotation() : tessel::core::quaternion(0, 0, 0, 1);
}

tessel::core::vector3df Actor::getPosition() const
{
    return m_SceneNode ? m_SceneNode->getPosition() : kActorOrigin;
}

tessel::core::vector3df Actor::getScale() const
{
    return m_SceneNode ? m_SceneNode->getScale() : tessel::core::vector3df(1, 1, 1);
}

tessel::core::vector3df Actor::getAbsolutePosition() const
{
    return m_SceneNode ? m_SceneNode->getAbsolutePosition() : kActorOrigin;
}

void Actor::setPosition(const tessel::core::vector3df& position)
{
    // Without a node the value is dropped, not kept for a node set later.
    if (m_SceneNode) {
        m_SceneNode->setPosition(position);
    }
}

void Actor::setRotation(const tessel::core::quaternion& rotation)
{
    if (m_SceneNode) {
        m_SceneNode->setRotation(rotation);
    }
}

void Actor::setScale(float scale)
{
    if (m_SceneNode) {
        m_SceneNode->setScale(tessel::core::vector3df(scale, scale, scale));
    }
}

void Actor::SetSceneNode(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node)
{
    // The previous node is not cached here; call ReleaseSceneNode first to keep it for reuse.
    m_SceneNode = node;
}

void Actor::ReleaseSceneNode()
{
    if (!m_SceneNode) {
        return;
    }
    SceneCache::GetInstance()->Add(std::move(m_SceneNode));
    // Leaves the member empty however Add takes its argument, so a second release does nothing.
    m_SceneNode = nullptr;
}
