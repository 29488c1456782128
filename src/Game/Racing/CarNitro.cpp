// A car's nitro, fuel and boosts.
#include "Game/Racing/Car.h"

void Car::UseNitro() {}

bool Car::StopNitro(bool /*force*/)
{
    return true;
}

bool Car::IsNitroRunning() const
{
    return m_nitroActive || m_nitroElapsedTime < m_nitroMinimumTime;
}

void Car::RefillFuel() {}

void Car::StartBoost(float /*extraSpeed*/, float /*milliseconds*/) {}

void Car::Start321GoBoost() {}

void Car::StartQteBoost() {}

void Car::SetQteBoost(float speed, float decay, float holdSeconds)
{
    m_qteBoostSpeed = speed;
    m_qteBoostDecay = decay;
    m_qteBoostHoldTime = holdSeconds;
}

void Car::BurnFuel(float /*milliseconds*/) {}

void Car::ShowNitroBarEffects(bool /*visible*/) {}
