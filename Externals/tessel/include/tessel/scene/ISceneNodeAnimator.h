#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace zkf {
struct CoreEvent;
}

namespace tessel::scene {

class ISceneNode;

// Changes a node over time (the animation subsystem's animators derive from
// it). A node runs its animators in list order from onAnimate and
// onAnimatePost; times are milliseconds.
class ISceneNodeAnimator : public virtual IReferenceCounted {
public:
    virtual void animateNode(ISceneNode* node, f32 timeMs) = 0;
    virtual void onPostAnimate(f32 /*timeMs*/) {}
    // A copy that animates `node`, or null when the animator cannot be
    // copied (the clone of the node then goes without it).
    virtual boost::intrusive_ptr<ISceneNodeAnimator> createClone(ISceneNode* /*node*/) { return nullptr; }
    virtual void attach(ISceneNode* /*node*/) {}
    virtual void detach(ISceneNode* /*node*/) {}
    // Whether events that reach a camera go on to this animator.
    virtual bool isEventReceiverEnabled() const { return false; }
    virtual bool onEvent(const zkf::CoreEvent& /*event*/) { return false; }
};

}  // namespace tessel::scene
