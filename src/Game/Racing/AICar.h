#pragma once

#include "Game/Racing/Car.h"

// The rival of a rival race: a computer-driven car that races the player's
// car. It accelerates while the road ahead allows it, uses nitro on
// straights, now and then keeps accelerating into a bend (more often the
// further it leads), gives up while it sits on the player for long, and can
// be told to fall back.
class AICar : public Car {
public:
    // The model name reads "char_" + character name + "_" + rest.
    explicit AICar(CarSetup setup);
    ~AICar() override;

    // The car it measures itself against; set before the first step.
    void SetTarget(Car* target) { m_target = target; }
    Car* GetTarget() const { return m_target; }
    void SetSlowDown(bool slowDown) { m_slowDown = slowDown; }
    bool IsSlowingDown() const { return m_slowDown; }
    bool IsStuck() const { return m_stuck; }
    bool GetCrashDecision() const { return m_crashDecision; }
    float GetCrashTimer() const { return m_crashTimer; }
    float GetRefillTimer() const { return m_refillTimer; }
    float GetStuckTimer() const { return m_stuckTimer; }
    // The chance of the next crash roll: 0.1 level with the target, growing
    // by "Crash Chance" over "CrashDistance" waypoints of lead.
    float CrashChance() const;

    void Update(const CarStepInputs& inputs) override;
    void OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount) override;
    void HandleInput(bool& accelerate, bool& decided, const tessel::core::vector3df& touchPoint, TouchGesture& gesture,
                     TouchTracker* tracker) override;
    float GetSoundVolume() const override;
    void ApplyProfileStats() override;
    void UpdateSpeedGuide(const SpeedGuideInputs& inputs) override;

    // Tests put the car into states a race reaches.
    friend struct AICarTestAccess;

protected:
    std::unique_ptr<QuickTimeEvent> CreateQuickTimeEvent() override;

private:
    Car* m_target = nullptr;
    float m_refillTimer = 0.0f;
    float m_crashTimer = 0.0f;
    float m_stuckTimer = 0.0f;
    bool m_crashDecision = false;
    bool m_stuck = false;
    bool m_slowDown = false;
};
