// The car's effects: dust, streaks, sparks and flames.
#include "Game/Racing/Car.h"

void Car::CreateEffects() {}

void Car::UpdateEffects(float /*milliseconds*/) {}

void Car::StopGroundEffects() {}

void Car::StopAllEffects()
{
    m_effects.StopAll();
}
