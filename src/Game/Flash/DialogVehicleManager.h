#pragma once

#include <cstdint>
#include <string>

#include "tessel/core/rect.h"
#include "tessel/core/vector3d.h"

namespace swfcore {
struct DisplayCallbackInfo;
}
namespace tessel::scene {
class ISceneNode;
}

// The vehicles shown beside the dialogue bubbles and on the results panel,
// drawn into a render target of their own. Until the menus land it holds
// none: its calls leave trace lines, and it keeps the display rectangle.
class DialogVehicleManager {
public:
    // The manager, made on first use.
    static DialogVehicleManager* GetInstance();
    static void DestroyInstance();
    DialogVehicleManager();
    virtual ~DialogVehicleManager();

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
    void SetDisplayRect(const tessel::core::rect<int32_t>& rectangle);
    const tessel::core::rect<int32_t>& GetDisplayRect() const { return m_displayRect; }
    void Update(int64_t dt);
    // Puts the display's node into the scene the results are drawn in.
    void AddToScene();

private:
    tessel::core::rect<int32_t> m_displayRect;
};
