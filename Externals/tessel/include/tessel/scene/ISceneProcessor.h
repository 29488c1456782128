#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class CSceneManager;
class ISceneNode;

// An object of a scene manager that registers nodes for drawing, may take
// over the update, and hears of changes to the tree, visibility, the active
// camera and node ownership. Processors run on the manager's thread.
class ISceneProcessor : public virtual IReferenceCounted {
public:
    // True when the processor updated the tree itself (the manager then
    // skips its own walk).
    virtual bool update(CSceneManager& /*manager*/, bool /*postAnimateOnly*/) { return false; }
    // Registers the visible nodes of each subtree in order; the counters
    // are the sums.
    virtual void registerSceneNodes(CSceneManager& manager, ISceneNode* const* starts, u32 count) = 0;
    // Registers the visible nodes of the subtree of `start` (the root when
    // null).
    virtual void registerSceneNodes(CSceneManager& manager, ISceneNode* start) = 0;
    virtual void onNodeChanged(ISceneNode* /*parent*/, ISceneNode* /*node*/) {}
    virtual void onVisibilityChanged(ISceneNode* /*node*/) {}
    virtual void onActiveCameraChanged(CSceneManager& /*manager*/) {}
    virtual void onSceneManagerChanged(CSceneManager* /*manager*/, ISceneNode* /*node*/) {}
    // Counters of the last registration: nodes looked at, tested, culled.
    virtual u32 getVisitedCount() const { return 0; }
    virtual u32 getTestedCount() const { return 0; }
    virtual u32 getCulledCount() const { return 0; }
    // Nodes updated by the last update that this processor handled.
    virtual u32 getUpdatedCount() const { return 0; }
};

}  // namespace tessel::scene
