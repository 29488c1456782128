#include "Game/Flash/DialogVehicleManager.h"

#include "ZKLegacy/Commons.h"

namespace {

DialogVehicleManager* sInstance = nullptr;

}  // namespace

DialogVehicleManager* DialogVehicleManager::GetInstance()
{
    if (sInstance == nullptr) {
        sInstance = new DialogVehicleManager();
    }
    return sInstance;
}

void DialogVehicleManager::DestroyInstance()
{
    delete sInstance;
    sInstance = nullptr;
}

DialogVehicleManager::DialogVehicleManager()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::DialogVehicleManager");
}

DialogVehicleManager::~DialogVehicleManager()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::~DialogVehicleManager");
}
