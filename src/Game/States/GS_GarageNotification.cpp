#include "Game/States/GS_GarageNotification.h"

GS_GarageNotification::GS_GarageNotification() = default;

GS_GarageNotification::~GS_GarageNotification() = default;

bool GS_GarageNotification::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_GarageNotification::Create()
{
    return GS_StateBase::Create();
}

void GS_GarageNotification::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}
