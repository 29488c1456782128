#pragma once

#include "Game/Actors/Actor.h"

// The animator that carries a car over a stunt piece. Until track
// animations land it never animates: it is always at its end.
class TrackAnimator : public Actor {
public:
    bool IsAtEnd() const { return true; }
    void SetSlowMotionEnabled(bool enabled) { m_slowMotionEnabled = enabled; }
    bool IsSlowMotionEnabled() const { return m_slowMotionEnabled; }

private:
    bool m_slowMotionEnabled = true;
};
