#include "Game/Racing/Car.h"

#include <cstdlib>

#include "Game/GameData/DataManager.h"

Car::Car(uint16_t pathId, int32_t waypointIndex, float laneOffset)
    : m_waypointIndex(waypointIndex), m_pathId(pathId), m_laneOffset(laneOffset), m_laneSeed(std::rand())
{
}

Car::~Car() = default;

void Car::SetSimPosition(const tessel::core::vector3df& position)
{
    m_position = position;
    m_targetPoint = position;
}

float Car::GetEffectiveSpeed() const
{
    return m_qteBoostActive ? m_speed + m_qteBoostSpeed : m_speed;
}

void Car::RedrawLaneSeed()
{
    m_laneSeed = std::rand();
}

void Car::SetCurrentPiece(const uint8_t* elementTemplate)
{
    m_currentPiece = elementTemplate;
    if (elementTemplate != nullptr && DataManager::GetTemplateKeepSlope(elementTemplate) == 0) {
        m_heading.Y = 0.0f;
    }
}

void Car::OnWallHit(bool /*rightSide*/, const tessel::core::vector3df& /*wallDirection*/, float /*amount*/)
{
    // The handling answers wall contact; until it lands the car only keeps
    // the flags the road-edge test sets.
}

void Car::UpdateSpeedGuide(const SpeedGuideInputs& /*inputs*/)
{
    // The speed guide comes with the car's effects.
}

void Car::UpdateGuideHidden(const SpeedGuideInputs& /*inputs*/) {}
