#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/ClipSegment.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GarageStatsPreview.h"
#include "Game/States/TurntableSpin.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/core/vector2d.h"

class GarageVehicle;

namespace swfcore {
struct NativeEventCall;
}
namespace tessel::collada {
class CColladaDatabase;
}
namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
class ISceneNode;
}  // namespace tessel::scene

// The garage: the player's vehicle on a turning platform in a small lit room,
// turned with the finger, with the dashboards of "garage.swf" over it (the
// vehicle selection, the upgrades and the costumes view). It is built one
// step a frame by the loading state of the garage mode and left by its home
// button, back to the builder below it behind the clouds.
//
// The 3D side (loading, scene, display vehicle, touches, the state's slots)
// is in GS_GarageMode.cpp; the dashboards' mode machine, the clips and their
// buttons in GS_GarageModeUi.cpp.
class GS_GarageMode : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 10;
    static constexpr const char* kMovie = "garage.swf";

    // The movies the garage needs, in draw order.
    static constexpr int32_t kMovieCount = 8;
    static constexpr const char* kMovies[kMovieCount] = {
        "garage.swf", "stickers.swf",       "garage_upgrade.swf", "garage_notifications.swf",
        "hud.swf",    "unlock_rewards.swf", "dialog_bubble.swf",  "IAP.swf",
    };
    // The last loading step; LoadSceneStep answers true from it on.
    static constexpr int32_t kLoadStepCount = 10;

    // The floor scenes, their nodes and the camera definition.
    static constexpr const char* kLitFloorFile = "garage_floor.bdae";
    static constexpr const char* kUnlitFloorFile = "garage_floor_noLight.bdae";
    static constexpr const char* kRootName = "Garage_Scene";
    static constexpr const char* kPlatformNode = "rotating_platform";
    static constexpr const char* kCameraNode = "garage_cam";
    static constexpr const char* kCameraDefinition = "garage_cam-camera";
    static constexpr const char* kLockedLightNode = "Omni001";
    static constexpr const char* kUnlockedLightNode = "Omni002";
    static constexpr const char* kDarknessOption = "DarknessParameter_GarageVehicle";
    static constexpr float kTurnPeriodMs = 7000.0f;
    // The wait between the intro's end and the spin.
    static constexpr float kSpinDelayMs = 1000.0f;
    // A drag across the whole window turns atan(1) times this.
    static constexpr float kDragScale = 1.3f;

    // The display vehicle's states.
    enum DisplayState : int32_t {
        kDisplayLoading = 0,
        kDisplayIntro = 1,
        kDisplayWait = 2,
        kDisplayInteractive = 3,
        kDisplayLeaving = 4,
        kDisplayReturning = 5,
        kDisplaySwap = 6,
    };

    // The four upgrade categories of every vehicle.
    enum GarageUpgradeCategory : int32_t {
        kUpgradeEngine = 0,
        kUpgradeShifts = 1,
        kUpgradeTires = 2,
        kUpgradeNitro = 3,
    };

    // The dashboards' modes.
    enum GarageUiMode : int32_t {
        kSelectOpening = 3,
        kSelectOpen = 4,
        kSelectClosing = 5,
        kCostumesOpening = 6,
        kCostumesOpen = 7,
        kCostumesClosing = 8,
        kUpgradesOpening = 9,
        kUpgradesOpen = 10,
        kUpgradesClosing = 11,
        kUnlockedButtonsClosing = 12,
        kUnlockedButtonsOpening = 13,
        kLockedButtonsOpening = 14,
        kLockedButtonsClosing = 15,
    };

    // The clips of "garage.swf" the garage binds at Create; kClipPaths holds
    // their paths in this order.
    enum Clip : int32_t {
        kMainDash,
        kBtnRight,
        kBtnLeft,
        kCarInfo,
        kCarInfoName,
        kCarInfoType,
        kCarInfoClass,
        kBtnHome,
        kCarSelect,
        kCarSelectList,
        kCarSelectPortraits,
        kVideoButton,
        kBtnVideo,
        kUnlockedButtons,
        kBtnUpgrade,
        kBtnCostumes,
        kLockedButtons,
        kBtnBuy,
        kBtnCollect,
        kUpgradeDash,
        kUpgradeDashboard,
        kBtnTires,
        kBtnEngine,
        kBtnShifts,
        kBtnNitro,
        kUpgradeDisplay,
        kUpgradeTitle,
        kUpgradeWaitTitle,
        kUpgradeWaitTime,
        kUpgradeDummy,
        kUpgradeBar,
        kUpgradeBarTitle,
        kUpgradeBlueBar,
        kUpgradeGreenBar,
        kBtnUpgradeBuy,
        kBtnBack,
        kTitle,
        kTitleNumber,
        kClipCount,
    };
    static constexpr const char* kClipPaths[kClipCount] = {
        "main_dash",
        "btn_right",
        "btn_left",
        "car_info",
        "car_info.tf_name",
        "car_info.tf_type",
        "car_info.tf_class",
        "home_container.btn_home",
        "car_select",
        "car_select.list",
        "car_select.mc_portraits",
        "video_button",
        "video_button.btn_video",
        "unlocked_buttons",
        "unlocked_buttons.btn_upgrade",
        "unlocked_buttons.btn_costumes",
        "locked_buttons",
        "locked_buttons.btn_buy",
        "locked_buttons.btn_collect",
        "upgrade_dash",
        "upgrade_dash.dashboard",
        "upgrade_dash.btn_tires",
        "upgrade_dash.btn_engine",
        "upgrade_dash.btn_shifts",
        "upgrade_dash.btn_nitro",
        "upgrade_display",
        "upgrade_display.anim.tf_title",
        "upgrade_display.anim.tf_wait_title",
        "upgrade_display.anim.tf_wait_time",
        "upgrade_display.anim.dummy",
        "upgrade_display.anim.bar",
        "upgrade_display.anim.bar.tf_title",
        "upgrade_display.anim.bar.blue_bar",
        "upgrade_display.anim.bar.green_bar",
        "upgrade_display.anim.btn_buy",
        "back_container.btn_back",
        "tf_title",
        "tf_title_number",
    };

    // The empty state: no scene and no movie work happens here.
    GS_GarageMode();
    ~GS_GarageMode() override;

    bool IsType(int stateType) override;
    // The mouse's left button is taken as a touch; every event goes on to
    // the receivers below.
    bool OnEvent(const zkf::CoreEvent& event) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Binds the dashboards and lights the vehicle as owned; 1.
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    // Draws the scene only while resumed.
    void Render() override;
    void Pause() override;
    void Resume() override;

    // One step of the garage's loading, run by the loading state once a
    // frame with its step counter: writes the next step into `next` and
    // answers whether the loading is finished (step 10 and on).
    bool LoadSceneStep(int32_t step, int32_t& next);

    // The garage a button callback acts for: the top state when it is the
    // garage, otherwise the state under the top one, after the top one (a
    // popup over the garage) is popped. Null while that garage is being
    // released, or when there is none.
    static GS_GarageMode* FromStack();

    // --- the display vehicle (GS_GarageMode.cpp)
    // A vehicle change: the vehicle leaves (state 4) unless it already does.
    void BeginVehicleSwap();
    // The turntable is back at rest: the outro, then the swap.
    void OnTurntableAtRest();
    // In state 3 only.
    void PlayUpgradeAnimation();
    void PlayActiveAnimation();
    // The lit floor, full brightness, the light at "Omni002".
    void SetUnlockedLighting();
    // The unlit floor, the darkness option, the light at "Omni001".
    void SetLockedLighting();
    // Whether the vehicle on display is one the player owns.
    bool IsVehicleOwned() const;
    // Whether a tap at the screen point hits the display vehicle.
    bool PickVehicle(const tessel::core::vector2di& point) const;
    // The turn a horizontal drag of `dx` pixels gives, in turns.
    float DragDeltaFor(int32_t dx) const;

    // --- the dashboards (GS_GarageModeUi.cpp)
    void RequestMode(int32_t mode);
    void UpdateDashboards(float dt);
    void ResetDashboards();
    void BindUi();
    void ResumeUi();
    void PauseUi();
    void closeUI();
    void DisableAllButtons();
    void EnableOnly(const char* path);
    // The title and counter of the current mode.
    void UpdateTitles();

    // --- the vehicle list (GS_GarageModeVehicles.cpp)
    void FillVehicleList();
    // Wraps the index over the catalogue (none selected while it is empty).
    void SetVehicleIndex(int32_t index);
    void SelectVehicle(int32_t index);
    void NextVehicle();
    void PreviousVehicle();
    void RefreshVehicleInfo();
    void SetBuyPrice();

    // --- the upgrades (GS_GarageModeUpgrades.cpp)
    void RefreshUpgradePanel(int32_t category);
    void HighlightCategoryButton(const swfcore::CharacterHandle& button);
    // Every update in the open upgrades dashboard.
    void RefreshRunningUpgrade();
    // The cash price of finishing the selected category's running upgrade.
    int32_t GetSpeedUpCost() const;

    // --- accessors
    int32_t GetMode() const { return m_Mode; }
    int32_t GetPendingMode() const { return m_PendingMode; }
    int32_t GetDisplayState() const { return m_DisplayState; }
    void SetDisplayState(int32_t state) { m_DisplayState = state; }
    float GetWait() const { return m_Wait; }
    bool IsActive() const { return m_Active; }
    bool IsLockedContentShown() const { return m_LockedContentShown; }
    bool IsLockedSetOpenedLast() const { return m_LockedSetOpenedLast; }
    int32_t GetSelectedVehicleIndex() const { return m_SelectedVehicleIndex; }
    int32_t GetSelectedCategory() const { return m_SelectedCategory; }
    swfcore::CharacterHandle& GetClip(Clip clip) { return m_Clips[clip]; }
    ClipSegment& GetSegment() { return m_Segment; }
    GarageStatsPreview& GetStatsPreview() { return m_StatsPreview; }
    const swfcore::CharacterHandle& GetHighlightedCategory() const { return m_HighlightedCategory; }
    int32_t GetLastRemainingSeconds() const { return m_LastRemainingSeconds; }
    TurntableSpin& GetTurntable() { return m_Turntable; }
    GarageVehicle* GetVehicle() const { return m_Vehicle.get(); }
    const UserData::CarRecord* GetVehicleRecord() const { return m_VehicleRecord; }
    tessel::scene::ICameraSceneNode* GetCamera() const { return m_Camera.get(); }
    tessel::scene::ISceneNode* GetGarageRoot() const { return m_GarageRoot.get(); }
    tessel::scene::ISceneNode* GetLitFloorRoot() const { return m_LitFloorRoot.get(); }
    tessel::scene::ISceneNode* GetUnlitFloorRoot() const { return m_UnlitFloorRoot.get(); }
    tessel::scene::ISceneNode* GetActivePlatform() const { return m_ActivePlatform; }
    const std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>>& GetLights() const { return m_Lights; }
    const tessel::core::vector2di& GetScreenSize() const { return m_ScreenSize; }
    const tessel::core::vector2di& GetDragStart() const { return m_DragStart; }

private:
    // Among the game's states.
    static constexpr int kEventPriority = 200;

    // Loading step 1: the garage root, the light and the shadow colour
    // (nothing without a scene manager).
    void BuildRoot();
    // Loading steps 2 and 3: a floor scene under the garage root.
    void LoadFloor(const char* file, bool lit);
    // The camera from the lit floor's definition and nodes; null when the
    // floor could not be read.
    void BuildCamera(const tessel::collada::CColladaDatabase* database);
    // Camera, lights, garage root and vehicle off the scene; the dialogue
    // vehicles' stage too when asked.
    void ReleaseScene(bool detachDialogue);
    void StopListening();
    // The vehicle's progress; a vehicle that could not be loaded is taken to
    // be on show, idle and gone alike, so that the garage goes on without it.
    bool IsVehicleShown() const;
    bool IsVehicleIdle() const;
    bool IsVehicleGone() const;
    tessel::scene::ISceneNode* VehicleNode() const;
    // Steps 8 and the swap: the record the garage shows.
    void ChooseVehicleRecord();
    void CreateVehicle();
    void DeleteVehicle();
    // The display state's step; touches are handled in state 3.
    void UpdateDisplay(float dt);
    void HandleGesture();
    // The position of a node of the lit floor; false when it has none.
    bool FloorNodePosition(const char* name, tessel::core::vector3df& position) const;
    void MoveLightsTo(const char* nodeName);

    // The dashboards' helpers (GS_GarageModeUi.cpp).
    void RunMode(float dt);
    void StartMode();
    void CompleteMode();
    void ShowOwnedContent();
    void ShowLockedContent();
    void AddSelectionListeners();
    void RemoveSelectionListeners();
    void AddOwnedListeners();
    void RemoveOwnedListeners();
    void AddLockedListeners();
    void RemoveLockedListeners();
    void AddCostumesListeners();
    void RemoveCostumesListeners();
    void AddUpgradesListeners();
    void RemoveUpgradesListeners();
    void SetDisabled(Clip clip, bool disabled);
    void InvokeShow(Clip clip);
    void InvokeHide(Clip clip);

    static void OnGarageHomeTapped(swfcore::NativeEventCall& call);
    static void OnBackTapped(swfcore::NativeEventCall& call);
    static void OnLeftTapped(swfcore::NativeEventCall& call);
    static void OnRightTapped(swfcore::NativeEventCall& call);
    static void OnUpgradeTapped(swfcore::NativeEventCall& call);
    static void OnCostumesTapped(swfcore::NativeEventCall& call);
    static void OnBuyTapped(swfcore::NativeEventCall& call);
    static void OnCollectTapped(swfcore::NativeEventCall& call);
    static void OnVideoTapped(swfcore::NativeEventCall& call);
    static void OnCategoryTapped(swfcore::NativeEventCall& call);
    static void OnUpgradeBuyTapped(swfcore::NativeEventCall& call);
    static void OnStageClick(swfcore::NativeEventCall& call);
    static void OnVehicleListItem(swfcore::NativeEventCall& call);
    static void OnVehicleListItemTapped(swfcore::NativeEventCall& call);

    // The 3D side.
    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_Camera;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_GarageRoot;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_LitFloorRoot;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_UnlitFloorRoot;
    tessel::scene::ISceneNode* m_ActivePlatform = nullptr;
    tessel::scene::ISceneNode* m_LitPlatform = nullptr;
    tessel::scene::ISceneNode* m_UnlitPlatform = nullptr;
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> m_Lights;
    TurntableSpin m_Turntable;
    std::unique_ptr<GarageVehicle> m_Vehicle;
    // Points at an owned record, a copy in m_CatalogueRecords or
    // m_TownVehicleRecord.
    UserData::CarRecord* m_VehicleRecord = nullptr;
    UserData::CarRecord m_TownVehicleRecord;
    // The garage's copies of the catalogue's vehicles the player does not
    // own, by name: the vehicle record of such a vehicle points here, where
    // no rebuild of the catalogue moves it while a popup holds it.
    std::map<std::string, UserData::CarRecord, std::less<>> m_CatalogueRecords;
    int32_t m_DisplayState = kDisplayLoading;
    float m_Wait = 0.0f;
    tessel::core::vector2di m_DragStart{0, 0};
    tessel::core::vector2di m_ScreenSize{0, 0};
    tessel::core::vector2di m_HalfScreenSize{0, 0};
    bool m_Active = false;
    bool m_Listening = false;
    // The mouse's left button is down as a finger.
    bool m_MouseFingerDown = false;

    // The dashboards.
    swfcore::CharacterHandle m_Clips[kClipCount];
    int32_t m_Mode = kSelectOpening;
    int32_t m_PendingMode = -1;
    ClipSegment m_Segment;
    bool m_LockedContentShown = false;
    bool m_LockedSetOpenedLast = false;
    bool m_StageListening = false;
    // Set when the garage goes from inside a tap of its own movie: the
    // movie must outlive the tap, so closeUI leaves the unloading to the
    // loading that follows.
    bool m_KeepMoviesOnClose = false;

    // The vehicle list, the upgrades and the stats preview.
    int32_t m_SelectedVehicleIndex = 0;
    int32_t m_SelectedCategory = 0;
    swfcore::CharacterHandle m_HighlightedCategory;
    int32_t m_LastRemainingSeconds = 0;
    GarageStatsPreview m_StatsPreview;
};
