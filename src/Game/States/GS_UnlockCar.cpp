#include "Game/States/GS_UnlockCar.h"

GS_UnlockCar::GS_UnlockCar(UserData::CarRecord* record) : m_record(record) {}

GS_UnlockCar::~GS_UnlockCar() = default;

bool GS_UnlockCar::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_UnlockCar::Create()
{
    return GS_StateBase::Create();
}

void GS_UnlockCar::Release()
{
    GS_StateBase::Release();
}

void GS_UnlockCar::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}

void GS_UnlockCar::Render() {}

void GS_UnlockCar::Pause()
{
    GS_StateBase::Pause();
}

void GS_UnlockCar::Resume()
{
    GS_StateBase::Resume();
}
