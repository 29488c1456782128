#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Game/Flash/VehicleManager.h"
#include "tessel/core/vector3d.h"

namespace swfcore {
struct DisplayCallbackInfo;
}

// The speaking characters' vehicles beside the dialogue bubbles, the help
// and quest popups and the race's results. "KORVALE", "BRUNDT" and "HASK"
// are loaded once at start and kept; any other name is loaded when shown and
// dropped when hidden.
class DialogVehicleManager : public VehicleManager {
public:
    // The manager, made on first use.
    static DialogVehicleManager* GetInstance();
    static void DestroyInstance();
    DialogVehicleManager();
    // Every preloaded vehicle off the stage, unloaded and deleted.
    ~DialogVehicleManager() override;

    DialogVehicleManager(const DialogVehicleManager&) = delete;
    DialogVehicleManager& operator=(const DialogVehicleManager&) = delete;

    // Stage at (500, 100, 500), the three preloads, "DialogVehicleMRT", no
    // fade.
    void Init() override;
    // Every shown vehicle, then the base.
    void Update(int64_t dt) override;

    // Loads `name`'s vehicle and keeps it for the whole run.
    void Preload(const std::string& name);
    // `name`'s vehicle on the stage at `offset` from its origin, turned
    // `yaw` degrees, with its intro (from the left for "KORVALE" and "HASK")
    // and then its listening or talking loop as flagged.
    void Show(const std::string& name, const tessel::core::vector3df& offset, float yaw, bool intro, bool listening,
              bool talking);
    // Listening when `listening`, else talking when `talking`, for a
    // preloaded name; other names are ignored.
    void SetSpeaking(const std::string& name, bool listening, bool talking);
    // Takes every shown vehicle off the stage; those not preloaded are
    // unloaded and deleted.
    void HideAll();
    // "darknessParameter" of every shown vehicle.
    void SetDarkness(float value);
    // The display callback of the clips that show the portraits: draws the
    // image at the clip's place in the movie's draw order.
    static void DisplayCallback(const swfcore::DisplayCallbackInfo& info, void* userData);

    // The names the race and the results screen call.
    void RenderVehicle(tessel::scene::ICameraSceneNode* camera, bool skipDrawing = false);
    static void DrawPortrait(const swfcore::DisplayCallbackInfo& info, void* userData);
    void ClearDisplay();
    void RemoveAll();
    void ShowVehicle(const std::string& character, const tessel::core::vector3df& offset, float yaw, int32_t intro,
                     int32_t listening, int32_t talking);
    // Hangs the stage in the main scene.
    void AddToScene();
    using VehicleManager::AddToScene;

    const std::map<std::string, DialogVehicle*>& GetLoadedVehicles() const { return m_Loaded; }
    const std::vector<DialogVehicle*>& GetShownVehicles() const { return m_Shown; }

protected:
    const char* GetTraceName() const override { return "DialogVehicleManager"; }
    void OnStageLost() override;

private:
    bool IsPreloaded(const DialogVehicle* vehicle) const;

    std::map<std::string, DialogVehicle*> m_Loaded;
    std::vector<DialogVehicle*> m_Shown;
    float m_Yaw = 0.0f;
    tessel::core::vector3df m_Position{0, 0, 0};
    tessel::core::vector3df m_UpAxis{0, 1, 0};
};
