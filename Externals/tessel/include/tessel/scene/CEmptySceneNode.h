#pragma once

#include "tessel/scene/ISceneNode.h"

namespace tessel::scene {

inline constexpr u32 ESNT_EMPTY = makeSceneNodeType('e', 'm', 't', 'y');

// A node that draws nothing: it groups and moves its children (pivots,
// attachment points, containers).
class CEmptySceneNode : public ISceneNode {
public:
    explicit CEmptySceneNode(s32 id = -1);

    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    u32 getType() const override { return ESNT_EMPTY; }
    boost::intrusive_ptr<ISceneNode> clone() override;

private:
    core::aabbox3df m_box{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
};

}  // namespace tessel::scene
