#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/EffectRecord.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"

namespace swfcore {

class Character;
struct DisplayCallbackInfo;

// What the game's display hook receives: the object drawn and its world
// transforms as they were drawn.
using DisplayCallback = void (*)(const DisplayCallbackInfo& info, void* userData);

// The overrides of one display object, made on first need so that the many
// objects that only follow their timeline carry none: own copies of the
// transforms and name, the 3D placement, the display hook and the mask.
struct TransformExtra {
    ColorTransform colorTransform;
    Matrix matrix;
    EffectRecord effect;
    String name;
    bool is3D = false;
    bool sortByCameraDistance = false;
    // Distance from the camera at the parent's last sorted display; larger
    // is farther and draws first.
    float sortKey = 0.0f;
    bool reflection = false;
    float reflectionDistance = 0.0f;
    float reflectionAlpha = 1.0f;
    float z = 0.0f;
    float zScale = 1.0f;
    // Degrees.
    float xRotation = 0.0f;
    float yRotation = 0.0f;
    DisplayCallback displayCallback = nullptr;
    void* displayCallbackData = nullptr;
    StrongRef<Character> mask;
};

}  // namespace swfcore
