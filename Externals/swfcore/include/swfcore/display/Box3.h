#pragma once

#include <cfloat>

namespace swfcore {

// An axis-aligned box in 3D, empty until a point is added.
struct Box3 {
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float minZ = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    float maxZ = -FLT_MAX;

    bool isEmpty() const { return minX > maxX; }
    void addPoint(float x, float y, float z)
    {
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        minZ = z < minZ ? z : minZ;
        maxX = x > maxX ? x : maxX;
        maxY = y > maxY ? y : maxY;
        maxZ = z > maxZ ? z : maxZ;
    }
};

}  // namespace swfcore
