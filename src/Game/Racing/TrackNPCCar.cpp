// The character vehicles of the track-building state.
#include "Game/Racing/TrackNPCCar.h"

#include "Core/GameRandom.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "GameOptions/GameOptions.h"
#include "tessel/scene/ISceneNode.h"

namespace tracknpccar {

// Drives a car without a player: the throttle follows the risk of the stretch ahead, overridden
// now and then by a random decision to stay on it. Update runs the timers for the fuel refill and
// for that decision before the base class takes the step. HandleInput and the fleet both get the
// outcome through DecideNitroAndAccelerate.
constexpr float kCrashRollInterval = 5000.0f;
// A roll keeps accelerating into the bends for the next interval this often.
constexpr float kCrashChance = 0.3f;

}  // namespace tracknpccar

TrackNPCCar::TrackNPCCar(CarSetup setup) : Car(std::move(setup))
{
    BecomeComputerDriven();
}

TrackNPCCar::~TrackNPCCar() = default;

void TrackNPCCar::Update(const CarStepInputs& inputs)
{
    m_refillTimer += inputs.eventTime;
    m_crashTimer += inputs.eventTime;
    if (m_refillTimer > static_cast<float>(GameOptions::GetInt("boost refil time"))) {
        m_refillTimer = 0.0f;
        RefillFuel();
    }
    if (m_crashTimer > tracknpccar::kCrashRollInterval) {
        m_crashTimer = 0.0f;
        // A draw of 12 becomes 0.12 and passes, 75 becomes 0.75 and does not. The result holds
        // until the next roll or a wall hit.
        m_crashDecision = tracknpccar::kCrashChance > static_cast<float>(GameRandom::Next() % 100) * 0.01f;
    }
    Car::Update(inputs);
}

void TrackNPCCar::OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount)
{
    // The next sub-step rolls again.
    m_crashDecision = false;
    // The test in Update is a strict "greater than", so it takes a positive event time to set off
    // the roll.
    m_crashTimer = tracknpccar::kCrashRollInterval;
    Car::OnWallHit(rightSide, wallDirection, amount);
}

void TrackNPCCar::HandleInput(bool& accelerate, bool& decided, const tessel::core::vector3df& /*touchPoint*/,
                              TouchGesture& /*gesture*/, TouchTracker* /*tracker*/)
{
    accelerate = DecideNitroAndAccelerate();
    decided = true;
}

bool TrackNPCCar::DecideNitroAndAccelerate()
{
    // Asked for first, so nitro is decided even when m_stuck then refuses the throttle.
    const float risk = DecideNitroByGuide();
    return (GameOptions::GetFloat("Brake Threshold") > risk || m_crashDecision) && !m_stuck;
}

float TrackNPCCar::GetSoundVolume() const
{
    return GameOptions::GetFloat("Sound_TrackCarVolume");
}

void TrackNPCCar::StartTireScrubSound() {}

void TrackNPCCar::ApplyProfileStats()
{
    ApplyCharacterStats();
}

void TrackNPCCar::UpdateSpeedGuide(const SpeedGuideInputs& inputs)
{
    UpdateGuideHidden(inputs);
}

std::unique_ptr<QuickTimeEvent> TrackNPCCar::CreateQuickTimeEvent()
{
    return std::make_unique<NPC_QTE>(this);
}
