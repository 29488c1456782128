#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/scene/ISceneNode.h"

namespace tessel::scene {

// Pre-order walk over a subtree: a node, then each child's subtree in list
// order. Every entry on the stack holds one read hold on the scene-graph
// lock, so the graph cannot change while the iterator is positioned, and one
// reference to its node. The stack is a fixed array inside the iterator:
// nodes more than kMaxDepth - 1 levels below the start node are reported and
// skipped with their subtrees.
class CSceneNodeTreeIterator {
public:
    static constexpr u32 kMaxDepth = 33;

    CSceneNodeTreeIterator() = default;
    ~CSceneNodeTreeIterator();

    CSceneNodeTreeIterator(const CSceneNodeTreeIterator&) = delete;
    CSceneNodeTreeIterator& operator=(const CSceneNodeTreeIterator&) = delete;

    // Drops whatever the iterator holds and starts at `node`, which it
    // returns (null for a null node, or when the lock refuses the thread).
    ISceneNode* begin(ISceneNode* node);
    ISceneNode* current() const { return m_depth == 0 ? nullptr : m_entries[m_depth - 1].node.get(); }
    // The next node, null when the walk is over.
    ISceneNode* next();
    // Gives up every lock hold; the entries keep their nodes until they are
    // overwritten or the iterator is destroyed.
    void reset();

    u32 getDepth() const { return m_depth; }

private:
    struct SEntry {
        boost::intrusive_ptr<ISceneNode> node;
        ISceneNode::ChildIterator next;
        ISceneNode::ChildIterator end;
    };

    bool push(ISceneNode* node);

    u32 m_depth = 0;
    SEntry m_entries[kMaxDepth];
};

// Whether `predicate` (taken by value, called with ISceneNode*) holds for
// any node of the subtree of `node`, visited in pre-order up to the first
// match. Every lock hold is given back before it returns.
template <class Predicate>
bool anyNodeInSubtree(ISceneNode* node, Predicate predicate)
{
    CSceneNodeTreeIterator iterator;
    for (ISceneNode* current = iterator.begin(node); current != nullptr; current = iterator.next()) {
        if (predicate(current)) {
            return true;
        }
    }
    return false;
}

}  // namespace tessel::scene
