#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/VehicleManager.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"

namespace swfcore {
struct DisplayCallbackInfo;
}
namespace tessel::video {
class ITexture;
}

// The carousel of the vehicle-selection screens: the vehicles in a row in
// front of the stage's camera, the selected one in the middle and the others
// to both sides and further back. Only the vehicles within a window around
// the selection ("CarouselCacheSize") hold their models; names entering the
// window load one per update, names leaving it are unloaded.
class SelectionVehicleManager : public VehicleManager {
public:
    // The manager, made on first use.
    static SelectionVehicleManager* GetInstance();
    static void DestroyInstance();
    SelectionVehicleManager();
    ~SelectionVehicleManager() override;

    SelectionVehicleManager(const SelectionVehicleManager&) = delete;
    SelectionVehicleManager& operator=(const SelectionVehicleManager&) = delete;

    // Stage at 500000 on all axes, spacing (800, 1200), step (400, 700),
    // "SelectionVehicleMRT", fade on, badges hidden.
    void Init() override;
    // One pending load, every vehicle, the arrangement, the window, the base.
    void Update(int64_t dt) override;

    // step = spacing x factor.
    void SetSpacing(const tessel::core::vector2df& spacing, float factor);
    // centre = origin + offset; yaw in degrees.
    void SetCenter(const tessel::core::vector3df& offset, float yawDegrees);

    // The refill, in this order: KeepIfLoaded for every new name, Clear, Add
    // for every new name, ForgetKept, SnapTo(0), Prime, SetDisplayRect.
    void KeepIfLoaded(const std::string& name);
    void Clear();
    void Add(const std::string& name);
    void ForgetKept();
    void SnapTo(int32_t index);
    void Prime();

    // The name at the selection, empty for an empty list.
    std::string GetCurrentName() const;
    // The display callback of the clips that show the carousel: the image,
    // then the badges while they are shown.
    static void DisplayCallback(const swfcore::DisplayCallbackInfo& info, void* userData);

    void ShowVehicle(const std::string& name, bool primed);
    void UnloadVehicle(const std::string& name);
    void UpdateCacheWindow(bool trim);
    void DrawBadges();
    void SetBadgesShown(bool shown) { m_BadgesShown = shown; }
    bool AreBadgesShown() const { return m_BadgesShown; }

    float GetCacheRadius() const { return m_CacheRadius; }
    int32_t GetTargetIndex() const { return m_TargetIndex; }
    void SetTargetIndex(int32_t index) { m_TargetIndex = index; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    const std::vector<DialogVehicle*>& GetVehicles() const { return m_Vehicles; }
    DialogVehicle* FindVehicle(const std::string& name) const;
    const std::deque<std::string>& GetWindow() const { return m_Window; }
    const std::deque<std::string>& GetLeftOutside() const { return m_LeftOutside; }
    const std::deque<std::string>& GetRightOutside() const { return m_RightOutside; }
    const std::deque<std::string>& GetPendingLoads() const { return m_PendingLoads; }

protected:
    const char* GetTraceName() const override { return "SelectionVehicleManager"; }
    // The badges, while they are shown.
    void DrawOverImage() override;
    void OnStageLost() override;

private:
    // The arrangement's place of a vehicle at `offset` from the selection.
    void Place(DialogVehicle* vehicle, float offset);
    // A name back inside the window at its matching end, queued for loading.
    void Readmit(const std::string& name, bool atFront);
    void ComputeCacheRadius();

    std::map<std::string, DialogVehicle*> m_Kept;
    std::vector<DialogVehicle*> m_Vehicles;
    std::map<std::string, int32_t> m_IndexByName;
    std::deque<std::string> m_Window;
    std::deque<std::string> m_LeftOutside;
    std::deque<std::string> m_RightOutside;
    std::deque<std::string> m_PendingLoads;
    float m_Yaw = 0.0f;
    tessel::core::vector3df m_Centre{0, 0, 0};
    tessel::core::vector3df m_UpAxis{0, 1, 0};
    int32_t m_CurrentIndex = 0;
    int32_t m_TargetIndex = 0;
    tessel::core::vector2df m_Spacing{800, 1200};
    tessel::core::vector2df m_Step{400, 700};
    float m_LowestOffset = 0.0f;
    float m_HighestOffset = 0.0f;
    float m_CacheRadius = 0.0f;
    boost::intrusive_ptr<tessel::video::ITexture> m_NewBadge;
    boost::intrusive_ptr<tessel::video::ITexture> m_LockBadge;
    bool m_BadgesShown = false;
    float m_BadgeRow = 0.0f;
};
