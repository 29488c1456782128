#include "Game/States/GS_TrackTycoon.h"

bool GS_TrackTycoon::IsType(int stateType)
{
    return stateType == kTypeId || GS_TycoonMode::IsType(stateType);
}
