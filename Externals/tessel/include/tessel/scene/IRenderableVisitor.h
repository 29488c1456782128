#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class ISceneNode;

// Receives the renderables of a node, by index, from ISceneNode::accept.
class IRenderableVisitor {
public:
    virtual void visit(ISceneNode& node, u32 renderableIndex) = 0;

protected:
    ~IRenderableVisitor() = default;
};

}  // namespace tessel::scene
