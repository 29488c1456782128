// The car's motion model: one sub-step, steering toward the race path,
// movement, the pull toward the lane, body and wheel orientation,
// acceleration and deceleration, wall hits and the player's control.
#include "Game/Racing/Car.h"

void Car::Update(const CarStepInputs& /*inputs*/) {}

void Car::Accelerate(float /*milliseconds*/) {}

void Car::Decelerate(float /*milliseconds*/, bool /*keepAccelerating*/) {}

void Car::LoadTunables() {}

tessel::core::vector3df Car::UpdateMotion(const tessel::core::vector3df& /*pathPoint*/,
                                          const tessel::core::vector3df& /*pathTangent*/,
                                          const tessel::core::vector3df& /*side*/,
                                          const tessel::core::vector3df& /*up*/, float /*milliseconds*/)
{
    return m_position;
}

void Car::UpdateOrientation(const tessel::core::vector3df& /*frameForward*/, const tessel::core::vector3df& /*side*/,
                            float /*milliseconds*/)
{
}

void Car::UpdateTires(const tessel::core::vector3df& /*frameForward*/, const tessel::core::vector3df& /*pathTangent*/,
                      float /*milliseconds*/)
{
}

void Car::SetQteSlowdown(float /*time*/) {}

void Car::HandleInput(bool& touched, bool& justTouched, const tessel::core::vector3df& /*touchPoint*/,
                      int32_t& /*gesture*/, TouchTracker* /*tracker*/)
{
    touched = false;
    justTouched = false;
}

void Car::OnWallHit(bool /*rightSide*/, const tessel::core::vector3df& /*wallDirection*/, float /*amount*/) {}
