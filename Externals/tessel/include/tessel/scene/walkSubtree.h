#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"

namespace tessel::scene {

// Reports a walk that leaves a node without holding the scene-graph lock
// (the walk goes on).
void checkSceneGraphLockedInWalk();

// The one iterative pre-order walk over a subtree (root included) that the
// animate, transform and post-animation passes and the searches share. It
// follows the intrusive child lists down and the parent pointers back up, so
// it needs no stack, and holds the scene-graph lock for reading throughout.
// Answers the number of nodes looked at (the root counts as 1).
//
// The visitor offers:
//   bool visit(ISceneNode&)   true to go below the node;
//   bool isDone() const       true ends the walk at once (a search found);
//   static constexpr bool kClearsDirty
//                             the walk clears ESNF_ABSOLUTE_DIRTY of each
//                             node it leaves, so that the flag marks only
//                             the nodes on the current path that changed.
template <class Visitor>
s32 walkSubtree(ISceneNode* root, Visitor& visitor)
{
    if (root == nullptr) {
        return 0;
    }
    SSceneGraphReadLock lock;
    // While the walk's own hold stands the check cannot fail; it is made
    // only when the lock refused this thread.
    const bool checkLock = !lock.isLocked();
    const auto leave = [checkLock](ISceneNode* node) {
        if constexpr (Visitor::kClearsDirty) {
            node->setFlagBits(ESNF_ABSOLUTE_DIRTY, false);
        }
        if (checkLock) {
            checkSceneGraphLockedInWalk();
        }
    };
    s32 count = 1;
    const bool descendRoot = visitor.visit(*root);
    if (visitor.isDone() || !descendRoot) {
        if constexpr (Visitor::kClearsDirty) {
            root->setFlagBits(ESNF_ABSOLUTE_DIRTY, false);
        }
        return count;
    }
    ISceneNode* node = root->getFirstChild();
    while (node != nullptr) {
        ++count;
        const bool descend = visitor.visit(*node);
        if (visitor.isDone()) {
            return count;
        }
        if (descend && node->hasChildren()) {
            node = node->getFirstChild();
            continue;
        }
        leave(node);
        for (;;) {
            if (ISceneNode* sibling = node->getNextSibling()) {
                node = sibling;
                break;
            }
            node = node->getParent();
            if (node == root || node == nullptr) {
                node = nullptr;
                break;
            }
            leave(node);
        }
    }
    if constexpr (Visitor::kClearsDirty) {
        root->setFlagBits(ESNF_ABSOLUTE_DIRTY, false);
    }
    return count;
}

}  // namespace tessel::scene
