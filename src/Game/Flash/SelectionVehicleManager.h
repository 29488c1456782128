#pragma once

#include <cstdint>

#include "Game/Flash/VehicleManager.h"

namespace swfcore {
struct DisplayCallbackInfo;
}

// The garage's selection carousel. Until the menu vehicles land it holds no
// vehicle; its making and deletion leave trace lines.
class SelectionVehicleManager : public VehicleManager {
public:
    // The manager, made on first use.
    static SelectionVehicleManager* GetInstance();
    static void DestroyInstance();
    SelectionVehicleManager();
    ~SelectionVehicleManager() override;

    SelectionVehicleManager(const SelectionVehicleManager&) = delete;
    SelectionVehicleManager& operator=(const SelectionVehicleManager&) = delete;

    // The display callback of the clips that show the carousel.
    static void DisplayCallback(const swfcore::DisplayCallbackInfo& info, void* userData);

protected:
    const char* GetTraceName() const override { return "SelectionVehicleManager"; }
};
