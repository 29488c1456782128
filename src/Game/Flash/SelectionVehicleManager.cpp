#include "Game/Flash/SelectionVehicleManager.h"

#include "ZKLegacy/Commons.h"

namespace {

SelectionVehicleManager* sInstance = nullptr;

}  // namespace

SelectionVehicleManager* SelectionVehicleManager::GetInstance()
{
    if (sInstance == nullptr) {
        sInstance = new SelectionVehicleManager();
    }
    return sInstance;
}

void SelectionVehicleManager::DestroyInstance()
{
    delete sInstance;
    sInstance = nullptr;
}

SelectionVehicleManager::SelectionVehicleManager()
{
    ZKLegacy::Api::debug_out("SelectionVehicleManager::SelectionVehicleManager");
}

SelectionVehicleManager::~SelectionVehicleManager()
{
    ZKLegacy::Api::debug_out("SelectionVehicleManager::~SelectionVehicleManager");
}
