#include "tessel/scene/ISceneNode.h"

#include "tessel/scene/SceneGraphLock.h"
#include "zkf/core/Assert.h"

namespace tessel::scene {

ISceneNode::ChildIterator& ISceneNode::ChildIterator::operator++()
{
    if (!isSceneGraphLocked()) {
        ZKF_ASSERT(false);
    }
    ++m_position;
    return *this;
}

ISceneNode::ISceneNode() = default;

ISceneNode::~ISceneNode()
{
    removeAll();
}

core::aabbox3df ISceneNode::getTransformedBoundingBox() const
{
    core::aabbox3df box = getBoundingBox();
    m_absoluteTransformation.transformBoxEx(box);
    return box;
}

void ISceneNode::getRenderableTransformedBoundingBox(u32 /*index*/, core::aabbox3df& box) const
{
    box.addInternalBox(getTransformedBoundingBox());
}

bool ISceneNode::addChild(ISceneNode* child)
{
    if (child == nullptr) {
        return false;
    }
    SSceneGraphWriteLock lock;
    for (const ISceneNode* ancestor = this; ancestor != nullptr; ancestor = ancestor->m_parent) {
        if (ancestor == child) {
            ZKF_ASSERT_MSG(false, "addChild: node \"%s\" cannot become a child of itself or of its descendant \"%s\"",
                           child->m_name.c_str(), m_name.c_str());
            return false;
        }
    }
    intrusive_ptr_add_ref(child);
    if (child->m_parent != nullptr) {
        child->m_parent->removeChild(child);
    }
    m_children.push_back(*child);
    child->m_parent = this;
    const bool parentVisible = isTrulyVisible();
    if (((child->m_flags & ESNF_PARENT_VISIBLE) != 0) != parentVisible) {
        child->setFlagBits(ESNF_PARENT_VISIBLE, parentVisible);
        child->propagateParentVisible();
    }
    return true;
}

bool ISceneNode::removeChild(ISceneNode* child)
{
    if (child == nullptr) {
        return false;
    }
    SSceneGraphWriteLock lock;
    if (child->m_parent != this) {
        return false;
    }
    m_children.erase(m_children.iterator_to(*child));
    child->m_parent = nullptr;
    intrusive_ptr_release(child);
    return true;
}

void ISceneNode::removeAll()
{
    if (m_children.empty()) {
        return;
    }
    SSceneGraphWriteLock lock;
    while (!m_children.empty()) {
        ISceneNode& child = m_children.front();
        m_children.pop_front();
        child.m_parent = nullptr;
        intrusive_ptr_release(&child);
    }
}

bool ISceneNode::remove()
{
    ISceneNode* parent = m_parent;
    return parent != nullptr && parent->removeChild(this);
}

ISceneNode::SChildRange ISceneNode::getChildren()
{
    return {ChildIterator(m_children.begin()), ChildIterator(m_children.end())};
}

ISceneNode* ISceneNode::getFirstChild()
{
    return m_children.empty() ? nullptr : &m_children.front();
}

ISceneNode* ISceneNode::getNextSibling()
{
    if (m_parent == nullptr) {
        return nullptr;
    }
    ChildList::iterator position = m_parent->m_children.iterator_to(*this);
    ++position;
    return position == m_parent->m_children.end() ? nullptr : &*position;
}

ISceneNode* ISceneNode::nextInPreOrder(ISceneNode* node, bool descend, const ISceneNode* subtreeRoot)
{
    if (node == nullptr) {
        return nullptr;
    }
    if (descend && !node->m_children.empty()) {
        return &node->m_children.front();
    }
    for (; node != subtreeRoot && node != nullptr; node = node->m_parent) {
        if (ISceneNode* sibling = node->getNextSibling()) {
            return sibling;
        }
    }
    return nullptr;
}

void ISceneNode::setVisible(bool visible)
{
    SSceneGraphReadLock lock;
    const bool wasTrulyVisible = isTrulyVisible();
    setFlagBits(ESNF_VISIBLE, visible);
    if (isTrulyVisible() != wasTrulyVisible) {
        propagateParentVisible();
    }
}

void ISceneNode::propagateParentVisible()
{
    SSceneGraphReadLock lock;
    // A descendant's own subtree changes only when its effective visibility
    // does, so unchanged and hidden nodes end the walk below them.
    ISceneNode* node = getFirstChild();
    while (node != nullptr) {
        const bool parentVisible = node->m_parent->isTrulyVisible();
        const bool changed = ((node->m_flags & ESNF_PARENT_VISIBLE) != 0) != parentVisible;
        node->setFlagBits(ESNF_PARENT_VISIBLE, parentVisible);
        node = nextInPreOrder(node, changed && node->isVisible(), this);
    }
}

core::vector3df ISceneNode::getAbsolutePosition() const
{
    if ((m_flags & ESNF_BOUNDING_BOX_POSITION) != 0) {
        return getTransformedBoundingBox().getCenter();
    }
    return m_absoluteTransformation.getTranslation();
}

}  // namespace tessel::scene
