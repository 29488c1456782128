#include "Game/Tutorial/TutorialManager.h"

#include <cinttypes>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/GameData/UserData.h"
#include "ZKLegacy/Commons.h"

namespace tutorialmanager {

TutorialManager* sTutorialManager = nullptr;

// The race waypoints the tutorial reacts to, and the event each starts.
struct WaypointEvent {
    int32_t waypoint;
    int32_t event;
};
constexpr WaypointEvent kWaypointEvents[] = {{120, 1}, {185, 0}, {265, 2}};

// The portrait vehicle stands this far in front of the display's origin,
// turned by slot: the vehicles of slots 0 and 2 are drawn on the left of the
// screen, those of 1 and 3 on the right, each facing its bubble.
const tessel::core::vector3df kDialogVehicleOffset(0.0f, 0.0f, 50.0f);
constexpr float kDialogVehicleYaw[4] = {80.0f, 10.0f, 80.0f, 10.0f};

}  // namespace tutorialmanager

bool TutorialManager::s_SkipTutorial = true;

TutorialManager* TutorialManager::GetInstance()
{
    if (tutorialmanager::sTutorialManager == nullptr) {
        tutorialmanager::sTutorialManager = new TutorialManager();
    }
    return tutorialmanager::sTutorialManager;
}

void TutorialManager::DestroyInstance()
{
    delete tutorialmanager::sTutorialManager;
    tutorialmanager::sTutorialManager = nullptr;
}

TutorialManager::TutorialManager()
{
    if (!s_SkipTutorial) {
        m_step = UserData::GetInstance()->GetTutorialStep();
    }
    for (const tutorialmanager::WaypointEvent& entry : tutorialmanager::kWaypointEvents) {
        m_waypointEvents[entry.waypoint] = entry.event;
    }
}

void TutorialManager::SetStep(int32_t step)
{
    m_step = step;
    m_subStep = 0;
    m_stepTimer = 0;
    UserData* profile = UserData::GetInstance();
    const bool changed = profile->GetTutorialStep() != step;
    profile->SetTutorialStep(step);
    // A step reached must survive the game being closed right after it.
    if (changed) {
        profile->SaveIfDue(true);
    }
}

void TutorialManager::Restart()
{
    s_SkipTutorial = false;
    SetStep(GetFirstStep());
    HidePointer();
}

void TutorialManager::ShowDialogVehicle(const char* name, int32_t slot)
{
    m_dialogVehicleShown = true;
    PlaceDialogVehicle(name, slot);
}

void TutorialManager::HideDialogVehicle()
{
    DialogVehicleManager::GetInstance()->ClearImage();
    m_dialogVehicleShown = false;
}

void TutorialManager::PlaceDialogVehicle(const char* name, int32_t slot)
{
    DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance();
    vehicles->HideAll();
    if (name == nullptr || slot < 0 || slot > 3) {
        return;
    }
    vehicles->Show(name, tutorialmanager::kDialogVehicleOffset, tutorialmanager::kDialogVehicleYaw[slot], true, true,
                   false);
    const tessel::core::rect<int32_t>& source = vehicles->GetSourceRect();
    const int32_t width = source.getWidth();
    const int32_t height = source.getHeight();
    // Slots 0 and 2 on the left, 1 and 3 on the right, 2 and 3 on the lower
    // half, each pushed a sixth of the width toward its own edge.
    const int32_t x = (slot & 1) == 0 ? -width / 6 : width / 2 + width / 6;
    const int32_t y = slot < 2 ? 0 : height / 2;
    vehicles->SetDisplayRect(tessel::core::rect<int32_t>(x, y, x + width / 2, y + height / 2));
}

void TutorialManager::HidePointer()
{
    ZKLegacy::Api::frame_trace("TutorialManager::HidePointer");
}

void TutorialManager::OnRaceWaypoint(int32_t index)
{
    ZKLegacy::Api::frame_trace("TutorialManager::OnRaceWaypoint %" PRId32, index);
    const int32_t event = GetWaypointEvent(index);
    if (event >= 0) {
        OnEvent(event);
    }
}

void TutorialManager::OnEvent(int32_t event)
{
    ZKLegacy::Api::frame_trace("TutorialManager::OnEvent %" PRId32, event);
}

int32_t TutorialManager::GetWaypointEvent(int32_t index) const
{
    const auto found = m_waypointEvents.find(index);
    return found != m_waypointEvents.end() ? found->second : -1;
}

bool TutorialManager::Update(int64_t dt, bool touching)
{
    ZKLegacy::Api::frame_trace("TutorialManager::Update %" PRId64 " %d", dt, touching ? 1 : 0);
    return false;
}
