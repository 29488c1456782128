/*
 * Runs a row of vehicles around a selected index and keeps their models loaded by distance from
 * it. A refill carries loaded vehicles over through m_Kept, rebuilds the list with Add, sets
 * offsets with SnapTo, then Prime trims the name window and loads what is left at once. After that
 * Update drives everything: it shows one queued name, applies the target index and moves names
 * between the window and the outside lists. Vehicles are owned through raw pointers in m_Vehicles
 * and m_Kept, while the window, the outside lists and the load queue hold names resolved through
 * m_IndexByName.
 */
#include "Game/Flash/SelectionVehicleManager.h"

#include <algorithm>
#include <cmath>

#include "Game/Actors/DialogVehicle.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace selectionvehiclemanager {

SelectionVehicleManager* sInstance = nullptr;

constexpr float kPi = 3.14159265358979f;
constexpr float kDegreesToRadians = kPi / 180.0f;
// The carousel's vehicles cast their shadows a little to the side.
constexpr float kShadowYawOffset = 40.0f;

bool Contains(const std::deque<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace selectionvehiclemanager

// The pointer is set only once the constructor has returned, so nothing that runs inside Init may
// call GetInstance: it would still find null and build another manager.
SelectionVehicleManager* SelectionVehicleManager::GetInstance()
{
    if (selectionvehiclemanager::sInstance == nullptr) {
        selectionvehiclemanager::sInstance = new SelectionVehicleManager();
    }
    return selectionvehiclemanager::sInstance;
}

void SelectionVehicleManager::DestroyInstance()
{
    delete selectionvehiclemanager::sInstance;
    selectionvehiclemanager::sInstance = nullptr;
}

// Init is virtual, but called from a constructor it runs this class's version, not that of a class
// derived from it.
SelectionVehicleManager::SelectionVehicleManager()
{
    ZKLegacy::Api::debug_out("SelectionVehicleManager::SelectionVehicleManager");
    Init();
}

SelectionVehicleManager::~SelectionVehicleManager()
{
    ZKLegacy::Api::debug_out("SelectionVehicleManager::~SelectionVehicleManager");
    // Kept vehicles not yet back in the list belong to nobody else.
    for (auto& [name, vehicle] : m_Kept) {
        // Between KeepIfLoaded and Clear a vehicle sits in both containers. The search keeps it
        // from being listed twice and so deleted twice below.
        if (std::find(m_Vehicles.begin(), m_Vehicles.end(), vehicle) == m_Vehicles.end()) {
            m_Vehicles.push_back(vehicle);
        }
    }
    m_Kept.clear();
    for (DialogVehicle* vehicle : m_Vehicles) {
        if (vehicle->IsLoaded()) {
            RemoveFromScene(vehicle);
        }
        vehicle->Unload();
        delete vehicle;
    }
    m_Vehicles.clear();
}

void SelectionVehicleManager::Init()
{
    m_Origin = tessel::core::vector3df(500000, 500000, 500000);
    m_UpAxis = tessel::core::vector3df(0, 1, 0);
    m_Spacing = tessel::core::vector2df(800, 1200);
    m_Step = tessel::core::vector2df(400, 700);
    // Until a screen places the row, it stands at the stage's origin.
    m_Centre = m_Origin;
    VehicleManager::Init();
    CreateRenderTarget("SelectionVehicleMRT");
    m_FadeEnabled = true;
    m_BadgesShown = false;
    if (HasStage() && m_Driver->getTextureManager() != nullptr) {
        m_NewBadge = m_Driver->getTextureManager()->getTexture("new_badge.png");
        m_LockBadge = m_Driver->getTextureManager()->getTexture("lock.png");
    }
    // Both badges share one row, measured from the height of the "new" badge: a window height of
    // 480 and a badge of 32 give row 448. Without the texture the row is the window height itself.
    const int32_t badgeHeight = m_NewBadge ? m_NewBadge->getSize().Height : 0;
    m_BadgeRow = static_cast<float>(m_WindowHeight - badgeHeight);
}

// The order matters: a vehicle shown here is placed again by SnapTo in the same update, and the
// window is then judged by the fresh offsets. A list of one skips SnapTo and keeps the offset it
// already has.
void SelectionVehicleManager::Update(int64_t dt)
{
    // Loads are spread over frames: one per update.
    if (!m_PendingLoads.empty()) {
        const std::string name = m_PendingLoads.front();
        ShowVehicle(name, false);
        m_PendingLoads.pop_front();
    }
    for (DialogVehicle* vehicle : m_Vehicles) {
        vehicle->Update(static_cast<float>(dt));
    }
    if (!m_Vehicles.empty()) {
        if (m_Vehicles.size() == 1) {
            m_TargetIndex = 0;
        } else {
            m_CurrentIndex = m_TargetIndex;
            SnapTo(m_TargetIndex);
        }
    }
    UpdateCacheWindow(false);
    VehicleManager::Update(dt);
}

// One place in the row is step.X / spacing.X, which equals the factor: spacing (800, 1200) with
// 0.5 gives step (400, 600) and offsets 0.5 apart. spacing.X is a divisor and must not be zero.
// The cache radius follows only at the next Prime.
void SelectionVehicleManager::SetSpacing(const tessel::core::vector2df& spacing, float factor)
{
    m_Spacing = spacing;
    m_Step = spacing * factor;
}

void SelectionVehicleManager::SetCenter(const tessel::core::vector3df& offset, float yawDegrees)
{
    m_Centre = m_Origin + offset;
    m_Yaw = yawDegrees * selectionvehiclemanager::kDegreesToRadians;
}

void SelectionVehicleManager::KeepIfLoaded(const std::string& name)
{
    DialogVehicle* vehicle = FindVehicle(name);
    if (vehicle != nullptr && vehicle->IsLoaded()) {
        m_Kept[name] = vehicle;
    }
}

// Kept vehicles leave the scene but stay loaded, owned by m_Kept alone until Add takes them back.
// The window and outside lists still hold the old names until Prime rebuilds them.
void SelectionVehicleManager::Clear()
{
    for (DialogVehicle* vehicle : m_Vehicles) {
        auto kept = m_Kept.find(vehicle->GetName());
        // The pointer is compared as well as the name, because two vehicles may share a name and
        // only the one recorded in m_Kept may survive.
        const bool isKept = kept != m_Kept.end() && kept->second == vehicle;
        if (vehicle->IsLoaded()) {
            RemoveFromScene(vehicle);
        }
        if (!isKept) {
            vehicle->Unload();
            delete vehicle;
        }
    }
    m_Vehicles.clear();
    m_IndexByName.clear();
    m_PendingLoads.clear();
}

void SelectionVehicleManager::Add(const std::string& name)
{
    DialogVehicle* vehicle = nullptr;
    auto kept = m_Kept.find(name);
    if (kept != m_Kept.end()) {
        vehicle = kept->second;
        // Taken once: a name listed twice gets a vehicle of its own.
        m_Kept.erase(kept);
    } else {
        vehicle = CreateVehicle(name);
    }
    const auto position = static_cast<int32_t>(m_Vehicles.size());
    m_Vehicles.push_back(vehicle);
    vehicle->SetName(name);
    // For a name listed twice the later position replaces the earlier, so lookups by name reach
    // the last vehicle added.
    m_IndexByName[name] = position;
    // Offsets start as if index 0 were selected: with the default step and spacing the third
    // vehicle gets 2 * 400 / 800 = 1.0.
    vehicle->SetCarouselOffset(static_cast<float>(position) * m_Step.X / m_Spacing.X);
}

// Drops the pointers without deleting the vehicles, so it must come after Add has taken back every
// kept one.
void SelectionVehicleManager::ForgetKept()
{
    m_Kept.clear();
}

void SelectionVehicleManager::SnapTo(int32_t index)
{
    const float unit = m_Step.X / m_Spacing.X;
    for (size_t i = 0; i < m_Vehicles.size(); ++i) {
        DialogVehicle* vehicle = m_Vehicles[i];
        const float offset = static_cast<float>(static_cast<int32_t>(i) - index) * unit;
        vehicle->SetCarouselOffset(offset);
        if (vehicle->IsLoaded()) {
            Place(vehicle, offset);
        }
    }
    m_HighestOffset = m_Vehicles.empty() ? 0.0f : static_cast<float>(m_Vehicles.size() - 1) * unit;
    m_LowestOffset = -m_HighestOffset;
    m_CurrentIndex = index;
    m_TargetIndex = index;
}

// Needs the offsets to be set already, because trimming compares them with the radius. Every name
// starts in the window, the far ones are cut, and the rest load within this call instead of going
// through the queue.
void SelectionVehicleManager::Prime()
{
    m_Window.clear();
    m_LeftOutside.clear();
    m_RightOutside.clear();
    ComputeCacheRadius();
    for (const DialogVehicle* vehicle : m_Vehicles) {
        m_Window.push_back(vehicle->GetName());
    }
    UpdateCacheWindow(true);
    const std::deque<std::string> window = m_Window;
    for (const std::string& name : window) {
        ShowVehicle(name, true);
    }
}

// SetTargetIndex takes any number, so the range is checked here before the list is read.
std::string SelectionVehicleManager::GetCurrentName() const
{
    if (m_TargetIndex < 0 || static_cast<size_t>(m_TargetIndex) >= m_Vehicles.size()) {
        return std::string();
    }
    return m_Vehicles[static_cast<size_t>(m_TargetIndex)]->GetName();
}

void SelectionVehicleManager::DisplayCallback(const swfcore::DisplayCallbackInfo& /*info*/, void* /*userData*/)
{
    // GetInstance creates the manager if a clip is drawn while none exists.
    GetInstance()->DrawImage();
}

void SelectionVehicleManager::DrawOverImage()
{
    if (m_BadgesShown) {
        DrawBadges();
    }
}

// The vehicles stay listed, so ShowVehicle can load them again by name. The badge textures are
// fetched only in Init; until it runs again DrawBadges finds none and skips them.
void SelectionVehicleManager::OnStageLost()
{
    for (DialogVehicle* vehicle : m_Vehicles) {
        vehicle->Unload();
    }
    for (auto& [name, vehicle] : m_Kept) {
        vehicle->Unload();
    }
    // The badges belong to the stage's driver.
    m_NewBadge.reset();
    m_LockBadge.reset();
}

void SelectionVehicleManager::ShowVehicle(const std::string& name, bool primed)
{
    DialogVehicle* vehicle = FindVehicle(name);
    if (vehicle == nullptr) {
        return;
    }
    if (!vehicle->IsLoaded()) {
        LoadVehicle(vehicle, name);
    }
    ClearImageFlags();
    // Done for loaded vehicles too, as Clear took the kept ones out of the scene.
    AddToScene(vehicle);
    vehicle->SetShadowYawOffset(selectionvehiclemanager::kShadowYawOffset);
    // Primed vehicles switch to the idle loop when their intro ends; later
    // ones at once, over a short blend.
    vehicle->StartCarouselIntro();
    vehicle->StartCarouselIdle(!primed);
    Place(vehicle, vehicle->GetCarouselOffset());
    if (primed) {
        vehicle->SetLocked(false);
    }
}

void SelectionVehicleManager::UnloadVehicle(const std::string& name)
{
    DialogVehicle* vehicle = FindVehicle(name);
    if (vehicle == nullptr || !vehicle->IsLoaded()) {
        return;
    }
    RemoveFromScene(vehicle);
    vehicle->Unload();
}

// With trim, splits a freshly filled window on both sides. Without it, moves names beyond the
// right edge out and takes names from the left list back in. The limits are inclusive: at radius
// 2.0 an offset of 2.0 stays and 2.5 leaves.
void SelectionVehicleManager::UpdateCacheWindow(bool trim)
{
    using selectionvehiclemanager::Contains;
    auto offsetOf = [this](const std::string& name) {
        const DialogVehicle* vehicle = FindVehicle(name);
        // A name with no vehicle counts as standing at the selection, so it is never moved out.
        return vehicle != nullptr ? vehicle->GetCarouselOffset() : 0.0f;
    };
    if (trim) {
        std::deque<std::string> stay;
        for (const std::string& name : m_Window) {
            if (offsetOf(name) < -m_CacheRadius && !Contains(m_LeftOutside, name)) {
                m_LeftOutside.push_front(name);
                UnloadVehicle(name);
            } else {
                stay.push_back(name);
            }
        }
        m_Window.clear();
        for (const std::string& name : stay) {
            if (offsetOf(name) > m_CacheRadius && !Contains(m_RightOutside, name)) {
                m_RightOutside.push_front(name);
                UnloadVehicle(name);
            } else {
                m_Window.push_back(name);
            }
        }
        return;
    }

    std::deque<std::string> stay;
    // Walking from the back and pushing to the front keeps row order: if C and D leave, the right
    // list reads C, D.
    for (auto it = m_Window.rbegin(); it != m_Window.rend(); ++it) {
        if (offsetOf(*it) > m_CacheRadius && !Contains(m_RightOutside, *it)) {
            m_RightOutside.push_front(*it);
            UnloadVehicle(*it);
        } else {
            stay.push_front(*it);
        }
    }
    m_Window.swap(stay);

    std::deque<std::string> left;
    // Trimming stored the left names nearest first. For a row A, B, C with A and B outside, the
    // list is B, A; pushing B and then A to the window's front restores A, B, C.
    const std::deque<std::string> outside = m_LeftOutside;
    for (const std::string& name : outside) {
        const float offset = offsetOf(name);
        if (offset >= -m_CacheRadius && offset <= m_CacheRadius && !Contains(m_Window, name)) {
            Readmit(name, true);
        } else {
            left.push_back(name);
        }
    }
    m_LeftOutside.swap(left);
}

void SelectionVehicleManager::DrawBadges()
{
    if (!HasStage() || !m_Camera) {
        return;
    }
    tessel::scene::CCollisionManager* collisions = m_SceneManager->getCollisionManager();
    if (collisions == nullptr) {
        return;
    }
    for (const std::string& name : m_Window) {
        const DialogVehicle* vehicle = FindVehicle(name);
        if (vehicle == nullptr || !vehicle->IsLoaded() || vehicle->GetBadgeAnchor() == nullptr) {
            continue;
        }
        tessel::video::ITexture* badge = nullptr;
        // A vehicle both new and locked shows only the "new" badge.
        if (vehicle->IsNew()) {
            badge = m_NewBadge.get();
        } else if (vehicle->IsLocked()) {
            badge = m_LockBadge.get();
        }
        if (badge == nullptr) {
            continue;
        }
        tessel::core::vector2di screen;
        collisions->getScreenCoordinates(screen, vehicle->GetBadgeAnchor()->getAbsolutePosition(), m_Camera.get());
        // Only the horizontal place follows the vehicle's anchor; the height is the fixed badge
        // row.
        const tessel::core::vector2di position(screen.X, static_cast<int32_t>(m_BadgeRow));
        const tessel::core::dimension2di size = badge->getSize();
        m_Driver->draw2DImage(badge, position, tessel::core::recti(0, 0, size.Width, size.Height), nullptr,
                              tessel::video::SColor(255, 255, 255, 255), true);
    }
}

DialogVehicle* SelectionVehicleManager::FindVehicle(const std::string& name) const
{
    auto found = m_IndexByName.find(name);
    if (found == m_IndexByName.end() || found->second < 0 || static_cast<size_t>(found->second) >= m_Vehicles.size()) {
        return nullptr;
    }
    return m_Vehicles[static_cast<size_t>(found->second)];
}

void SelectionVehicleManager::Place(DialogVehicle* vehicle, float offset)
{
    tessel::scene::ISceneNode* node = vehicle->GetSceneNode();
    if (node == nullptr) {
        return;
    }
    // Eases the depth from 0 at the selection to 1 at offset 1. With spacing (800, 1200), offset
    // 0.5 gives x 400 and z -600, and offset 1 gives x 800 and z -1200.
    const float depth = (1.0f - std::cos(selectionvehiclemanager::kPi * std::fabs(offset))) / 2.0f;
    node->setPosition(m_Centre + tessel::core::vector3df(m_Spacing.X * offset, 0.0f, -(m_Spacing.Y * depth)));
    tessel::core::quaternion rotation;
    rotation.fromAngleAxis(m_Yaw, m_UpAxis);
    node->setRotation(rotation);
}

void SelectionVehicleManager::Readmit(const std::string& name, bool atFront)
{
    if (atFront) {
        m_Window.push_front(name);
    } else {
        m_Window.push_back(name);
    }
    m_PendingLoads.push_back(name);
}

void SelectionVehicleManager::ComputeCacheRadius()
{
    // The option counts places and is turned into offset units, plus one unit of margin: a value
    // of 2 with a step of 0.5 gives 2.0, which reaches four places to each side.
    m_CacheRadius = static_cast<float>(GameOptions::GetInt("CarouselCacheSize")) * m_Step.X / m_Spacing.X + 1.0f;
}
