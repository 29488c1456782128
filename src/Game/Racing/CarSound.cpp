// The car's engine sound, its tire-scrub loop and its one-shot sounds.
#include "Game/Racing/Car.h"

void Car::InitVehicleSound() {}

void Car::UpdateVehicleSound(float /*milliseconds*/, const tessel::core::vector3df& /*listener*/) {}

void Car::ReleaseVehicleSound()
{
    m_engineSound.reset();
}

void Car::PauseVehicleSound(bool /*onlyIfPlaying*/) {}

void Car::ResumeVehicleSound() {}

void Car::StartTireScrubSound() {}

void Car::StopTireScrubSound(bool /*fade*/) {}

bool Car::IsTireScrubPlaying() const
{
    return false;
}

void Car::PlaySound3D(const char* /*eventName*/) {}

float Car::GetSoundVolume() const
{
    return 1.0f;
}
