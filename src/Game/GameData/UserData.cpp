#include "Game/GameData/UserData.h"

namespace {

UserData* sUserData = nullptr;

}  // namespace

UserData* UserData::GetInstance()
{
    if (sUserData == nullptr) {
        sUserData = new UserData();
    }
    return sUserData;
}

void UserData::DestroyInstance()
{
    delete sUserData;
    sUserData = nullptr;
}

bool UserData::SaveIfDue(bool force)
{
    if (!force) {
        return false;
    }
    // The save image and its file come with the profile's fields.
    ++m_saveRequests;
    return true;
}
