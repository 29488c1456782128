#include "Game/States/TurntableSpin.h"

#include "tessel/scene/ISceneNode.h"

bool TurntableSpin::Init(float periodMs, GS_GarageMode* owner)
{
    m_State = kIdle;
    m_Period = periodMs;
    m_Owner = owner;
    return true;
}

void TurntableSpin::Start() {}
void TurntableSpin::Stop() {}
void TurntableSpin::BeginDrag() {}
void TurntableSpin::SetDragDelta(float) {}
void TurntableSpin::EndDrag() {}
void TurntableSpin::Step(float) {}
void TurntableSpin::ApplyRotation(tessel::scene::ISceneNode*) const {}
