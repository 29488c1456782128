#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/GameUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/DebugMenu.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/GS_UnlockCar.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/FlyingText/FlyingText.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/CCameraSceneNode.h"

// The desktop build's developer facilities in the builder: the taps on the
// developer overlay, the clock moved an hour on, the restart from a new
// player, and the keys that give rewards, best times and fuel for testing.

namespace gstycoonmodedeveloper {

// The keyboard's letters.
constexpr int kKeyB = 11;
constexpr int kKeyC = 12;
constexpr int kKeyM = 22;
constexpr int kKeyV = 31;
constexpr int kKeyX = 33;
constexpr int kKeyZ = 35;

// The hour the clock moves on, in the data manager's clock (seconds).
constexpr int64_t kHour = 3600;
// A running vehicle timer never falls to 0 or below: those mean "finished"
// and "idle".
constexpr double kLowestRunningTimer = 1.0;

constexpr int32_t kCheatBestTime = 800000;

// Label kinds: experience (counted on arrival), and a plain text.
constexpr int32_t kLabelExperience = FlyingText::kExperience;
constexpr int32_t kLabelPlain = -1;

// What each overlay button does besides its action: the sound it plays.
const char* ButtonSound(int32_t button)
{
    switch (button) {
    case DebugMenu::kAddCoins:
        return "ev_sfx_collect_nut";
    case DebugMenu::kAddCash:
        return "ev_sfx_collect_cash";
    case DebugMenu::kResetGame:
    case DebugMenu::kLevelUp:
    case DebugMenu::kMoveHourForward:
    case DebugMenu::kSkipTasks:
    case DebugMenu::kGameSpeed10:
    case DebugMenu::kGameSpeed100:
        return "ev_sfx_ui_select";
    default:
        return nullptr;
    }
}

void PlaySound(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

// A production start an hour earlier, never before the clock's origin.
int64_t HourEarlier(int64_t start)
{
    return start <= kHour ? 0 : start - kHour;
}

// A running timer an hour earlier; idle (-1) and finished (0) ones stay.
double TimerHourEarlier(double timer)
{
    if (timer <= 0.0) {
        return timer;
    }
    return std::max(timer - static_cast<double>(kHour), kLowestRunningTimer);
}

// A flying label at a world position; with a value for an experience
// label, counted when it arrives.
void AddLabel(FlyingText& texts, const tessel::core::vector3df& position, const char* text, int32_t kind, int32_t value)
{
    const std::string narrow = text;
    std::vector<wchar_t> wide(narrow.size() + 1);
    GameUtils::ToWideString(wide.data(), narrow);
    texts.Add(position, wide.data(), kind);
    texts.GetLabel(texts.GetLabelCount() - 1).value = value;
}

}  // namespace gstycoonmodedeveloper

void GS_TycoonMode::HandleDebugMenuTouch()
{
    DataManager* data = DataManager::GetInstance();
    TouchTracker& touches = GetTouchTracker();
    while (data->m_DebugMenuOpen && touches.HasGesture()) {
        const TouchGesture gesture = touches.PopGesture();
        if (gesture.type != TouchGesture::kTap) {
            continue;
        }
        // The overlay is laid out when drawn; a tap may come before the
        // first draw, or after the target changed size.
        data->m_DebugMenu.UpdateLayout();
        PressDebugMenuButton(data->m_DebugMenu.HitButton(gesture.position0));
    }
}

void GS_TycoonMode::PressDebugMenuButton(int32_t button)
{
    using namespace gstycoonmodedeveloper;
    DataManager* data = DataManager::GetInstance();
    UserData* profile = DataManager::GetUserData();
    const char* sound = ButtonSound(button);
    if (sound == nullptr) {
        // Between the buttons, or on a box without a label.
        data->m_DebugMenuOpen = false;
        return;
    }
    PlaySound(sound);
    switch (button) {
    case DebugMenu::kResetGame:
        data->m_DebugMenuOpen = false;
        RestartGame();
        break;
    case DebugMenu::kMoveHourForward:
        MoveClockForward();
        break;
    case DebugMenu::kAddCoins:
        profile->AddCoins(1000000);
        break;
    case DebugMenu::kAddCash:
        profile->AddCash(1000000);
        break;
    case DebugMenu::kSkipTasks:
        data->m_DebugSkipTasks = !data->m_DebugSkipTasks;
        break;
    case DebugMenu::kGameSpeed10:
        data->SetDeveloperTimeFactor(10);
        break;
    case DebugMenu::kGameSpeed100:
        data->SetDeveloperTimeFactor(100);
        break;
    default:
        // Level Up: only its sound.
        break;
    }
}

void GS_TycoonMode::MoveClockForward()
{
    using namespace gstycoonmodedeveloper;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    const int32_t count = objects->getNumObjects();
    for (int32_t i = 0; i < count; ++i) {
        if (TycoonObject* object = objects->getObjectFromIndex(i)) {
            object->SetProductionStart(HourEarlier(object->GetProductionStart()));
        }
    }
    UserData* profile = DataManager::GetUserData();
    std::vector<UserData::CarRecord> vehicles;
    for (const auto& owned : profile->GetOwnedVehicles()) {
        vehicles.push_back(owned.second);
    }
    for (UserData::CarRecord& vehicle : vehicles) {
        for (double& timer : vehicle.upgradeTimers) {
            timer = TimerHourEarlier(timer);
        }
        profile->UpdateOwnedCar(vehicle);
    }
}

void GS_TycoonMode::RestartGame()
{
    DeselectObject(true);
    TutorialManager::GetInstance()->Restart();
    DataManager::GetInstance()->ResetGame();
    ReplayRecorder::GetInstance()->Start();
    QuestManager::GetInstance()->Clear();
    // Every state goes, this one too: the loading builds the game again
    // from the new player.
    ZKLegacy::System::gxStateStack::GetInstance()->ChangeState(
        true, new GS_LoadingSystem(GS_LoadingSystem::kModeReturnToTown), nullptr);
}

void GS_TycoonMode::HandleDeveloperKeys()
{
    using namespace gstycoonmodedeveloper;
    tessel::core::vector3df position = m_Camera.getPosition();
    if (const tessel::scene::CCameraSceneNode* node = m_Camera.getNode()) {
        position = node->getPosition();
    }
    FlyingText& texts = GetFlyingTexts();
    if (GameUtils::IsKeyDown(kKeyC)) {
        AddLabel(texts, position, " 1", kLabelExperience, 1);
    }
    if (GameUtils::WasKeyReleased(kKeyX)) {
        AddLabel(texts, position, " 1", kLabelExperience, 1);
    }
    UserData* profile = DataManager::GetUserData();
    if (GameUtils::WasKeyReleased(kKeyZ)) {
        AddLabel(texts, position, "Cheat for Best Time!", kLabelPlain, 0);
        profile->SetBestRaceTime(kCheatBestTime);
    }
    if (GameUtils::WasKeyReleased(kKeyV)) {
        profile->SetFuel(profile->GetMaxFuel());
    }
    if (GameUtils::WasKeyReleased(kKeyB)) {
        // Below 0 the profile reports it and keeps 0.
        profile->SetFuel(profile->GetFuel() - 1);
    }
    if (GameUtils::WasKeyReleased(kKeyM)) {
        if (UserData::CarRecord* vehicle = profile->GetCurrentCar()) {
            PushState(new GS_UnlockCar(vehicle));
        }
    }
}
