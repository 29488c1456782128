/*
 * Animates a subtree in pre-order under the scene graph read lock, passing over invisible nodes
 * unless forced, and returns how many nodes it animated.
 */
#include "tessel/scene/SAnimateTraversal.h"

#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"

namespace tessel::scene {

u32 animateSubtree(ISceneNode* start, u32 timeMs, bool force)
{
    SSceneGraphReadLock lock;
    u32 animated = 0;
    ISceneNode* node = start;
    while (node != nullptr) {
        const bool enter = force || node->isVisible();
        if (enter) {
            node->onAnimate(timeMs);
            ++animated;
        }
        // Stepping comes after onAnimate, so it follows the links as that call left them.
        node = ISceneNode::nextInPreOrder(node, enter, start);
    }
    return animated;
}

}  // namespace tessel::scene
