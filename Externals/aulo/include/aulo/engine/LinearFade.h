#pragma once

namespace aulo {

// A value moving in a straight line from a start to a target over a duration,
// stepped by the caller's clock (the audio blocks), so that no wall time is
// involved. A default fade already sits at 1.0.
class LinearFade {
public:
    float GetValue() const;
    // Restarts from `current` towards `target` over `duration` seconds.
    void Start(float current, float target, float duration);
    // Jumps to `value` at once; the fade counts as running until its next
    // Advance, which is what marks it finished.
    void Set(float value) { Start(value, value, 0.0f); }
    void Advance(float dt);
    bool IsFinished() const { return mFinished; }
    float GetTarget() const { return mTarget; }
    float GetRemaining() const { return mDuration - mElapsed; }

private:
    float mStart = 0.0f;
    float mTarget = 1.0f;
    float mElapsed = 0.0f;
    float mDuration = 0.0f;
    bool mFinished = true;
};

}  // namespace aulo
