// The race car: construction, reset, the accessors other parts of the race
// read, stats and clips.
#include "Game/Racing/Car.h"

#include "Core/GameRandom.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/SuperGuide.h"

Car::Car(CarSetup setup)
{
    Construct(std::move(setup));
}

Car::Car(uint16_t pathId, int32_t waypointIndex, float laneOffset)
{
    CarSetup setup;
    setup.pathId = pathId;
    setup.waypointIndex = waypointIndex;
    setup.laneOffset = laneOffset;
    Construct(std::move(setup));
}

Car::~Car() = default;

void Car::Construct(CarSetup setup)
{
    m_pathId = setup.pathId;
    m_waypointIndex = setup.waypointIndex;
    m_laneOffset = setup.laneOffset;
    m_laneSeed = GameRandom::Next();
    m_quickTimeEvent = CreateQuickTimeEvent();
}

void Car::Reset() {}

tessel::core::vector3df Car::getAbsolutePosition() const
{
    return m_position;
}

void Car::SetSimPosition(const tessel::core::vector3df& position)
{
    m_position = position;
    m_targetPoint = position;
}

void Car::SetFrame(const tessel::core::vector3df& heading)
{
    m_heading = heading;
    m_up = tessel::core::vector3df(0.0f, 1.0f, 0.0f);
}

float Car::GetEffectiveSpeed() const
{
    return m_qteBoostActive ? m_speed + m_qteBoostSpeed : m_speed;
}

void Car::RedrawLaneSeed()
{
    m_laneSeed = GameRandom::Next();
}

void Car::SetLookAhead(const tessel::core::vector3df& offset, int32_t waypoint, float fraction)
{
    m_lookAheadOffset = offset;
    m_lookAheadWaypoint = waypoint;
    m_lookAheadFraction = fraction;
}

void Car::SetCurrentPiece(const uint8_t* elementTemplate)
{
    m_currentPiece = elementTemplate;
    if (elementTemplate != nullptr && DataManager::GetTemplateKeepSlope(elementTemplate) == 0) {
        m_heading.Y = 0.0f;
    }
}

float Car::GetRaceProgress(int32_t /*laps*/) const
{
    return 0.0f;
}

void Car::AddRaceTime(float seconds)
{
    m_lapTime += seconds;
    m_raceTime += seconds;
}

void Car::ClearRaceTime()
{
    m_lapTime = 0.0f;
    m_raceTime = 0.0f;
    m_lastLapTime = 0.0f;
}

void Car::SetRaceEvent(int32_t event)
{
    m_raceEvent = event;
    m_straightState = 0;
}

void Car::ApplyProfileStats() {}

void Car::ApplyCharacterStats() {}

void Car::PlayAnimation(const std::string& name, bool /*loop*/)
{
    m_currentAnimation = name;
}

bool Car::IsActionAnimationPlaying()
{
    m_actionClipPlaying = m_inTrackAnimation;
    return m_actionClipPlaying;
}

void Car::UpdateSpeedGuide(const SpeedGuideInputs& /*inputs*/) {}

void Car::UpdateGuideHidden(const SpeedGuideInputs& /*inputs*/) {}

std::unique_ptr<QuickTimeEvent> Car::CreateQuickTimeEvent()
{
    return std::make_unique<QuickTimeEvent>(this);
}

tessel::scene::ISceneNode* Car::FindModelNode(const char* /*name*/)
{
    return nullptr;
}

void Car::SetSizes() {}
