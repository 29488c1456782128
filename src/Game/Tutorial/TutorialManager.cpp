#include "Game/Tutorial/TutorialManager.h"

#include <cinttypes>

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
