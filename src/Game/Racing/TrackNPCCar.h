#pragma once

#include "Game/Racing/Car.h"

// A character vehicle driving round the player's track while the track is
// built: it accelerates while the road ahead allows it, uses nitro on
// straights and now and then keeps accelerating into a bend. Its
// quick-time events always succeed.
class TrackNPCCar : public Car {
public:
    // The model name reads "char_" + character name + "_" + rest.
    explicit TrackNPCCar(CarSetup setup);
    ~TrackNPCCar() override;

    bool GetCrashDecision() const { return m_crashDecision; }
    float GetCrashTimer() const { return m_crashTimer; }
    float GetRefillTimer() const { return m_refillTimer; }

    void Update(const CarStepInputs& inputs) override;
    void OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount) override;
    void HandleInput(bool& accelerate, bool& decided, const tessel::core::vector3df& touchPoint, TouchGesture& gesture,
                     TouchTracker* tracker) override;
    // The fleet's decision for one step: nitro, and whether to accelerate.
    bool DecideNitroAndAccelerate();
    float GetSoundVolume() const override;
    void StartTireScrubSound() override;
    void ApplyProfileStats() override;
    void UpdateSpeedGuide(const SpeedGuideInputs& inputs) override;

    friend struct TrackNPCCarTestAccess;

protected:
    std::unique_ptr<QuickTimeEvent> CreateQuickTimeEvent() override;

private:
    float m_refillTimer = 0.0f;
    float m_crashTimer = 0.0f;
    float m_reserved = 0.0f;
    bool m_crashDecision = false;
    bool m_stuck = false;
};
