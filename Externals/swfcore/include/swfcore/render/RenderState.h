#pragma once

#include <cstdint>

#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/Matrix4x4.h"
#include "swfcore/swf/RGBA.h"

namespace swfcore {

class BitmapInfo;

// The drawing state that display code fills in before each draw request.
struct RenderState {
    // Object to stage pixels.
    Matrix matrix;
    ColorTransform colorTransform;
    BitmapInfo* fillBitmap = nullptr;
    // Shape pixels to bitmap pixels.
    Matrix fillBitmapMatrix;
    RGBA color;
    float lineWidth = 1.0f;
    // Nonzero: the fill bitmap is clamped instead of repeated.
    int32_t clamp = 0;
    int32_t blendMode = 0;
    Matrix4x4 matrix3D;
    bool has3D = false;
};

}  // namespace swfcore
