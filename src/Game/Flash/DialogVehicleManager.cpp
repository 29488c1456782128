#include "Game/Flash/DialogVehicleManager.h"

#include "ZKLegacy/Commons.h"

namespace {

DialogVehicleManager* sDialogVehicleManagerInstance = nullptr;

}  // namespace

DialogVehicleManager* DialogVehicleManager::GetInstance()
{
    if (sDialogVehicleManagerInstance == nullptr) {
        sDialogVehicleManagerInstance = new DialogVehicleManager();
    }
    return sDialogVehicleManagerInstance;
}

void DialogVehicleManager::DestroyInstance()
{
    delete sDialogVehicleManagerInstance;
    sDialogVehicleManagerInstance = nullptr;
}

DialogVehicleManager::DialogVehicleManager()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::DialogVehicleManager");
}

DialogVehicleManager::~DialogVehicleManager()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::~DialogVehicleManager");
}
