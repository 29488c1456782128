#pragma once

#include <cstdint>

#include "tessel/scene/ISceneNode.h"

struct SpeedGuideInputs;

// The speed guide every vehicle carries: a check, run in every step, of
// whether the vehicle can follow the driving line at its speed over the
// stretch ahead (its risk), and the arrow's material.
class SuperGuide : public tessel::scene::ISceneNode {
public:
    // Id -1 at the origin; the car hangs it under the map's root node.
    SuperGuide();
    ~SuperGuide() override;

    // The car's magnetization (kept, not used), its maximum speed (full
    // speed) and its turn radius (the base turn allowance), read at every
    // check; the car outlives its guide's use of them.
    void SetReferences(float magnetization, const float* fullSpeed, const float* turnBase);
    // Runs the check and shows the guide unless the player hid it.
    void Update(const SpeedGuideInputs& inputs, float speed);
    float ComputeRisk(const SpeedGuideInputs& inputs, float speed);
    float GetRisk() const { return m_risk; }
    float GetFirstStepRisk() const { return m_firstStepRisk; }
    void UpdateReveal(float seconds);
    void SetRevealFrozen(const bool* frozen) { m_revealFrozen = frozen; }
    void SetHidden(bool hidden);

    const tessel::core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    float m_reveal = 1.0f;
    const bool* m_revealFrozen = nullptr;
    const float* m_fullSpeed = nullptr;
    const float* m_turnBase = nullptr;
    float m_magnetization = 0.0f;
    float m_risk = 0.0f;
    float m_firstStepRisk = 0.0f;
    tessel::core::aabbox3df m_box;
};
