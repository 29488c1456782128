// The car's clips and its track animations over stunt pieces.
#include "Game/Racing/Car.h"

#include "Game/Racing/QuickTimeEvent.h"
#include "GameOptions/GameOptions.h"

void Car::PlayAnimation(const std::string& name, bool /*loop*/)
{
    m_currentAnimation = name;
}

bool Car::IsActionAnimationPlaying()
{
    m_actionClipPlaying = m_inTrackAnimation;
    return m_actionClipPlaying;
}

void Car::LoadAnimations(const std::string& /*modelName*/) {}

void Car::CreateTrackAnimator() {}

void Car::StartTrackAnimation(TrackItem* /*piece*/, const tessel::core::vector3df& /*position*/,
                              const tessel::core::quaternion& /*rotation*/, const std::string& clip,
                              int32_t stuntOutcome, int32_t boostAmount)
{
    if (m_speed < 1500.0f) {
        m_speed = 1500.0f;
        if (m_quickTimeEvent) {
            m_quickTimeEvent->SetEntrySpeed(1500.0f);
        }
    }
    if (boostAmount != 0) {
        StartQteBoost();
    }
    if (m_quickTimeEvent) {
        m_qteBoostHoldTime = GameOptions::GetFloat("QTE_Boost_Time");
        m_qteBoostSpeed = static_cast<float>(boostAmount);
        m_qteBoostDecay = static_cast<float>(boostAmount / 2);
    }
    m_inTrackAnimation = true;
    m_stuntOutcome = stuntOutcome;
    m_currentAnimation = clip;
}

bool Car::IsTrackAnimationDone(TrackItem* /*piece*/)
{
    return !m_inTrackAnimation || m_trackAnimator.IsAtEnd();
}

void Car::EndTrackAnimation(int32_t waypoint)
{
    m_lookAheadScale = 0.0f;
    m_inTrackAnimation = false;
    m_waypointIndex = waypoint;
}

float Car::GetTrackAnimationRemaining() const
{
    return 0.0f;
}

float Car::GetTrackAnimationLength() const
{
    return 0.0f;
}

bool Car::IsInStuntWindow() const
{
    return false;
}

void Car::StopTrackAnimator()
{
    m_trackAnimator.Stop();
}

void Car::PlaySadOnFailedStunt()
{
    if (m_stuntOutcome < 0) {
        PlayAnimation("sad_02", false);
    }
}
