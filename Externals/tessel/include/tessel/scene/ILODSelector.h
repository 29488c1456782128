#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class ICameraSceneNode;

// Picks the level of detail a model shows. Level 0 is the finest; the
// selector may hold on to the current level near a threshold so that the
// level does not flicker. `fixedDistance` below 0 switches off a rule's
// fixed-distance shortcut.
class ILODSelector : public virtual IReferenceCounted {
public:
    virtual s32 selectLevel(ICameraSceneNode* camera, const core::aabbox3df& bounds, s32 currentLevel,
                            f32 fixedDistance) = 0;
    virtual s32 getLevelCount() const = 0;
};

}  // namespace tessel::scene
