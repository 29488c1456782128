// The pause popup's stand-in.
#include "Game/States/GS_Pause.h"

GS_Pause::GS_Pause() : TapClosedState("GS_Pause") {}

GS_Pause::~GS_Pause() = default;

bool GS_Pause::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}
