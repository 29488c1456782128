// The race state's player car: its creation, its place on a race path and
// its simulation sub-step.
#include "Game/Racing/Car.h"
#include "Game/States/GS_RaceState.h"

void GS_RaceState::ReadTouchInput(bool& touching, bool& tap, tessel::core::vector3df& /*groundPoint*/,
                                  TouchGesture& /*gesture*/, Car* /*car*/)
{
    touching = false;
    tap = false;
}

void GS_RaceState::PlaceCarOnPath(float /*dt*/, RacePath* /*path*/, Car* /*car*/) {}

void GS_RaceState::PlacePlayerCar() {}

void GS_RaceState::CreatePlayerCar() {}

void GS_RaceState::updateCar(Car* /*car*/, float /*dt*/) {}

void GS_RaceState::AccelerateCar(float dt, Car* car)
{
    if (!m_finished && car != nullptr) {
        m_accelerateThisStep = true;
        car->Accelerate(dt);
    }
}
