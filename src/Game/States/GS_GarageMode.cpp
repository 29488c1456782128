#include "Game/States/GS_GarageMode.h"

GS_GarageMode::GS_GarageMode() = default;
GS_GarageMode::~GS_GarageMode() = default;
bool GS_GarageMode::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}
int GS_GarageMode::Create()
{
    return GS_StateBase::Create();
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
bool GS_GarageMode::LoadSceneStep(int32_t step, int32_t& next)
{
    next = step + 1;
    return true;
}
