#pragma once

#include <cstdint>
#include <string>

#include "Game/Town/TycoonObject.h"

// A coin that springs out of a building when its coins are collected; the
// object manager deletes it once it reports itself finished.
class TownPickUp : public TycoonObject {
public:
    static constexpr int32_t kStateFinished = 4;

    TownPickUp(const tessel::core::vector3df& gridPosition, std::string templateName, float launchAngle, int32_t amount,
               tessel::scene::CSceneManager* sceneManager);

    // The frame's step, `elapsed` milliseconds on.
    virtual void Update(int64_t elapsed);
    bool IsFinished() const { return m_state == kStateFinished; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    int32_t GetAmount() const { return m_amount; }
    float GetLaunchAngle() const { return m_launchAngle; }

private:
    float m_launchAngle;
    int32_t m_amount;
    int32_t m_state = 0;
};
