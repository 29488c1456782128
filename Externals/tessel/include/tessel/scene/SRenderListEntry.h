#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {
class CMaterial;
}

namespace tessel::scene {

class ISceneNode;

// One drawable part in a render list. Valid for one frame only: the tree
// keeps the node and the material alive while the frame is drawn.
struct SRenderListEntry {
    ISceneNode* node = nullptr;
    u32 part = 0;
    video::CMaterial* material = nullptr;
    // Sort layer of transparent parts.
    s32 layer = 0;
    // Squared distance from the camera, for transparent parts.
    f32 distance = 0.0f;
};

}  // namespace tessel::scene
