#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::scene {

// What draws the parts of a scene node. A node is its own renderable unless
// it hands drawing to another object; the scene manager always goes through
// the node's renderable.
class IRenderable {
public:
    virtual ~IRenderable() = default;

    // Draws one registered part; `part` is what registration stored.
    virtual void render(u32 part) = 0;
    virtual void renderRenderable(u32 part) = 0;
    // Puts the parts to draw this frame into the scene manager's render
    // lists; answers whether the walk should go on into the children.
    // `context` is passed through from the registering visitor.
    virtual bool onRegisterSceneNode(u32 context) = 0;
    virtual bool onRegisterRenderable(u32 context) = 0;
};

}  // namespace tessel::scene
