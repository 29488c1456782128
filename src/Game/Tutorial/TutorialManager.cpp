#include "Game/Tutorial/TutorialManager.h"

#include <cinttypes>
#include <cstdio>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/States/GS_RaceState.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Tutorial/TutorialStage.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"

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

constexpr int32_t kBubbleCount = 4;

// "mc_tutorial.Dialog_<slot>" followed by `rest`.
struct BubblePath {
    BubblePath(int32_t slot, const char* rest)
    {
        std::snprintf(text, sizeof(text), "mc_tutorial.Dialog_%" PRId32 "%s", slot, rest);
    }
    // Room for any 32-bit slot and the longest member path.
    char text[64];
};

// The vehicle that speaks for a bubble's portrait, null for none.
const char* VehicleOfPortrait(int32_t portrait)
{
    switch (portrait) {
    case 1:
        return "KORVALE";
    case 2:
        return "BRUNDT";
    default:
        return nullptr;
    }
}

// The race events: the step each belongs to and the step it leads to.
struct RaceEvent {
    int32_t event;
    int32_t step;
    int32_t next;
};
constexpr RaceEvent kRaceEvents[] = {{0, 5, 6}, {1, 28, 30}, {2, 13, 14}};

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

void TutorialManager::ShowDialog(const char* key, int32_t portrait, int32_t slot)
{
    if (portrait >= 0) {
        if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
            sound->Play("ev_sfx_ui_popup");
        }
    }
    FlashManager* flash = FlashManager::GetInstance();
    for (int32_t i = 0; i < tutorialmanager::kBubbleCount; ++i) {
        flash->SetVisible(kMovie, tutorialmanager::BubblePath(i, "").text, i == slot);
    }
    // A slot without a bubble names clips the movie does not have: these
    // then do nothing.
    Game* game = Game::GetInstance();
    const char* text =
        MenuStringManager::GetString(key != nullptr ? key : "", game != nullptr ? game->GetLanguageTable() : 0);
    flash->SetText(kMovie, tutorialmanager::BubblePath(slot, ".anim.tf").text, text);
    flash->GotoFrame(kMovie, tutorialmanager::BubblePath(slot, ".anim.Icon").text, portrait, false);
    flash->GotoFrame(kMovie, tutorialmanager::BubblePath(slot, "").text, 0, true);
    const char* vehicle = tutorialmanager::VehicleOfPortrait(portrait);
    // A closed bubble, or one nobody with a vehicle speaks, keeps no
    // vehicle of an earlier bubble beside it.
    if (slot == -1 || vehicle == nullptr) {
        HideDialogVehicle();
        return;
    }
    ShowDialogVehicle(vehicle, slot);
}

void TutorialManager::ShowPointerAt(int32_t x, int32_t y, int32_t frame)
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetClipScreenPosition(kMovie, kPointerClip, x, y);
    flash->GotoFrame(kMovie, kPointerClip, frame, false);
    flash->SetVisible(kMovie, kPointerClip, true);
}

void TutorialManager::PointAt(swfcore::CharacterHandle target, int32_t frame)
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->GotoFrame(kMovie, kPointerClip, frame, false);
    flash->SetVisible(kMovie, kPointerClip, true);
    swfcore::CharacterHandle pointer = flash->GetCharacterHandle(kMovie, kPointerClip);
    if (!pointer.isValid() || !target.isValid()) {
        return;
    }
    // The target's place on its own stage: every movie is laid over the same
    // screen, so the hand's movie takes it unchanged.
    float x = 0.0f;
    float y = 0.0f;
    target.getWorldPosition(x, y);
    pointer.setPosition(x, y);
}

void TutorialManager::HidePointer()
{
    FlashManager::GetInstance()->SetVisible(kMovie, kPointerClip, false);
}

void TutorialManager::CameraTo(const tessel::core::vector3df& target)
{
    GetStage()->CameraTo(target);
}

bool TutorialManager::IsCameraMoving()
{
    return GetStage()->IsCameraMoving();
}

const tessel::core::vector3df& TutorialManager::GetCameraTarget(int32_t index) const
{
    static const tessel::core::vector3df kNone(0.0f, 0.0f, 0.0f);
    return index >= 0 && index < kCameraTargetCount ? m_cameraTargets[index] : kNone;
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
    const tutorialmanager::RaceEvent* found = nullptr;
    for (const tutorialmanager::RaceEvent& entry : tutorialmanager::kRaceEvents) {
        if (entry.event == event) {
            found = &entry;
        }
    }
    // A waypoint passed again on a later lap, or in another lesson, finds
    // the tutorial elsewhere and changes nothing.
    if (found == nullptr || found->step != m_step) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    switch (event) {
    case 0:
        flash->SetVisible(kMovie, kLayerClip, true);
        ShowDialog("TUTORIAL.Intro_02.text", 1, 0);
        break;
    case 1:
        flash->SetVisible(kMovie, kTouchClip, false);
        flash->SetVisible(kMovie, kSwipeClip, false);
        break;
    case 2: {
        flash->SetVisible(kMovie, kLayerClip, true);
        ShowDialog("TUTORIAL.Intro_06.text", 2, 0);
        PointAt(flash->GetCharacterHandle("free_ride.swf", "mc_nitro.pointer"), 1);
        auto* race = dynamic_cast<GS_RaceState*>(tutorialstage::CurrentScreen());
        if (race != nullptr) {
            race->SetNitroVisible(true);
            race->SetNitroGlowVisible(true);
            // The lesson holds the race until the boost: the boost must go
            // through whatever the player did before the waypoint.
            if (Car* car = race->GetPlayerCar()) {
                car->ReadyNitro();
            }
        }
        break;
    }
    default:
        break;
    }
    SetStep(found->next);
}

int32_t TutorialManager::GetWaypointEvent(int32_t index) const
{
    const auto found = m_waypointEvents.find(index);
    return found != m_waypointEvents.end() ? found->second : -1;
}

bool TutorialManager::Update(int64_t dt, bool touching)
{
    if (m_dialogVehicleShown) {
        DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance();
        Game* game = Game::GetInstance();
        tessel::scene::CSceneManager* scene = game != nullptr ? game->GetSceneManager() : nullptr;
        // The stage is drawn with its own camera; the scene's comes back.
        vehicles->RenderToTexture(scene != nullptr ? scene->getActiveCamera().get() : nullptr);
        vehicles->Update(dt);
    }
    ZKLegacy::Api::frame_trace("TutorialManager::Update %" PRId64 " %d", dt, touching ? 1 : 0);
    return RunStep(dt, touching);
}
