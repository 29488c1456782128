#include "Game/States/GS_GrandPrixMap.h"

GS_GrandPrixMap::GS_GrandPrixMap() = default;
GS_GrandPrixMap::~GS_GrandPrixMap() = default;
bool GS_GrandPrixMap::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}
int GS_GrandPrixMap::Create()
{
    return GS_StateBase::Create();
}
void GS_GrandPrixMap::Release()
{
    GS_StateBase::Release();
}
void GS_GrandPrixMap::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}
void GS_GrandPrixMap::Render() {}
