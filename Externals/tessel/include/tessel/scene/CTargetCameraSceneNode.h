#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CCameraSceneNode.h"

namespace tessel::scene {

inline constexpr u32 ESNT_TARGET_CAMERA = makeSceneNodeType('c', 'a', 'm', 'T');

// A camera that follows a target node: at each registration it looks at the
// node's absolute position and turns its own rotation towards it. Without
// a target node it looks 100 units along its own minus Z axis, wherever it
// is moved. The target node is held.
class CTargetCameraSceneNode : public CCameraSceneNode {
public:
    CTargetCameraSceneNode(ISceneNode* target, const core::vector3df& position = core::vector3df(0, 0, 0), s32 id = -1);
    ~CTargetCameraSceneNode() override;

    u32 getType() const override { return ESNT_TARGET_CAMERA; }
    bool onRegisterSceneNode(u32 context) override;

    ISceneNode* getTargetNode() const override { return m_TargetNode.get(); }
    void setTargetSceneNode(ISceneNode* target) { m_TargetNode = target; }

private:
    boost::intrusive_ptr<ISceneNode> m_TargetNode;
};

}  // namespace tessel::scene
