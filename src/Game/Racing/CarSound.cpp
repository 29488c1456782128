// The car's engine and tire sounds and its per-step effects. Until they
// land, a car makes no sound and its effects stay as the handling leaves
// them; the track vehicles and the race call them all the same.
#include "Game/Racing/Car.h"

void Car::UpdateEffects(float /*milliseconds*/) {}

void Car::StopGroundEffects() {}

void Car::StopAllEffects()
{
    m_effects.StopAll();
}

void Car::UpdateVehicleSound(float /*milliseconds*/, const tessel::core::vector3df& /*listener*/) {}

void Car::PauseVehicleSound(bool /*pause*/) {}

void Car::ResumeVehicleSound() {}

void Car::StartTireScrubSound() {}

void Car::StopTireScrubSound(bool /*fade*/) {}

float Car::GetSoundVolume() const
{
    return 1.0f;
}
