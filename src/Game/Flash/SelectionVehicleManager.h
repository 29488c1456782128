#pragma once

#include <cstdint>

// The garage's selection carousel. Until the garage lands it holds no
// vehicle; its making and deletion leave trace lines.
class SelectionVehicleManager {
public:
    // The manager, made on first use.
    static SelectionVehicleManager* GetInstance();
    static void DestroyInstance();
    SelectionVehicleManager();
    virtual ~SelectionVehicleManager();

    SelectionVehicleManager(const SelectionVehicleManager&) = delete;
    SelectionVehicleManager& operator=(const SelectionVehicleManager&) = delete;
};
