#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class ISceneNode;
struct SViewFrustum;

// What the culling pass needs of the scene manager that runs it.
class ISceneCullingContext {
public:
    // The active camera's frustum, valid until the pass ends; null when
    // there is no active camera.
    virtual const SViewFrustum* getActiveViewFrustum() = 0;
    // The root the pass starts from when it is given none.
    virtual ISceneNode* getRootSceneNode() = 0;
    // Queues a renderable of a node for drawing in this frame.
    virtual void registerRenderable(ISceneNode& node, u32 renderableIndex) = 0;

protected:
    ~ISceneCullingContext() = default;
};

}  // namespace tessel::scene
