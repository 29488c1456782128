#include "Game/States/GS_GrandPrixMap.h"

GS_GrandPrixMap::GS_GrandPrixMap() : TapToTownState(kMovie, true) {}

GS_GrandPrixMap::~GS_GrandPrixMap() = default;

bool GS_GrandPrixMap::IsType(int stateType)
{
    return stateType == kTypeId || TapToTownState::IsType(stateType);
}
