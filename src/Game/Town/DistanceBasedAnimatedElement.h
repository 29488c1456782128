#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/vector3d.h"

namespace tessel {
class IReferenceCounted;
}
namespace tessel::scene {
class ISceneNode;
}

// A town element that animates while the camera is near it: its scene
// node, a second object its creator gives it, its position and whether it
// is active. The data manager's list owns the elements; when one goes its
// node is handed to the scene cache.
class DistanceBasedAnimatedElement {
public:
    DistanceBasedAnimatedElement(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
                                 const boost::intrusive_ptr<tessel::IReferenceCounted>& object,
                                 const tessel::core::vector3df& position);
    ~DistanceBasedAnimatedElement();

    DistanceBasedAnimatedElement(const DistanceBasedAnimatedElement&) = delete;
    DistanceBasedAnimatedElement& operator=(const DistanceBasedAnimatedElement&) = delete;

    tessel::scene::ISceneNode* GetSceneNode() const { return m_SceneNode.get(); }
    tessel::IReferenceCounted* GetObject() const { return m_Object.get(); }
    const tessel::core::vector3df& GetPosition() const { return m_Position; }
    bool IsActive() const { return m_Active; }
    void SetActive(bool active) { m_Active = active; }

private:
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_SceneNode;
    boost::intrusive_ptr<tessel::IReferenceCounted> m_Object;
    tessel::core::vector3df m_Position;
    bool m_Active = true;
};
