#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/triangle3d.h"

namespace tessel::scene {

// A source of collision triangles for the collision manager. Nodes only
// hold one; the collision manager asks it for the triangles near a query.
class ITriangleSelector : public virtual IReferenceCounted {
public:
    // The most triangles the selector can deliver.
    virtual s32 getTriangleCount() const = 0;
    // Writes at most `arraySize` triangles that may touch `box` into
    // `triangles`, each transformed by `transform` when one is given, and
    // reports how many were written in `outCount`.
    virtual void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outCount, const core::aabbox3df& box,
                              const core::matrix4* transform) const = 0;
};

}  // namespace tessel::scene
