#pragma once

#include <cstdint>

// The vehicles shown beside the dialogue bubbles. Until the menus land it
// holds none; its making and deletion leave trace lines.
class DialogVehicleManager {
public:
    // The manager, made on first use.
    static DialogVehicleManager* GetInstance();
    static void DestroyInstance();
    DialogVehicleManager();
    virtual ~DialogVehicleManager();

    DialogVehicleManager(const DialogVehicleManager&) = delete;
    DialogVehicleManager& operator=(const DialogVehicleManager&) = delete;
};
