#pragma once

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/AnimatedObject.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

namespace tessel {
class IReferenceCounted;
}

// The base of every game object placed in the 3D scene. It holds the
// object's scene node and forwards the basic transforms to it; when the
// actor goes its node is handed to the scene cache instead of deleted, so
// the model can be reused without loading it again.
class Actor {
public:
    Actor();
    // Releases the scene node into the scene cache.
    virtual ~Actor();

    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    virtual tessel::core::quaternion getRotation() const;
    virtual tessel::core::vector3df getPosition() const;
    virtual tessel::core::vector3df getScale() const;
    virtual tessel::core::vector3df getAbsolutePosition() const;
    virtual void setPosition(const tessel::core::vector3df& position);
    virtual void setRotation(const tessel::core::quaternion& rotation);
    // The same scale on all three axes.
    virtual void setScale(float scale);

    // Hands the node to the scene cache and forgets it; nothing without one.
    void ReleaseSceneNode();

    tessel::scene::ISceneNode* GetSceneNode() const { return m_SceneNode.get(); }
    void SetSceneNode(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node);
    ActorEffectSet& GetEffects() { return m_Effects; }

protected:
    // Kept for derived classes.
    float m_Values[3] = {0.0f, 0.0f, 0.0f};
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_SceneNode;
    boost::intrusive_ptr<tessel::IReferenceCounted> m_Extra;
    // Built from the node's child "FX_MASTER" when the node exists at
    // construction; a new actor has none, so it starts empty.
    ActorEffectSet m_Effects;
};
