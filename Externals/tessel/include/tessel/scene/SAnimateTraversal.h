#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class ISceneNode;

// Calls ISceneNode::onAnimate on the nodes of the subtree of `start` in
// pre-order, skipping hidden nodes with their subtrees unless `force` is set;
// answers the number of nodes animated. Holds the scene-graph lock for
// reading throughout.
u32 animateSubtree(ISceneNode* start, u32 timeMs, bool force);

// One animation step over a subtree.
struct SAnimateTraversal {
    u32 timeMs;
    bool force;

    SAnimateTraversal(u32 time, bool forceHidden) : timeMs(time), force(forceHidden) {}

    u32 operator()(const boost::intrusive_ptr<ISceneNode>& node) const
    {
        return animateSubtree(node.get(), timeMs, force);
    }
};

}  // namespace tessel::scene
