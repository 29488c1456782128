// The tutorial dialogue's stand-in.
#include "Game/States/GS_Dialog.h"

namespace {

std::string KeyOrUnknown(const char* key)
{
    return key != nullptr && key[0] != '\0' ? key : "?";
}

}  // namespace

GS_Dialog::GS_Dialog(const char* scriptKey)
    : TapClosedState("GS_Dialog " + KeyOrUnknown(scriptKey)), m_scriptKey(KeyOrUnknown(scriptKey))
{
}

GS_Dialog::~GS_Dialog() = default;

bool GS_Dialog::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}
