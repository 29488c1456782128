#pragma once

#include <cstdint>

namespace zkf {

// Turns the canvas's primitives into pixels. Vertices are {x, y, u, v}
// floats in normalised device coordinates (-1 to 1, y up). Modes: 0 closed
// line loop, 1 line segments in pairs, 2 points, 3 triangle fan, 5
// triangles in triples. How the rotation (degrees) turns a primitive is the
// renderer's choice.
class CanvasRenderer {
public:
    virtual ~CanvasRenderer() = default;
    virtual void Begin(int32_t width, int32_t height) = 0;
    virtual int32_t Draw(int32_t mode, const float* vertices, int32_t count, const float* rgba, float rotation) = 0;
    virtual void End() = 0;
};

}  // namespace zkf
