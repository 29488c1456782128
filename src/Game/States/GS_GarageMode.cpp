#include "Game/States/GS_GarageMode.h"

#include "Game/Actors/GarageVehicle.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"

GS_GarageMode::GS_GarageMode() = default;

GS_GarageMode::~GS_GarageMode() = default;

bool GS_GarageMode::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_GarageMode::Create()
{
    GS_StateBase::Create();
    return 1;
}

void GS_GarageMode::Release()
{
    GS_StateBase::Release();
}

void GS_GarageMode::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}

void GS_GarageMode::Render() {}

void GS_GarageMode::Pause()
{
    GS_StateBase::Pause();
}

void GS_GarageMode::Resume()
{
    GS_StateBase::Resume();
}

bool GS_GarageMode::LoadSceneStep(int32_t step, int32_t& next)
{
    next = step + 1;
    return step >= kLoadStepCount;
}

GS_GarageMode* GS_GarageMode::FromStack()
{
    return nullptr;
}

void GS_GarageMode::OnGarageHomeTapped(swfcore::NativeEventCall&) {}

void GS_GarageMode::BeginVehicleSwap() {}
void GS_GarageMode::OnTurntableAtRest() {}
void GS_GarageMode::PlayUpgradeAnimation() {}
void GS_GarageMode::PlayActiveAnimation() {}
void GS_GarageMode::SetUnlockedLighting() {}
void GS_GarageMode::SetLockedLighting() {}
bool GS_GarageMode::IsVehicleOwned() const
{
    return false;
}
bool GS_GarageMode::PickVehicle(const tessel::core::vector2di&) const
{
    return false;
}
float GS_GarageMode::DragDeltaFor(int32_t) const
{
    return 0.0f;
}
