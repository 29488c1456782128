#include "Game/States/GS_TownTycoon.h"

GS_TownTycoon::GS_TownTycoon() = default;
GS_TownTycoon::~GS_TownTycoon() = default;
bool GS_TownTycoon::IsType(int stateType)
{
    return stateType == kTycoonTypeId || stateType == kTypeId || GS_StateBase::IsType(stateType);
}
int GS_TownTycoon::Create()
{
    return GS_StateBase::Create();
}
void GS_TownTycoon::Release()
{
    GS_StateBase::Release();
}
void GS_TownTycoon::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}
void GS_TownTycoon::Render() {}
void GS_TownTycoon::Pause()
{
    GS_StateBase::Pause();
}
void GS_TownTycoon::Resume()
{
    GS_StateBase::Resume();
}
