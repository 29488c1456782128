#include "Game/States/GS_GarageMode.h"

GS_GarageMode::GS_GarageMode() : TapToTownState(kMovie, false) {}

GS_GarageMode::~GS_GarageMode() = default;

bool GS_GarageMode::IsType(int stateType)
{
    return stateType == kTypeId || TapToTownState::IsType(stateType);
}

bool GS_GarageMode::LoadSceneStep(int32_t step, int32_t& next)
{
    // The garage has no scene of its own yet: its loading is over at once.
    next = step + 1;
    return true;
}
