#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class ISceneNode;

// One level of a level-of-detail tree: the node that stands for the whole
// subtree at this level, the nodes of this level shown whenever a finer
// level is chosen, and the finer levels below. Tree nodes other than a
// tree's root come from the process-wide pool below.
struct SLODTreeNode {
    boost::intrusive_ptr<ISceneNode> Node;
    SLODTreeNode* Parent = nullptr;
    std::vector<boost::intrusive_ptr<ISceneNode>> FurtherNodes;
    std::vector<SLODTreeNode*> Children;
};

// The process-wide pool of tree nodes. It exists before the first scene is
// built and, when the program ends, destroys the tree nodes still in use.
// It takes no lock: tree nodes are made and destroyed on the thread that
// owns the scene. Freed nodes are handed out again lowest address first.
class SLODTreeNodePool {
public:
    // A new, empty tree node.
    static SLODTreeNode* allocate();
    // Destroys `node` (not its children) and keeps its memory for reuse.
    static void release(SLODTreeNode* node);
    // Releases the children of `node`, depth first, and empties it.
    static void dismantle(SLODTreeNode& node);

    static u32 getUsedCount();
    static u32 getFreeCount();
};

}  // namespace tessel::scene
