#include "Game/States/GS_GarageNotification.h"

#include "Game/GameData/UserData.h"
#include "ZKLegacy/GameStates/StatesStack.h"

GS_GarageNotification::GS_GarageNotification() = default;

GS_GarageNotification::~GS_GarageNotification() = default;

bool GS_GarageNotification::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_GarageNotification::Create()
{
    GS_StateBase::Create();
    // The notification is the popup's from now on: the garage below pushes
    // another popup only for the next one.
    UserData::GetInstance()->PopNotification();
    return 1;
}

void GS_GarageNotification::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    if (m_Closing) {
        return;
    }
    m_Closing = true;
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
}
