#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::scene {

// The pass codes of CSceneManager::registerNodeForRendering.
enum ESceneNodeRenderPass : u32 {
    ESNRP_CAMERA = 0,
    ESNRP_LIGHT = 1,
    ESNRP_SKY_BOX = 2,
    // The material decides: transparent, alpha test or solid.
    ESNRP_AUTOMATIC = 3,
    ESNRP_SOLID = 4,
    ESNRP_ALPHA_TEST = 5,
    ESNRP_SHADOW_VOLUME = 6,
    ESNRP_SHADOW = 7,
    // Drawn only by drawShadowReceivers.
    ESNRP_SHADOW_RECEIVER = 8,
    ESNRP_TRANSPARENT = 9,
    // Drawn before every other list.
    ESNRP_FIRST = 10,
    // The current pass outside drawing; refused as a code.
    ESNRP_NONE = 11,
};

}  // namespace tessel::scene
