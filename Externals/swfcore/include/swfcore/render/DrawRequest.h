#pragma once

#include <cstdint>

namespace swfcore {

class Character;

// One drawable thing handed to the batching layer and to drawMesh.
struct DrawRequest {
    enum Kind : uint8_t { kTriangles = 0, kTriangleStrip = 1, kLineStrip = 2, kDisplayObject = 3 };

    uint8_t kind = kTriangles;
    // Nonzero: drawn at once instead of queued.
    uint8_t immediate = 0;
    // Pairs of x and y in the object's pixels.
    const float* coordinates = nullptr;
    // Triangle indices of kind 0.
    const uint16_t* indices = nullptr;
    uint16_t vertexCount = 0;
    uint16_t indexCount = 0;
    // Anti-aliasing alphas of a fringe mesh, one byte per vertex.
    const void* fringe = nullptr;
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;
    // Kind 3: the object whose display runs at draw time.
    Character* character = nullptr;
};

}  // namespace swfcore
