#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ILODSelector.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SLODTreeNode.h"

namespace tessel::scene {

inline constexpr u32 ESNT_LOD = makeSceneNodeType('l', 'o', 'd', '_');

// Shows one level of detail of a model at a time. Its children are the
// scene nodes of every level; the level tree says which belong to which
// level (with n levels the tree's root is level n - 1, the coarsest, and
// each depth below is one level finer). Once a frame the selector picks a
// level from the active camera and the bounds of what is shown; when the
// level changes every child is hidden and the nodes of the new level shown.
class CLODSceneNode : public ISceneNode {
public:
    CLODSceneNode(ILODSelector* selector, s32 id = -1);
    ~CLODSceneNode() override;

    u32 getType() const override { return ESNT_LOD; }
    const core::aabbox3df& getBoundingBox() const override { return m_Bounds; }
    void onAnimate(f32 timeMs) override;
    using ISceneNode::onAnimate;
    // The level tree cannot be shared between two nodes.
    boost::intrusive_ptr<ISceneNode> clone() override { return nullptr; }

    // A subtree registration draws every level: all children are shown.
    bool onRegisterRenderable(u32 context) override;

    // The tree the scene construction fills before `attachLevels`.
    SLODTreeNode& getLevelTree() { return m_Tree; }
    ILODSelector* getSelector() const { return m_Selector.get(); }
    s32 getCurrentLevel() const { return m_CurrentLevel; }

    // Makes the nodes of the level tree this node's children, coarsest
    // first, and takes the root level's node's bounds.
    void attachLevels();
    // Chooses the level, at most once per engine frame.
    void updateLevel();

private:
    void showLevel(const SLODTreeNode& level, s32 depthLevel, s32 chosen);

    boost::intrusive_ptr<ILODSelector> m_Selector;
    SLODTreeNode m_Tree;
    core::aabbox3df m_Bounds;
    s32 m_CurrentLevel = -1;
    s32 m_LastUpdateFrame = -1;
};

}  // namespace tessel::scene
