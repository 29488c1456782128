#pragma once

#include <cstdint>
#include <string>

#include "Game/Flash/VehicleManager.h"
#include "tessel/core/vector3d.h"

namespace swfcore {
struct DisplayCallbackInfo;
}
namespace tessel::scene {
class ISceneNode;
}

// The vehicles shown beside the dialogue bubbles and on the results panel,
// drawn into a render target of their own. Until the menu vehicles land it
// holds none: its calls leave trace lines, and it keeps the display
// rectangle.
class DialogVehicleManager : public VehicleManager {
public:
    // The manager, made on first use.
    static DialogVehicleManager* GetInstance();
    static void DestroyInstance();
    DialogVehicleManager();
    ~DialogVehicleManager() override;

    DialogVehicleManager(const DialogVehicleManager&) = delete;
    DialogVehicleManager& operator=(const DialogVehicleManager&) = delete;

    // Draws the shown vehicle into the display's target with the display's
    // camera, then makes `camera` the active camera again.
    void RenderVehicle(tessel::scene::ISceneNode* camera, bool flag = false);
    // The display callback of the clips that show the display's target.
    static void DrawPortrait(const swfcore::DisplayCallbackInfo& info, void* userData);
    // An empty display rectangle, then one render.
    void ClearDisplay();
    void RemoveAll();
    // `character`'s vehicle at `position`, `size` units tall.
    void ShowVehicle(const std::string& character, const tessel::core::vector3df& position, float size, int32_t flag1,
                     int32_t flag2, int32_t flag3);
    // Puts the display's node into the scene the results are drawn in.
    void AddToScene();

    // `name`'s vehicle on the stage at `offset` from its origin, turned
    // `yaw` degrees, with its intro, listening and talking animations as
    // flagged.
    void Show(const std::string& name, const tessel::core::vector3df& offset, float yaw, bool intro, bool listening,
              bool talking);
    void SetSpeaking(bool listening, bool talking);
    // Takes every vehicle off the stage.
    void HideAll();
    // The display callback of the clips that show the portraits: draws the
    // image at the clip's place in the movie's draw order.
    static void DisplayCallback(const swfcore::DisplayCallbackInfo& info, void* userData);

protected:
    const char* GetTraceName() const override { return "DialogVehicleManager"; }
};
