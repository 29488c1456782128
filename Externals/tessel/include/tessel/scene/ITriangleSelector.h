#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {

// A source of collision triangles for the collision manager. Nodes only
// hold one; the queries come with the collision code.
class ITriangleSelector : public virtual IReferenceCounted {
public:
    // The most triangles the selector can deliver.
    virtual s32 getTriangleCount() const = 0;
};

}  // namespace tessel::scene
