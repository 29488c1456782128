/*
 * Carries out the tutorial's requests on the running game: each call looks up the screen or
 * manager it concerns at that moment and forwards to it. Calls for the town, the race and the
 * garage go through CurrentScreen, which gives null when there is no state or when it is being
 * released; they then do nothing or answer false. Hints go to the tutorial and Flash managers,
 * counters to the HUD, and level, quest and shop changes to their own managers. The stage holds no
 * screen pointer itself. The remembered town lies in TutorialManager and is checked against the
 * state stack before it is used.
 */
#include "Game/Tutorial/TutorialStage.h"

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/Car.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_RaceState.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"

namespace tutorialstage {

GS_StateBase* CurrentScreen()
{
    // Three cases end as null here: no current state, a state that is not a GS_StateBase, and one
    // already being released. Callers therefore need only one null check.
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    return state != nullptr && !state->IsStateBeingReleased() ? state : nullptr;
}

// The current screen's builder, which owns the town camera.
GS_TycoonMode* CurrentTown()
{
    // The result changes as soon as another screen comes on top, so it is fetched anew for each
    // request and not stored.
    GS_StateBase* state = CurrentScreen();
    return state != nullptr ? state->AsTycoonMode() : nullptr;
}

// A null screen stays null through dynamic_cast, and a screen of another kind becomes null, so one
// test at the caller covers both.
template <typename Screen>
Screen* Current()
{
    return dynamic_cast<Screen*>(CurrentScreen());
}

// A remembered builder answers only while the stack still holds it.
bool IsOnStack(const ZKLegacy::System::gxGameState* state)
{
    // Only addresses are compared and `state` is never dereferenced, so a pointer to a builder
    // that has since been destroyed may be passed in. GetStateIndex is the index of the top state,
    // not a count, hence the `<=`. A null `state` ends the loop before its first pass.
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    for (int i = 0; state != nullptr && i <= stack->GetStateIndex(); ++i) {
        if (stack->GetState(i) == state) {
            return true;
        }
    }
    return false;
}

// The game itself: the hints of the tutorial's movie through the manager,
// everything else on the screen of the kind asked for.
class GameTutorialStage final : public TutorialStage {
public:
    bool IsLeaving() override { return CurrentScreen() == nullptr; }

    void SetHintVisible(const char* clip, bool visible) override
    {
        FlashManager::GetInstance()->SetVisible(TutorialManager::kMovie, clip, visible);
    }
    void ShowDialog(const char* key, int32_t portrait, int32_t slot) override
    {
        TutorialManager::GetInstance()->ShowDialog(key, portrait, slot);
    }
    void HideDialogVehicle() override { TutorialManager::GetInstance()->HideDialogVehicle(); }
    void InstallPortraitDisplay() override
    {
        swfcore::CharacterHandle portraits =
            FlashManager::GetInstance()->GetCharacterHandle(TutorialManager::kMovie, "mc_tutorial.mc_portraits");
        // The callback is set only when the clip was found; without it the request has no effect.
        if (portraits.isValid()) {
            portraits.setDisplayCallback(&DialogVehicleManager::DisplayCallback, nullptr);
        }
    }
    void PointAt(const char* movie, const char* clip, int32_t frame) override
    {
        TutorialManager::GetInstance()->PointAt(FlashManager::GetInstance()->GetCharacterHandle(movie, clip), frame);
    }
    void PointAtCentre(int32_t frame) override
    {
        TutorialManager* tutorial = TutorialManager::GetInstance();
        tutorial->ShowPointerAt(tutorial->GetPointerCentreX(), tutorial->GetPointerCentreY(), frame);
    }
    void HidePointer() override { TutorialManager::GetInstance()->HidePointer(); }
    void SetEnabled(const char* movie, const char* clip, bool enabled) override
    {
        swfcore::CharacterHandle handle = FlashManager::GetInstance()->GetCharacterHandle(movie, clip);
        if (handle.isValid()) {
            handle.setMember(swfcore::String("disabled"), swfcore::ASValue(!enabled));
        }
    }

    void SetInputFilter(int32_t code, int32_t expansion) override
    {
        // Without a current town the request is dropped, not queued, so a filter asked for too
        // early has to be asked for again.
        if (GS_TycoonMode* town = CurrentTown()) {
            town->SetInputFilter(code, expansion);
        }
    }
    void SetInputFilterAt(int32_t code, const tessel::core::vector3df& grid) override
    {
        if (GS_TycoonMode* town = CurrentTown()) {
            town->SetInputFilterAt(code, grid);
        }
    }
    void CameraTo(const tessel::core::vector3df& target) override
    {
        if (GS_TycoonMode* town = CurrentTown()) {
            town->GetCamera().panTo(target);
        }
    }
    bool IsCameraMoving() override
    {
        // No town counts as a camera at rest, so a step that waits for the pan to end is not held
        // up by a town that has gone.
        GS_TycoonMode* town = CurrentTown();
        return town != nullptr && town->GetCamera().isPanning();
    }
    void DeselectObject() override
    {
        if (GS_TycoonMode* town = CurrentTown()) {
            town->DeselectObject(false);
        }
    }
    void RefreshCollectMarkers() override
    {
        if (GS_TycoonMode* town = CurrentTown()) {
            town->RefreshCollectMarkers();
        }
    }
    void RefreshMarkers() override
    {
        if (GS_TycoonMode* town = CurrentTown()) {
            town->RefreshMarkers();
        }
    }
    bool GetExpansionPosition(int32_t index, tessel::core::vector3df& position) override
    {
        GS_TycoonMode* town = CurrentTown();
        if (town == nullptr || index < 0 || index > town->GetExpansionCount()) {
            return false;
        }
        // `position` is written only here; when the answer is false the caller's value stays as it
        // was.
        position = town->GetExpansionIconPosition(index);
        return true;
    }
    void RememberTown() override
    {
        if (GS_TycoonMode* town = CurrentTown()) {
            // Without a current town this is not reached, and the town remembered earlier stays in
            // place.
            TutorialManager::GetInstance()->SetTownState(town);
        }
    }
    bool GetRememberedPavingVehicle(tessel::core::vector3df& position) override
    {
        GS_TycoonMode* town = TutorialManager::GetInstance()->GetTownState();
        // The order of these tests matters. The remembered pointer can outlive its builder, so the
        // stack search by address must succeed before any method is called on it. The builder need
        // not be on top, so this also answers while another screen covers the town.
        return IsOnStack(town) && !town->IsStateBeingReleased() && town->GetPavingVehiclePosition(position);
    }
    void SetHudCounterVisible(Counter counter, bool visible) override
    {
        PlayerHUD* hud = PlayerHUD::GetInstance();
        // A value outside the three counters matches no case and changes nothing.
        switch (counter) {
        case kFuel:
            hud->SetFuelVisible(visible);
            break;
        case kCoins:
            hud->SetCoinsVisible(visible);
            break;
        case kCash:
            hud->SetCashVisible(visible);
            break;
        }
    }

    void StopBoostEffects() override
    {
        GS_RaceState* race = Current<GS_RaceState>();
        // Null stands both for "no race on top" and for "a race without a player car".
        if (Car* car = race != nullptr ? race->GetPlayerCar() : nullptr) {
            car->StopBoostEffects();
        }
    }
    void StartRace() override
    {
        if (GS_RaceState* race = Current<GS_RaceState>()) {
            race->StartRaceNow();
        }
    }
    void SetBoostGlowVisible(bool visible) override
    {
        if (GS_RaceState* race = Current<GS_RaceState>()) {
            race->SetNitroGlowVisible(visible);
        }
    }

    void GarageEnableOnly(const char* clip) override
    {
        if (GS_GarageMode* garage = Current<GS_GarageMode>()) {
            garage->EnableOnly(clip);
        }
    }

    // This and the next two calls go to the game data, so they take effect whatever screen is on
    // top, even while it is leaving.
    void SetPlayerLevel(int32_t level) override { UserData::GetInstance()->SetLevel(level); }
    void PopCompletedQuest() override { QuestManager::GetInstance()->PopCompletedQuest(); }
    void SetShopListType(int32_t type) override { DataManager::GetInstance()->SetShopListType(type); }
};

}  // namespace tutorialstage

TutorialStage* TutorialManager::GetStage()
{
    // Built on the first call and shared by all later ones, which works because the stage has no
    // fields. A stage set in m_stage takes precedence, so the result is never null, and callers
    // must not delete it.
    static tutorialstage::GameTutorialStage sGameStage;
    return m_stage != nullptr ? m_stage : &sGameStage;
}
