/*
 * Shows one detail level of a node tree and keeps bounds around what is visible. attachLevels
 * makes the tree's nodes children of this node; onAnimate then runs updateLevel before the
 * children animate, and showLevel reveals the chosen level after all children were hidden.
 * onRegisterRenderable resets the choice, so the next update selects afresh.
 */
#include "tessel/scene/CLODSceneNode.h"

#include "tessel/os/Timer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"

namespace tessel::scene {

namespace {

void growBy(core::aabbox3df& bounds, const core::aabbox3df& box)
{
    bounds.addInternalPoint(box.MaxEdge);
    bounds.addInternalPoint(box.MinEdge);
}

void attachLevel(ISceneNode& owner, const SLODTreeNode& level)
{
    if (level.Node) {
        owner.addChild(level.Node.get());
    }
    for (const boost::intrusive_ptr<ISceneNode>& node : level.FurtherNodes) {
        owner.addChild(node.get());
    }
    for (const SLODTreeNode* child : level.Children) {
        attachLevel(owner, *child);
    }
}

}  // namespace

CLODSceneNode::CLODSceneNode(ILODSelector* selector, s32 id) : ISceneNode(id), m_Selector(selector)
{
    m_Bounds.setEmpty();
}

CLODSceneNode::~CLODSceneNode()
{
    SLODTreeNodePool::dismantle(m_Tree);
}

void CLODSceneNode::attachLevels()
{
    // Clears the old children first, so the list matches the tree after a repeated call.
    removeAll();
    attachLevel(*this, m_Tree);
    m_Bounds = m_Tree.Node ? m_Tree.Node->getTransformedBoundingBox() : core::aabbox3df();
    if (!m_Tree.Node) {
        m_Bounds.setEmpty();
    }
}

void CLODSceneNode::onAnimate(f32 timeMs)
{
    updateLevel();
    ISceneNode::onAnimate(timeMs);
}

void CLODSceneNode::updateLevel()
{
    const auto frame = static_cast<s32>(os::Timer::getTickCount());
    // Further calls within the same tick keep the level and bounds already found.
    if (frame == m_LastUpdateFrame) {
        return;
    }
    // Rebuilt before the selector runs, because it judges by the bounds of what is visible now.
    m_Bounds.setEmpty();
    for (ISceneNode& child : getChildren()) {
        if (child.isVisible() && child.isTrulyVisible()) {
            growBy(m_Bounds, child.getTransformedBoundingBox());
        }
    }
    CSceneManager* scenes = getSceneManager();
    ICameraSceneNode* camera = scenes != nullptr ? scenes->getActiveCamera().get() : nullptr;
    const s32 level = camera != nullptr ? m_Selector->selectLevel(camera, m_Bounds, m_CurrentLevel, -1.0f) : 0;
    if (level != m_CurrentLevel) {
        const s32 count = m_Selector->getLevelCount();
        m_Bounds.setEmpty();
        for (ISceneNode& child : getChildren()) {
            child.setVisible(false);
        }
        // Depth counts down from the root: with 3 levels the root is 2 and its grandchildren are
        // 0.
        showLevel(m_Tree, count - 1, level);
        m_CurrentLevel = level;
    }
    m_LastUpdateFrame = frame;
}

// Above the chosen depth only the further nodes are shown; at that depth only the main node is,
// and the walk stops there.
void CLODSceneNode::showLevel(const SLODTreeNode& level, s32 depthLevel, s32 chosen)
{
    if (depthLevel == chosen) {
        if (level.Node) {
            level.Node->setVisible(true);
            growBy(m_Bounds, level.Node->getTransformedBoundingBox());
        }
        return;
    }
    for (const boost::intrusive_ptr<ISceneNode>& node : level.FurtherNodes) {
        node->setVisible(true);
        growBy(m_Bounds, node->getTransformedBoundingBox());
    }
    for (const SLODTreeNode* child : level.Children) {
        showLevel(*child, depthLevel - 1, chosen);
    }
}

bool CLODSceneNode::onRegisterRenderable(u32 /*context*/)
{
    for (ISceneNode& child : getChildren()) {
        child.setVisible(true);
    }
    // Forget the level, so that the next update hides all but the chosen
    // one again; kept, a still camera would draw every level for good.
    m_CurrentLevel = -1;
    return true;
}

}  // namespace tessel::scene
