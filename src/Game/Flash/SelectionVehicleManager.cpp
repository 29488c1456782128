#include "Game/Flash/SelectionVehicleManager.h"

#include "ZKLegacy/Commons.h"

namespace {

SelectionVehicleManager* sSelectionVehicleManagerInstance = nullptr;

}  // namespace

SelectionVehicleManager* SelectionVehicleManager::GetInstance()
{
    if (sSelectionVehicleManagerInstance == nullptr) {
        sSelectionVehicleManagerInstance = new SelectionVehicleManager();
    }
    return sSelectionVehicleManagerInstance;
}

void SelectionVehicleManager::DestroyInstance()
{
    delete sSelectionVehicleManagerInstance;
    sSelectionVehicleManagerInstance = nullptr;
}

SelectionVehicleManager::SelectionVehicleManager()
{
    ZKLegacy::Api::debug_out("SelectionVehicleManager::SelectionVehicleManager");
    Init();
}

SelectionVehicleManager::~SelectionVehicleManager()
{
    ZKLegacy::Api::debug_out("SelectionVehicleManager::~SelectionVehicleManager");
}

void SelectionVehicleManager::DisplayCallback(const swfcore::DisplayCallbackInfo& /*info*/, void* /*userData*/)
{
    GetInstance()->DrawImage();
}
