/*
 * Runs the life cycle of the town builder and holds the selection, input filter and purchase
 * helpers used during it. Create makes what lasts as long as the state, such as the light and the
 * screen effects; Resume brings up the HUD, the tutorial, the race paths, the scene and the
 * camera. Pause takes the resumable part down and saves the camera for the next Resume, and
 * Release removes the rest. A requested exit shortens both Pause and Resume, so a step added to
 * one usually needs its partner in the other.
 */
#include "Game/States/GS_TycoonMode.h"

#include <algorithm>
#include <limits>

#include "Core/GameRandom.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_Cinematic.h"
#include "Game/States/GS_Dialog.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventManager.h"

using tessel::core::vector2df;
using tessel::core::vector3df;

namespace tycoonmode {

// The builder's light, as the race has it.
const vector3df kLightPosition(25000.0f, 5000.0f, 30000.0f);
constexpr float kLightRadius = 100000.0f;
constexpr float kLightFalloff = 10000.0f;
// The sky behind the map: alpha, red, green, blue.
constexpr uint32_t kClearColour[4] = {0, 190, 190, 255};
// The tutorial's steps the builder acts on.
constexpr int32_t kStepTownCinematic = 17;
// This step and the others below are tested in Resume; the cinematic's step is tested only in
// Create.
constexpr int32_t kStepFirstTownDialog = 18;
constexpr int32_t kStepSecondTownDialog = 33;
constexpr int32_t kStepHideCash = 23;
constexpr int32_t kStepAfterLastRace = 32;
constexpr int32_t kStepTutorialDone = 61;
constexpr int32_t kStepMainButtonDisabled = 19;
// The wheel's zoom factors, out and in.
constexpr float kWheelOut = 0.9f;
// Above 1 the factor works on the distance left to full zoom, not on the zoom itself; OnMouseWheel
// shows how.
constexpr float kWheelIn = 1.1f;
// Scales the HUD of a screen this wide to the game's reference width.
constexpr float kReferenceWidth = 960.0f;

// Null when there is no game. Create then gets no driver either, and the drawing parts of the
// state are skipped by their null checks.
tessel::scene::CSceneManager* DeviceScene()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

// Removing first means that turning events on twice still leaves the receiver registered once.
void RegisterEvents(zkf::EventReceiver* receiver, bool on)
{
    zkf::EventManager* events = zkf::EventManager::GetInstance();
    if (events == nullptr) {
        return;
    }
    events->RemoveEventReceiver(receiver);
    if (on) {
        events->AddEventReceiver(receiver, GS_TycoonMode::kEventPriority);
    }
}

int32_t TutorialStep()
{
    return TutorialManager::GetInstance()->GetStep();
}

}  // namespace tycoonmode

// The new state is handed over as a raw pointer and not deleted here. Without a game it goes
// straight to the state stack.
void GS_TycoonMode::PushState(ZKLegacy::System::gxGameState* state)
{
    if (Game* game = Game::GetInstance()) {
        game->PushState(state);
        return;
    }
    ZKLegacy::System::gxStateStack::GetInstance()->PushState(state);
}

// The pools learn their model files here, ahead of Create, which calls SetUpModelPools.
GS_TycoonMode::GS_TycoonMode()
{
    m_DummyPool.SetModel("dummy.bdae", nullptr);
    m_SlotTrackPool.SetModel("slot_us_Tacks.bdae", nullptr);
    m_SlotBuildingPool.SetModel("slot_us_Building.bdae", nullptr);
    m_SlotDecorationPool.SetModel("slot_us_Decorations.bdae", nullptr);
    m_VillagerPools[0].SetModel("char_villager_01.bdae", nullptr);
    m_VillagerPools[1].SetModel("char_villager_02.bdae", nullptr);
    m_VillagerPools[2].SetModel("char_villager_03.bdae", nullptr);
    m_LockPool.SetModel("lock.bdae", nullptr);
    m_WrenchPool.SetModel("wrench.bdae", nullptr);
    m_RoadSelectionPool.SetModel("FX_RoadSelection.bdae", nullptr);
}

GS_TycoonMode::~GS_TycoonMode()
{
    // The event manager keeps a plain pointer to the receiver, so it is withdrawn here as well, in
    // case the state is destroyed without a Pause.
    tycoonmode::RegisterEvents(this, false);
}

bool GS_TycoonMode::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

// The order matters in places: the scene manager is fetched before the driver that comes from it,
// and the driver before the screen effects built on it. The HUD buttons are bound here, before
// Resume sets a member on one of them.
int GS_TycoonMode::Create()
{
    GS_StateBase::Create();
    BindHudButtons();
    m_SceneManager = tycoonmode::DeviceScene();

    auto light = boost::intrusive_ptr<tessel::scene::CLightSceneNode>(new tessel::scene::CLightSceneNode(
        -1, tycoonmode::kLightPosition, tessel::video::SColorf(1.0f, 0.0f, 0.0f, 1.0f), tycoonmode::kLightRadius));
    light->setName("race light");
    tessel::video::CLight* data = light->getLight();
    data->setType(tessel::video::ELT_POINT);
    data->setAmbientColor(tessel::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f));
    data->setAttenuation(vector3df(1.0f, 0.0f, 0.0f));
    data->setCastShadows(true);
    // The light's reach is its radius; the falloff is the one range the
    // engine light keeps apart from it.
    data->setFalloff(tycoonmode::kLightFalloff);
    // Without a map root the light is only held by m_RaceLight and lights nothing; Release copes
    // with a light that has no parent.
    if (tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        root->addChild(light.get());
    }
    m_RaceLight = light;

    m_Driver = m_SceneManager != nullptr ? m_SceneManager->getVideoDriver() : nullptr;
    m_SelectedObject = nullptr;
    m_ReplaceTarget = nullptr;
    m_InputFilterTarget = 0;
    m_ScreenEffects = m_Driver != nullptr ? std::make_unique<TycoonScreenEffects>(m_Driver) : nullptr;
    if (m_Driver != nullptr) {
        const uint32_t* c = tycoonmode::kClearColour;
        m_Driver->setClearColor(tessel::video::SColor(c[0], c[1], c[2], c[3]));
        m_Driver->onEndFrame();
        // If there is no current target the sizes keep their earlier values.
        if (const tessel::video::IRenderTarget* target = m_Driver->getCurrentRenderTarget()) {
            m_ScreenWidth = target->getSize().Width;
            m_ScreenHeight = target->getSize().Height;
        }
    }
    // Tested here and not in Resume, so returning from the film does not start it again.
    if (tycoonmode::TutorialStep() == tycoonmode::kStepTownCinematic) {
        PushState(new GS_Cinematic("cine_02.mp4"));
    }
    SetUpReplaceEffect();
    m_ExpansionFlashDir = 0.0f;
    m_ExpansionFlashLevel = 0.0f;
    SetUpModelPools();
    BindQuestIcons();
    LoadTownCharacters();
    GameRandom::SeedFromClock(static_cast<uint32_t>(DataManager::GetWallClock()));
    return 1;
}

void GS_TycoonMode::Resume()
{
    // Both flags are read before the base Resume runs, so the choices below rest on how the state
    // stood on entry.
    const bool wasExitRequested = IsExitRequested();
    const bool wasPaused = IsPaused();
    GS_StateBase::Resume();

    m_HandOff = 0;
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    // Without a current map there is no scene to show.
    if (!maps->GetCurrentMapName().empty()) {
        maps->SetCurrentMapVisible(true);
    }
    ShowHud();
    tycoonmode::RegisterEvents(this, true);
    // Pause disabled the icons; they stay disabled while the radial state is 1.
    if (m_RadialState != 1) {
        EnableQuestIcons();
    }

    TutorialManager* tutorial = TutorialManager::GetInstance();
    PlayerHUD* hud = PlayerHUD::GetInstance();
    // The first three cases move the step on at once: 18 to 35, 33 to 34 and 23 to 50. None of the
    // new values has a case here, so when a dialog closes and Resume runs again, the same dialog
    // is not pushed a second time.
    switch (tutorial->GetStep()) {
    case tycoonmode::kStepFirstTownDialog:
        PushState(new GS_Dialog("DIALOG.IntroFPP_04.text"));
        hud->SetFuelVisible(false);
        hud->SetCoinsVisible(false);
        hud->SetCashVisible(false);
        tutorial->SetStep(35);
        break;
    case tycoonmode::kStepSecondTownDialog:
        PushState(new GS_Dialog("DIALOG.IntroFPP_05.text"));
        tutorial->SetStep(34);
        break;
    case tycoonmode::kStepHideCash:
        hud->SetCashVisible(false);
        tutorial->SetStep(50);
        break;
    case tycoonmode::kStepAfterLastRace:
        // Nothing else moves the tutorial on after its last race, and it
        // would stay running for good; the next program start would put it
        // past its end, so the town does that now.
        tutorial->SetStep(tycoonmode::kStepTutorialDone);
        break;
    default:
        break;
    }
    FlashManager* flash = FlashManager::GetInstance();
    // The step is read afresh after the switch, but none of its cases sets 19, so this concerns a
    // tutorial that was at 19 already.
    if (tutorial->GetStep() == tycoonmode::kStepMainButtonDisabled) {
        m_BtnMain.setMember(swfcore::String("disabled"), swfcore::ASValue(true));
    }

    DataManager* data = DataManager::GetInstance();
    data->SetGrandPrix(false);
    SetUpMapServices();

    flash->SetVisible("dialog_bubble.swf", "mc_quest_icons", true);
    flash->SetVisible("tycoon.swf", "mc_GotoBuilding", false);
    flash->SetVisible("tycoon.swf", "mc_bubbles.ButtonPointer", false);

    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->setAllObjectsOutline(true);
    objects->setAllConstructionVisible(true);
    CountCompletedExpansions();

    // Pause leaves early under the same flag and takes none of this down, so a builder that was
    // leaving has nothing to rebuild. What stands outside the block runs on each Resume.
    if (!wasExitRequested) {
        ResetStartTime();
        AttachReplaceEffect();
        ReleasePooledModels();
        RefreshExpansions();
        ResetTrackGuide();
        AttachTownCharacters();
        if (m_SceneManager != nullptr) {
            m_SceneManager->update(tessel::scene::CSceneManager::kReadTimer);
        }
        m_Camera.setShakeOffset(vector3df());
        m_Camera.storeFocusPoint(vector2df(0.5f, 0.5f));
        m_Camera.loadBounds();
        if (m_SceneManager != nullptr) {
            m_SceneManager->setActiveCamera(m_Camera.getNode());
        }
        // A builder coming back from a pause gets the view that Pause saved. A fresh one has no
        // saved view, so it loads the settings and looks at the map's anchor object, or at the
        // default grid cell turned into world units.
        if (wasPaused) {
            m_Camera.restoreState(m_SavedCamera);
        } else {
            m_Camera.loadSettings();
            const TycoonObject* flagged = objects->getAnchorObject();
            m_Camera.moveTo(flagged != nullptr
                                ? flagged->GetWorldPosition()
                                : TycoonObject::GridToWorld(vector3df(kDefaultLookCellX, 0.0f, kDefaultLookCellZ)));
        }
        if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
            sound->PlayMusic("evt_bgm_map");
            sound->PlayAmbience("ev_sfx_amb_outdoors");
        }
        m_PurchaseKind = 0;
        if (m_Driver != nullptr) {
            // Pairs with the Release of the post effects in Pause.
            m_PostEffects.Init(m_Driver, true);
        }
        m_ExpansionFlashDir = 0.0f;
        m_ExpansionFlashLevel = 0.0f;
        if (m_Driver != nullptr) {
            m_Driver->onEndFrame();
        }
        if (SystemSanityCheck* check = SystemSanityCheck::GetInstance()) {
            check->Check(0, true);
        }
    }
    RefreshMarkers();
    // Comes last among the scene steps, so cancelling or confirming a purchase acts on a builder
    // whose camera, expansions and markers are back in place.
    ApplyPopupResult(TakePopupResult());
    if (UserData* profile = DataManager::GetUserData()) {
        profile->CheckUpgradeTimers();
    }
}

// The input side is shut down in any case: held tap, HUD, quest icons and events. A requested exit
// stops there. Otherwise the scene side follows, each part with its counterpart in Resume: replace
// effect, expansions, track guide, town characters, markers and post effects.
void GS_TycoonMode::Pause()
{
    GS_StateBase::Pause();
    // A press that began before the pause must not count as still held when the builder returns.
    m_TapHeld = false;
    HideHud();
    DisableQuestIcons();
    tycoonmode::RegisterEvents(this, false);
    if (IsExitRequested()) {
        return;
    }
    // The running effect is finished before it is detached.
    FinishReplaceEffect(true);
    DetachReplaceEffect();
    ClearExpansions();
    RemoveTrackGuide();
    DetachTownCharacters();
    ReleaseAllMarkers();
    m_Camera.saveState(m_SavedCamera);
    TycoonObjectManager::GetInstance()->setAllObjectsOutline(false);
    DeselectObject(true);
    m_PostEffects.Release();
    if (m_SceneManager != nullptr) {
        m_SceneManager->update(tessel::scene::CSceneManager::kReadTimer);
    }
}

void GS_TycoonMode::Release()
{
    HideHudOnRelease();
    UnloadReplaceEffect();
    ReleaseTownCharacters();
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->StopAmbience(2.0f);
        sound->StopMusic(4.0f);
    }
    // After a requested exit Pause returned before its own deselection, so an object may still be
    // selected and highlighted here.
    DeselectObject(true);
    if (m_RaceLight) {
        // The map's node holds a reference of its own, so dropping m_RaceLight alone would leave
        // the light in the scene.
        if (tessel::scene::ISceneNode* parent = m_RaceLight->getParent()) {
            parent->removeChild(m_RaceLight.get());
        }
        m_RaceLight.reset();
    }
    m_ScreenEffects.reset();
    GS_StateBase::Release();
}

// Neither direction can leave the range 0 to 1. From 0.5, out gives 0.5 * 0.9 = 0.45 and in gives
// 0.5 + 0.5 * 0.1 = 0.55; each further step in is smaller as the zoom nears 1. A delta of zero
// counts as in.
void GS_TycoonMode::OnMouseWheel(float delta)
{
    const float zoom = std::clamp(m_Camera.getZoom(), 0.0f, 1.0f);
    const float factor = delta < 0.0f ? tycoonmode::kWheelOut : tycoonmode::kWheelIn;
    m_Camera.setZoom(factor <= 1.0f ? zoom * factor : zoom + (1.0f - zoom) * (factor - 1.0f));
    m_Camera.stopIntro();
}

void GS_TycoonMode::SetUpMapServices()
{
    DataManager* data = DataManager::GetInstance();
    // The paths must be built before they are counted; a map without any gets no fleet.
    data->BuildRacePaths();
    if (data->GetRacePathCount() > 0) {
        TrackNPCFleet::GetInstance()->Create();
    }
}

// The old selection is always cleared first, so null simply deselects. Choosing the same object
// again without highlight leaves it selected but unlit.
void GS_TycoonMode::SelectObject(TycoonObject* object, bool highlight)
{
    DeselectObject(true);
    if (object == nullptr) {
        return;
    }
    m_SelectedObject = object;
    if (highlight) {
        object->SetHighlighted(true);
    }
}

// With forget false the highlight goes but the object stays selected. The object is called through
// a plain pointer, so it must be deselected before it is destroyed. With nothing selected the
// camera's pan is left running.
void GS_TycoonMode::DeselectObject(bool forget)
{
    if (m_SelectedObject == nullptr) {
        return;
    }
    m_SelectedObject->SetHighlighted(false);
    m_Camera.stopPan();
    if (forget) {
        m_SelectedObject = nullptr;
    }
}

// Code 0 lifts the filter and kFilterNothing blocks all input. This setter pairs with
// IsInputAllowed and leaves the stored position alone; SetInputFilterAt pairs with
// IsInputAllowedAt and leaves the index alone. Mixing them compares against a value from an
// earlier filter.
void GS_TycoonMode::SetInputFilter(int32_t code, int32_t argument)
{
    m_InputFilterTarget = code;
    m_InputFilterIndex = argument;
}

void GS_TycoonMode::SetInputFilterAt(int32_t code, const vector3df& gridPosition)
{
    m_InputFilterTarget = code;
    m_InputFilterPosition = gridPosition;
}

bool GS_TycoonMode::IsInputAllowed(int32_t code, int32_t argument) const
{
    if (m_InputFilterTarget == 0) {
        return true;
    }
    // With a filter set for a code and argument 2, that code passes with 2 and fails with 3.
    return m_InputFilterTarget != kFilterNothing && code == m_InputFilterTarget && argument == m_InputFilterIndex;
}

bool GS_TycoonMode::IsInputAllowedAt(int32_t code, const vector3df& gridPosition) const
{
    if (m_InputFilterTarget == 0) {
        return true;
    }
    // The position only has to lie closer than kFilterDistance, in grid units; a point exactly
    // that far away is refused.
    return m_InputFilterTarget != kFilterNothing && code == m_InputFilterTarget &&
           gridPosition.getDistanceFrom(m_InputFilterPosition) < kFilterDistance;
}

bool GS_TycoonMode::IsObjectInputAllowed(int32_t code, const TycoonObject* object) const
{
    // A missing object has no position to compare, so it passes only while no filter is set.
    if (object == nullptr) {
        return m_InputFilterTarget == 0;
    }
    return IsInputAllowedAt(code, object->GetPosition());
}

// Walks all objects and keeps the slot of this type closest to where the camera looks, passing
// over slots in expansions that are not complete. Null means there is none.
TycoonObject* GS_TycoonMode::FindNearestFreeSlot(int32_t elementType)
{
    const vector3df look = m_Camera.getLookPoint();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    TycoonObject* nearest = nullptr;
    float nearestDistance = std::numeric_limits<float>::max();
    for (int32_t i = 0; i < objects->getNumObjects(); ++i) {
        TycoonObject* object = objects->getObjectFromIndex(i);
        if (object == nullptr || !object->IsElementType(elementType) || !object->IsSlot() ||
            IsExpansionIncomplete(object->GetGroupId())) {
            continue;
        }
        // Squared distances sort the same way as true ones and need no root. The strict comparison
        // keeps the earlier object when two are equally near.
        const float distance = object->GetWorldPosition().getDistanceFromSQ(look);
        if (distance < nearestDistance) {
            nearest = object;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void GS_TycoonMode::ApplyPopupResult(int32_t result)
{
    // Any other result, such as a popup closed without a choice, changes nothing.
    if (result == 1) {
        CancelPurchase();
    } else if (result == 2) {
        ConfirmPurchase();
    }
}

std::vector<int32_t> GS_TycoonMode::SplitCoins(int32_t coins, int32_t piles)
{
    // Besides giving a sensible answer, this guards the division and the call to front() on an
    // empty list.
    if (piles <= 0) {
        return {};
    }
    std::vector<int32_t> amounts(static_cast<size_t>(piles), coins / piles);
    // The first pile takes the remainder, so the amounts add up to the total: 10 coins in 3 piles
    // give 4, 3 and 3.
    amounts.front() += coins % piles;
    return amounts;
}

int32_t GS_TycoonMode::PileCount(float ratio)
{
    // The cast cuts the fraction off, so the count steps up at each half: 0.4 gives 1, 0.5 gives 2
    // and 1.0 gives 3.
    return static_cast<int32_t>(ratio * 2.0f) + 1;
}
