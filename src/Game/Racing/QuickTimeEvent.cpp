// The quick-time events: the swipe ahead of a stunt piece and the tap at Go.
#include "Game/Racing/QuickTimeEvent.h"

QuickTimeEvent::QuickTimeEvent(Car* vehicle) : m_vehicle(vehicle) {}

bool QuickTimeEvent::BeginStart(int32_t type)
{
    if (!m_enabled || type == kNone || m_type != kNone) {
        return false;
    }
    m_progress = 0;
    m_type = type;
    m_success = false;
    m_activeTime = 0.0f;
    m_completed = false;
    m_elapsed = 0.0f;
    m_swipeTracking = false;
    return true;
}

void QuickTimeEvent::Start(int32_t type, float /*slowMotion*/, bool /*hit*/)
{
    BeginStart(type);
}

void QuickTimeEvent::Tick(float milliseconds)
{
    if (IsActive()) {
        m_activeTime += milliseconds;
    } else {
        m_swipeTracking = false;
    }
    Update(milliseconds);
}

void QuickTimeEvent::Update(float milliseconds)
{
    m_elapsed += milliseconds;
}

void QuickTimeEvent::OnGesture(bool /*tap*/, const TouchGesture& /*gesture*/) {}

int32_t QuickTimeEvent::GetSwipeDirection() const
{
    return kNoDirection;
}

void QuickTimeEvent::Succeed()
{
    if (!IsActive()) {
        return;
    }
    Reset();
    m_completed = true;
}

void QuickTimeEvent::Fail()
{
    if (!IsActive()) {
        return;
    }
    Reset();
}

void QuickTimeEvent::Hide()
{
    m_type = kNone;
    m_swipeTracking = false;
}

void QuickTimeEvent::Reset()
{
    m_type = kNone;
    m_waitTime = 0.0f;
}

void AI_QTE::Start(int32_t type, float /*slowMotion*/, bool /*hit*/)
{
    if (BeginStart(type)) {
        m_success = false;
    }
}

void AI_QTE::Update(float /*milliseconds*/) {}

void NPC_QTE::Start(int32_t type, float /*slowMotion*/, bool /*hit*/)
{
    if (BeginStart(type)) {
        m_success = true;
    }
}

void NPC_QTE::Update(float /*milliseconds*/) {}
