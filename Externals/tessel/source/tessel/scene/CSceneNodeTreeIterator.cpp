/*
 * Walks a scene subtree depth first, parents before children, using a fixed stack of child ranges
 * instead of recursion. begin pushes the start node; next takes the top entry's next child, or
 * pops the entry when none is left. Each entry holds one scene-graph read lock, so an abandoned
 * walk keeps the graph locked until reset or destruction.
 */
#include "tessel/scene/CSceneNodeTreeIterator.h"

#include "tessel/scene/SceneGraphLock.h"
#include "zkf/core/Assert.h"

namespace tessel::scene {

CSceneNodeTreeIterator::~CSceneNodeTreeIterator()
{
    reset();
}

void CSceneNodeTreeIterator::reset()
{
    for (; m_depth > 0; --m_depth) {
        unlockSceneGraphRead();
    }
}

bool CSceneNodeTreeIterator::push(ISceneNode* node)
{
    if (!lockSceneGraphRead()) {
        return false;
    }
    SEntry& entry = m_entries[m_depth];
    const ISceneNode::SChildRange children = node->getChildren();
    entry.node = node;
    entry.next = children.first;
    entry.end = children.last;
    ++m_depth;
    return true;
}

ISceneNode* CSceneNodeTreeIterator::begin(ISceneNode* node)
{
    reset();
    if (node == nullptr || !push(node)) {
        return nullptr;
    }
    return node;
}

ISceneNode* CSceneNodeTreeIterator::next()
{
    while (m_depth > 0) {
        SEntry& top = m_entries[m_depth - 1];
        if (top.next == top.end) {
            --m_depth;
            unlockSceneGraphRead();
            continue;
        }
        ISceneNode* child = &*top.next;
        // Advanced before push, so that once the child's subtree is done the walk resumes with the
        // next sibling.
        ++top.next;
        if (m_depth == kMaxDepth) {
            ZKF_ASSERT_MSG(false,
                           "scene subtree deeper than %u levels below \"%s\": node \"%s\" and its subtree skipped",
                           kMaxDepth - 1, m_entries[0].node->getName().c_str(), child->getName().c_str());
            continue;
        }
        if (!push(child)) {
            reset();
            return nullptr;
        }
        return child;
    }
    return nullptr;
}

}  // namespace tessel::scene
