#pragma once

namespace swfcore {

class Character;
struct ColorTransform;
struct Matrix;

// The record a display hook receives; it lives only during the call.
struct DisplayCallbackInfo {
    Character* character = nullptr;
    const Matrix* worldMatrix = nullptr;
    const ColorTransform* worldColorTransform = nullptr;
};

}  // namespace swfcore
