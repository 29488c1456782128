#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/tessel_types.h"

namespace zkf {
struct CoreEvent;
}

namespace tessel::scene {

class ISceneNode;

// Changes a node over time (the animation subsystem's animators derive from
// it). A node calls onAttach before it lists an animator and onDetach before
// it drops it, runs its animators' animateNode in list order from onAnimate
// and their advanceTimeline from onAnimatePost; times are milliseconds, and
// what a time means is the timeline's to say.
class ISceneNodeAnimator : public virtual IReferenceCounted {
public:
    virtual void animateNode(ISceneNode* node, f32 timeMs) = 0;
    virtual void advanceTimeline(f32 /*timeMs*/) {}
    // A copy that animates `node`, or null when the animator cannot be
    // copied (the clone of the node then goes without it).
    virtual boost::intrusive_ptr<ISceneNodeAnimator> createClone(ISceneNode* /*node*/) { return nullptr; }
    virtual void onAttach(ISceneNode* /*node*/) {}
    virtual void onDetach(ISceneNode* /*node*/) {}
    // Whether events that reach a camera go on to this animator.
    virtual bool isEventReceiverEnabled() const { return false; }
    virtual bool onEvent(const zkf::CoreEvent& /*event*/) { return false; }

    // Forwarded to the timeline, which must be set.
    virtual s32 setClip(const char* name) { return m_Timeline->setClip(name); }
    virtual void setClipIndex(s32 index) { m_Timeline->setClipIndex(index); }
    virtual s32 findClip(const char* name) const { return m_Timeline->findClip(name); }
    virtual void setTimeline(const boost::intrusive_ptr<collada::ITimeline>& timeline) { m_Timeline = timeline; }
    // Callers may read and reassign it.
    virtual boost::intrusive_ptr<collada::ITimeline>& getTimeline() { return m_Timeline; }
    virtual f32 getAnimationDuration() const { return 0.0f; }

protected:
    boost::intrusive_ptr<collada::ITimeline> m_Timeline;
};

}  // namespace tessel::scene
