#include "Game/Racing/SuperGuide.h"

#include "Game/Racing/Car.h"

SuperGuide::SuperGuide() = default;

SuperGuide::~SuperGuide() = default;

void SuperGuide::SetReferences(float magnetization, const float* fullSpeed, const float* turnBase)
{
    m_magnetization = magnetization;
    m_fullSpeed = fullSpeed;
    m_turnBase = turnBase;
}

void SuperGuide::Update(const SpeedGuideInputs& inputs, float speed)
{
    ComputeRisk(inputs, speed);
}

float SuperGuide::ComputeRisk(const SpeedGuideInputs& /*inputs*/, float /*speed*/)
{
    m_risk = 0.0f;
    return m_risk;
}

void SuperGuide::UpdateReveal(float seconds)
{
    if ((m_revealFrozen == nullptr || !*m_revealFrozen) && m_reveal < 1.0f) {
        m_reveal += seconds;
    }
}

void SuperGuide::SetHidden(bool hidden)
{
    if (!hidden) {
        m_reveal = 0.0f;
    }
    setVisible(!hidden);
}
