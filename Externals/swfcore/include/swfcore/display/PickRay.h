#pragma once

namespace swfcore {

// The cursor's line of sight through the 3D scene, from the camera side
// (start) to the far side (end), for picking objects placed in 3D.
struct PickRay {
    float startX = 0.0f;
    float startY = 0.0f;
    float startZ = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    float endZ = 1.0f;
};

}  // namespace swfcore
