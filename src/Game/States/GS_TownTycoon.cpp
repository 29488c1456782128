#include "Game/States/GS_TownTycoon.h"

GS_TownTycoon::GS_TownTycoon()
{
    m_Camera.setTownMode(true);
}

bool GS_TownTycoon::IsType(int stateType)
{
    return stateType == kTypeId || GS_TycoonMode::IsType(stateType);
}
