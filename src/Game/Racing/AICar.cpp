// The rival car of a rival race.
#include "Game/Racing/AICar.h"

#include <algorithm>

#include "Core/GameRandom.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "GameOptions/GameOptions.h"
#include "tessel/scene/ISceneNode.h"

namespace aicar {

// Within this distance of its target the rival counts as sitting on it.
constexpr float kStuckDistance = 100.0f;
// Milliseconds sitting on the target before the rival gives up.
constexpr float kStuckTime = 100000.0f;
// Milliseconds between two crash rolls.
constexpr float kCrashRollInterval = 5000.0f;
constexpr float kBaseCrashChance = 0.1f;
constexpr float kLeadThresholdStep = 0.01f;
constexpr float kLowestThreshold = 0.1f;

// A roll of 0 to 0.99 in steps of 0.01.
float RollChance()
{
    return static_cast<float>(GameRandom::Next() % 100) * 0.01f;
}

}  // namespace aicar

AICar::AICar(CarSetup setup) : Car(std::move(setup))
{
    BecomeComputerDriven();
}

AICar::~AICar() = default;

// The chance grows with the rival's lead in waypoints, up to "CrashDistance". With a distance of
// 20 and a "Crash Chance" of 0.4, a lead of 5 gives 0.1 + 0.02 * 5 = 0.2, and 20 or more gives
// 0.5. Behind its target the gap is negative and the chance falls below the base.
float AICar::CrashChance() const
{
    const int32_t crashDistance = GameOptions::GetInt("CrashDistance");
    if (crashDistance <= 0 || m_target == nullptr) {
        return aicar::kBaseCrashChance;
    }
    const int32_t gap = std::min(GetWaypointIndex() - m_target->GetWaypointIndex(), crashDistance);
    return aicar::kBaseCrashChance +
           GameOptions::GetFloat("Crash Chance") / static_cast<float>(crashDistance) * static_cast<float>(gap);
}

void AICar::Update(const CarStepInputs& inputs)
{
    m_refillTimer += inputs.eventTime;
    m_crashTimer += inputs.eventTime;

    if (m_target != nullptr && getPosition().getDistanceFrom(m_target->getPosition()) < aicar::kStuckDistance) {
        m_stuckTimer += inputs.eventTime;
        if (m_stuckTimer > aicar::kStuckTime) {
            m_stuck = true;
        }
    } else {
        // Leaving the target's surroundings even once starts the count again.
        m_stuckTimer = 0.0f;
        m_stuck = false;
    }

    if (m_refillTimer > static_cast<float>(GameOptions::GetInt("boost refil time"))) {
        m_refillTimer = 0.0f;
        RefillFuel();
    }

    if (m_crashTimer > aicar::kCrashRollInterval) {
        m_crashTimer = 0.0f;
        // The decision holds until the next roll or a wall hit. A chance of 0 or less never beats
        // a roll.
        m_crashDecision = CrashChance() > aicar::RollChance();
    }

    Car::Update(inputs);

    if (m_slowDown) {
        // Applied after the base update, to the speed that step produced. The rate is half the
        // speed per 1000 of stepTime: 100 at a step of 16 drops to 99.2.
        SetSpeed(GetSpeed() - GetSpeed() * 0.5f * inputs.stepTime * 0.001f);
    }
}

void AICar::OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount)
{
    // The next sub-step rolls again.
    m_crashDecision = false;
    // With the timer already at the interval, any time added by Update takes it past the limit.
    m_crashTimer = aicar::kCrashRollInterval;
    Car::OnWallHit(rightSide, wallDirection, amount);
}

void AICar::HandleInput(bool& accelerate, bool& decided, const tessel::core::vector3df& /*touchPoint*/,
                        TouchGesture& /*gesture*/, TouchTracker* /*tracker*/)
{
    if (m_slowDown) {
        accelerate = false;
        decided = false;
        return;
    }
    const float risk = DecideNitroByGuide();

    // A rival that leads lets off sooner, so the player can catch up.
    float threshold = GameOptions::GetFloat("Brake Threshold");
    const int32_t gap = m_target != nullptr ? GetWaypointIndex() - m_target->GetWaypointIndex() : 0;
    if (gap > 0) {
        // A lead of 20 waypoints lowers a threshold of 0.5 to 0.3; the floor below keeps a long
        // lead from pushing it under 0.1.
        threshold -= static_cast<float>(gap) * aicar::kLeadThresholdStep;
    }
    threshold = std::max(threshold, aicar::kLowestThreshold);
    // A crash decision keeps the rival accelerating whatever the risk, while being stuck overrides
    // both.
    accelerate = (threshold > risk || m_crashDecision) && !m_stuck;
    decided = true;
}

float AICar::GetSoundVolume() const
{
    return GameOptions::GetFloat("Sound_AICarVolume");
}

void AICar::ApplyProfileStats()
{
    ApplyCharacterStats();
}

void AICar::UpdateSpeedGuide(const SpeedGuideInputs& inputs)
{
    UpdateGuideHidden(inputs);
}

std::unique_ptr<QuickTimeEvent> AICar::CreateQuickTimeEvent()
{
    return std::make_unique<AI_QTE>(this);
}
