#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/Actor.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {
struct SAnimationEvent;
}  // namespace tessel::collada

// An animation set: the animator built from a model file's animations, with
// its clip controller (the timeline) and its event callback.
using AnimationSetPtr = boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator>;

// Carries a car over a stunt piece: the node tree of "track_anim_nodes.bdae"
// ("TRACK_ANIM_ROOT" with "CAR_ROOT", "CAR_BODY" and "CAR_SHADOW"), played by
// the piece's animation set. The car's nodes hang under it for the length of
// the clip. The clip's events switch the game's slow motion ("slomo=N") and
// play the car's clips of the same name.
class TrackAnimator : public Actor {
public:
    // Empty: no nodes, no sets, slow motion enabled.
    TrackAnimator();
    // The node tree of `sceneFile`, built in the game's scene manager, and
    // the car's animation set for clip events.
    TrackAnimator(const char* sceneFile, AnimationSetPtr carAnimationSet);
    ~TrackAnimator() override;

    // Takes over `other`'s node, sets and flag (the car builds a temporary
    // and keeps it this way).
    void AssignFrom(const TrackAnimator& other);

    // Plays `set` on the node tree from now on, its events coming here.
    void SetAnimation(const AnimationSetPtr& set);
    void SetSlowMotionEnabled(bool enabled) { m_slowMotionEnabled = enabled; }
    bool IsSlowMotionEnabled() const { return m_slowMotionEnabled; }
    // The current time equals the end time (true without a set).
    bool IsAtEnd() const;
    // Back to the rest pose at the origin, without animation.
    void Stop();

    // The set of the current track animation, and its clip controller.
    const AnimationSetPtr& GetAnimationSet() const { return m_animationSet; }
    tessel::collada::ITimeline* GetController() const;
    const AnimationSetPtr& GetCarAnimationSet() const { return m_carAnimationSet; }

    // The controller's event callback; `userData` is the animator.
    static void OnAnimationEvent(const tessel::collada::SAnimationEvent* event, void* userData);

private:
    // "slomo=N": N from 1 to 99 slows the game to N %, 100 ends slow motion.
    // Any other value would stop the game clock for good, so it is reported
    // (once per event name) and leaves slow motion as it is.
    void ApplySlowMotionEvent(const char* name);

    bool m_slowMotionEnabled = true;
    AnimationSetPtr m_carAnimationSet;
    AnimationSetPtr m_animationSet;
    // Event names already reported as bad, each followed by a line break.
    std::string m_reportedEvents;
};

// The index of the clip named `name` (case ignored), or -1; unlike the
// controller's own search it logs nothing, since events and stops ask for
// names a set need not have.
int32_t FindClipQuietly(const tessel::collada::ITimeline& controller, const char* name);
