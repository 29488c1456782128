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
    // Sort layer of material parts (solid, alpha test, transparent).
    s32 layer = 0;
    // Squared distance from the camera plus the node's camera offset, for
    // transparent parts.
    f32 distance = 0.0f;
    // Lights: squared distance from the camera less half the squared
    // extent of the light's box, so that lights reaching farther count as
    // nearer.
    f64 key = 0.0;
};

}  // namespace tessel::scene
