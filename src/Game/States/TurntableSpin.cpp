#include "Game/States/TurntableSpin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Game/States/GS_GarageMode.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"

bool TurntableSpin::Init(float periodMs, GS_GarageMode* owner)
{
    m_State = kIdle;
    m_Period = periodMs;
    m_Owner = owner;
    return true;
}

void TurntableSpin::Start()
{
    if (m_State == kIdle) {
        m_State = kStarting;
        m_Angle = 0.0f;
    }
}

void TurntableSpin::Stop()
{
    // Already back at rest: the owner is still to be told, which a new
    // return would put off.
    if (m_State != kAtRest) {
        m_State = kReturning;
    }
}

void TurntableSpin::BeginDrag()
{
    if (m_State == kDragging) {
        return;
    }
    // From wherever the platform stands now, coasting or spinning.
    m_DragStart = m_Angle;
    m_DragDelta = 0.0f;
    m_State = kDragging;
}

void TurntableSpin::SetDragDelta(float turns)
{
    if (m_State == kDragging) {
        m_DragDelta = turns;
    }
}

void TurntableSpin::EndDrag()
{
    if (m_State != kDragging) {
        return;
    }
    // A drag past the rest angle leaves it below 0: the same place, within
    // the range the coast works in.
    if (m_Angle < 0.0f) {
        m_Angle = 1.0f - std::fabs(m_Angle);
    }
    m_State = kCoasting;
}

void TurntableSpin::Step(float dt)
{
    if (m_Angle < 0.0f) {
        m_Angle += 1.0f;
    }
    if (m_Angle > 1.0f) {
        m_Angle -= 1.0f;
    }
    switch (m_State) {
    case kStarting:
        m_State = kSpinning;
        break;
    case kSpinning:
        m_Angle += dt / m_Period;
        break;
    case kDragging: {
        const float target = m_DragStart - m_DragDelta;
        // A step without time (the one the garage runs when it resumes, a
        // drag still held) has no speed to measure: the last one stands.
        if (dt > 0.0f) {
            m_Velocity = std::clamp((target - m_Angle) / dt, -kMaxVelocity, kMaxVelocity);
        }
        m_Angle = target;
        break;
    }
    case kCoasting:
        m_Angle += dt * m_Velocity;
        // Per step, whatever its length: the coast dies out within a few
        // dozen frames.
        m_Velocity *= kCoastDamping;
        break;
    case kReturning: {
        // The shorter way home; exactly half a turn goes back.
        const float step = dt * kReturnRate / m_Period;
        if (m_Angle > 0.5f) {
            m_Angle += step;
            if (m_Angle >= 1.0f) {
                m_Angle = 0.0f;
                m_State = kAtRest;
            }
        } else {
            m_Angle -= step;
            if (m_Angle <= 0.0f) {
                m_Angle = 0.0f;
                m_State = kAtRest;
            }
        }
        break;
    }
    case kAtRest:
        // Idle before the owner hears of it, so that it may start the spin
        // again from its callback.
        m_State = kIdle;
        if (m_Owner != nullptr) {
            m_Owner->OnTurntableAtRest();
        }
        break;
    default:
        break;
    }
    if (m_Angle > 1.0f) {
        m_Angle -= 1.0f;
    }
}

void TurntableSpin::ApplyRotation(tessel::scene::ISceneNode* node) const
{
    if (node == nullptr) {
        return;
    }
    tessel::core::quaternion rotation;
    rotation.fromAngleAxis(-2.0f * std::numbers::pi_v<float> * m_Angle, tessel::core::vector3df(0.0f, 1.0f, 0.0f));
    node->setRotation(rotation);
}
