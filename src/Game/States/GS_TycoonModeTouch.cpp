/*
 * Turns input into camera moves and builder actions. Mouse events are passed on as the touches of
 * one finger, and each update drains the tracker's queued gestures: drags and pinches drive the
 * camera at once, while a tap is only stored. The next update hands the stored tap to the handler,
 * which works down a fixed order of cases (paving vehicle, expansion ground, pick-ups, route
 * switches, coins, plain selection) and stops at the first that applies. That order is the
 * contract: a case placed earlier hides the tap from those below it. Tutorial steps are read along
 * the way and can block a tap or be advanced by it.
 */
#include <cstdint>
#include <string>

#include "Core/GameRandom.h"
#include "Core/GameUtils.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_ProgressPopup.h"
#include "Game/States/GS_TrackEditor.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/line3d.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

// What the player's fingers do to the builder: the camera follows drags and
// pinches, and a tap acts on whatever lies under the finger.

namespace tycoonmodetouch {

using tessel::core::vector2df;
using tessel::core::vector2di;

constexpr const char* kMovie = "tycoon.swf";
// Either control key with E opens the track editor.
constexpr int kKeyLeftCtrl = 93;
constexpr int kKeyRightCtrl = 94;
constexpr int kKeyE = 14;
// The coin effect's marker.
constexpr int32_t kCoinMarker = 5;

// Pairs a template name with the text key of its message; the name is compared whole, so a variant
// of a building needs a row of its own.
struct HelpKey {
    const char* objectName;
    const char* textKey;
};
// The special buildings that tell the player why they are still locked.
constexpr HelpKey kLockedHelp[] = {
    {"BDG_US_B_BODYART", "MESSAGE.UNLOCK_BodyArt.text"}, {"BDG_US_B_PISTONCAFE", "MESSAGE.UNLOCK_PistonCafe.text"},
    {"BDG_US_B_COURT", "MESSAGE.UNLOCK_Court.text"},     {"BDG_US_B_CURIOS", "MESSAGE.UNLOCK_Curios.text"},
    {"BDG_US_B_GARAGE", "MESSAGE.UNLOCK_Garage.text"},
};

// A tutorial step and the map position, in the object's own X and Z, that is open to taps during
// it.
struct TutorialAnchor {
    int32_t step;
    float x;
    float z;
};
// At these tutorial steps only the object on the anchor the dialog points
// at answers a tap.
constexpr TutorialAnchor kTutorialAnchors[] = {
    {19, 23.0f, 18.5f},
    {22, 25.5f, 32.5f},
    {36, 17.5f, 25.0f},
    {39, 17.5f, 25.0f},
};

vector2df ToFloat(const vector2di& point)
{
    return vector2df(static_cast<float>(point.X), static_cast<float>(point.Y));
}

void Play(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

int32_t TutorialStep()
{
    return TutorialManager::GetInstance()->GetStep();
}

// Steps 1 to 60 count as running; 0, negative steps and 61 upwards do not.
bool IsTutorialRunning()
{
    const int32_t step = TutorialStep();
    return step > 0 && step < 61;
}

// Above the player's level: the level-0 upgrade asks for more. An object
// without an upgrade record is never locked.
bool IsLockedByLevel(const TycoonObject& object)
{
    // The comparison is strict: an object that requires level 5 is locked at level 4 and open at
    // level 5.
    return DataManager::GetInstance()->GetRequiredLevel(object.GetTemplateName(), 0) >
           UserData::GetInstance()->GetCurrentCarLevel();
}

// The last row that names the object wins; null for none.
const char* LockedHelpKey(const std::string& name)
{
    const char* key = nullptr;
    for (const HelpKey& row : kLockedHelp) {
        if (name == row.objectName) {
            key = row.textKey;
        }
    }
    return key;
}

// True when the current step has no anchor or the object stands on it.
bool IsOnTutorialAnchor(const TycoonObject& object)
{
    const int32_t step = TutorialStep();
    for (const TutorialAnchor& anchor : kTutorialAnchors) {
        if (anchor.step == step) {
            // Exact float equality works because the anchors are whole or half units, which a
            // float holds without rounding. An anchor such as 18.3 could miss an object whose
            // position was computed.
            return object.GetPosition().X == anchor.x && object.GetPosition().Z == anchor.z;
        }
    }
    return true;
}

}  // namespace tycoonmodetouch

// Handles button 0 and the pointer's movement as a single finger with the id kMouseTouch; events
// that are not mouse events go to the base state.
bool GS_TycoonMode::OnEvent(const zkf::CoreEvent& event)
{
    const bool mouse = event.mType == zkf::IET_MOUSE_BTN_DOWN || event.mType == zkf::IET_MOUSE_BTN_UP ||
                       event.mType == zkf::IET_MOUSE_MOVED;
    if (!mouse) {
        return GS_StateBase::OnEvent(event);
    }
    const auto& cursor = static_cast<const zkf::MouseEvent&>(event);
    if (event.mType == zkf::IET_MOUSE_MOVED) {
        // Movement counts only while the button is held, so hovering never reaches the touch code.
        if (m_MouseFingerDown) {
            OnTouchMoved(kMouseTouch, cursor.mX, cursor.mY);
        }
    } else if (cursor.mButton == 0) {
        // The flag keeps began and ended in pairs: a second press without a release is dropped,
        // and so is a release whose press was not seen here.
        if (event.mType == zkf::IET_MOUSE_BTN_DOWN && !m_MouseFingerDown) {
            m_MouseFingerDown = true;
            OnTouchBegan(kMouseTouch, cursor.mX, cursor.mY);
        } else if (event.mType == zkf::IET_MOUSE_BTN_UP && m_MouseFingerDown) {
            m_MouseFingerDown = false;
            OnTouchEnded(kMouseTouch, cursor.mX, cursor.mY);
        }
    }
    // The movies over the map hear the mouse too.
    return false;
}

void GS_TycoonMode::touch_update(float /*dt*/)
{
    using namespace tycoonmodetouch;
    if ((GameUtils::IsKeyDown(kKeyLeftCtrl) || GameUtils::IsKeyDown(kKeyRightCtrl)) &&
        GameUtils::WasKeyReleased(kKeyE)) {
        auto* editor = new GS_TrackEditor(1);
        if (!(isInTownTycoon() || isInTrackTycoon())) {
            ZKLegacy::Api::AssertFail(__FILE__, __LINE__, __func__, "\"isInTownTycoon() || isInTrackTycoon()\"");
        }
        editor->SetOpenedFromTown(isInTownTycoon());
        // The town's props are drawn at the town's scale, the track map's at
        // their own.
        editor->SetScaleProps(isInTownTycoon());
        Game::GetInstance()->PushState(editor);
        // Leaves before the held tap and the queue are looked at; both wait for the next update
        // that gets past the shortcut.
        return;
    }
    // Runs the tap stored by an earlier update, before new gestures are read. The flag is cleared
    // first, so one tap is handled once.
    if (m_TapHeld) {
        m_TapHeld = false;
        HandleTap(m_HeldTapPoint, 0.0f);
    }
    TouchTracker& touches = GetTouchTracker();
    // Empties the queue in order. Only one tap can be held, so of two taps in the same batch the
    // later point replaces the earlier.
    while (touches.HasGesture()) {
        const TouchGesture gesture = touches.PopGesture();
        switch (gesture.type) {
        case TouchGesture::kAllUp:
            m_Camera.setTouching(false);
            break;
        case TouchGesture::kTap:
            m_TapHeld = true;
            m_HeldTapPoint = gesture.position0;
            break;
        case TouchGesture::kDragBegan: {
            FlashManager* flash = FlashManager::GetInstance();
            flash->SetVisible(kMovie, "mc_GotoBuilding", false);
            flash->SetVisible(kMovie, "mc_bubbles.ButtonPointer", false);
            // While this is set, HandleTap gives taps on objects to the vehicle's errand. Starting
            // a drag therefore also ends that mode and makes ordinary taps work again.
            DataManager::GetInstance()->m_HintVehicle = nullptr;
            m_Camera.beginDrag(ToFloat(gesture.position0));
            break;
        }
        case TouchGesture::kDragMoved:
            m_Camera.updateDrag(ToFloat(gesture.position0));
            break;
        case TouchGesture::kTwoFingerBegan:
            m_Camera.beginPinch(ToFloat(gesture.position0), ToFloat(gesture.position1));
            break;
        case TouchGesture::kTwoFingerMoved:
            // A pinch zooms and never pans.
            m_Camera.updatePinch(ToFloat(gesture.position0), ToFloat(gesture.position1), true);
            break;
        default:
            break;
        }
    }
}

// Every tap first clears the hint bubbles, even one that hits nothing. After that each case
// returns when it applies, also when the input filter refuses its action, so a refused tap does
// not fall through to a later case.
void GS_TycoonMode::HandleTap(const tessel::core::vector2di& screenPoint, float /*dt*/)
{
    using namespace tycoonmodetouch;
    DataManager* data = DataManager::GetInstance();
    FlashManager* flash = FlashManager::GetInstance();
    data->m_GarageBubbleObject = nullptr;
    flash->SetVisible(kMovie, "mc_GotoBuilding", false);
    flash->SetVisible(kMovie, "mc_bubbles.GotoGarage", false);
    flash->SetVisible(kMovie, "mc_bubbles.ButtonPointer", false);

    // The vehicle is tested before the map's objects, so it wins over whatever piece lies behind
    // it on the screen.
    const bool hit = HitPavingVehicle(screenPoint);
    const int32_t inProgress = hit ? FindExpansionInProgress() : -1;
    if (hit && inProgress >= 0) {
        // An index beyond the list reads as state 0, which matches neither branch below, and the
        // tap is then swallowed.
        const int32_t state = inProgress < static_cast<int32_t>(m_Expansions.size())
                                  ? m_Expansions[static_cast<size_t>(inProgress)].State
                                  : 0;
        if (state == 3) {
            if (IsInputAllowed(kActionRushExpansion, inProgress)) {
                OpenPurchasePopup(2, inProgress);
            }
        } else if (state == 5 && IsInputAllowed(kActionRevealExpansion, inProgress)) {
            if (TutorialStep() == 53) {
                flash->SetVisible("dialog_bubble.swf", "mc_tutorial", false);
                StateUtils::PushOverCurrent(new GS_ProgressPopup());
                TutorialManager::GetInstance()->SetStep(54);
            }
            Play("ev_sfx_expansion_complete");
            RevealExpansion(inProgress);
        }
        return;
    }

    TycoonObject* object = nullptr;
    int32_t area = 0;
    if (hit) {
        // The vehicle was hit but no expansion is in progress: the tap stands for the nearest
        // available expansion. The object stays null, so if that area needs no unlocking the tap
        // ends as a deselection.
        area = FindNearestAvailableExpansion();
    } else {
        TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
        object = objects->pickObjectOnScreen(screenPoint);
        if (object == nullptr) {
            object = objects->pickGroundObjectOnScreen(screenPoint);
        }
        // An object's group id serves as its expansion number; only a tap that meets no object
        // looks the area up from the screen point.
        area = object != nullptr ? object->GetGroupId() : FindExpansionAt(screenPoint);
    }

    // Area 0 and negative results never lead to an unlock. Objects inside an incomplete area stop
    // here too, so they cannot be selected, collected from or switched.
    if (area > 0 && IsExpansionIncomplete(area)) {
        if (IsExpansionAvailable(area) && IsInputAllowed(kActionUnlockExpansion, area)) {
            // One expansion is built at a time: while another is in progress the player gets the
            // busy notice instead of the purchase popup.
            if (FindExpansionInProgress() < 0) {
                OpenPurchasePopup(1, area);
            } else {
                ShowExpansionBusy();
            }
        }
        return;
    }
    if (object == nullptr) {
        DeselectObject(true);
        return;
    }
    if (IsReplaceTarget(object) && m_ReplaceDestroy) {
        // A sold building waits for its destroy effect to swap it for its
        // slot: it is not the player's any more.
        return;
    }
    const std::string& name = object->GetTemplateName();
    if (name == "coin") {
        // The cast gives null if the object is not a pick-up, and CollectPickUp accepts null.
        CollectPickUp(dynamic_cast<TownPickUp*>(object));
        return;
    }
    if (TrafficVehicle* vehicle = data->m_HintVehicle) {
        if (name == vehicle->GetDestinationName()) {
            vehicle->GoToWantedBuilding();
        }
        return;
    }
    if (IsLockedByLevel(*object)) {
        const char* key = LockedHelpKey(name);
        // The tap on a locked object is swallowed either way; the message is held back while the
        // tutorial runs, and for objects without a row in the table.
        if (key != nullptr && !IsTutorialRunning()) {
            StateUtils::PushOverCurrent(new GS_Help(key, 1, 1));
        }
        return;
    }
    // Only a split piece on the closed circuit with another finished branch to turn to passes.
    // Other track pieces go on to the next case.
    if (object->AsTrackItem() != nullptr && CanSwitchRoute(object)) {
        if (IsObjectInputAllowed(kActionSwitchRoute, object)) {
            if (TutorialStep() == 55) {
                TutorialManager::GetInstance()->NextSubStep();
            }
            if (ReplayRecorder* recorder = ReplayRecorder::GetInstance()) {
                recorder->Start();
            }
            Play("ev_sfx_track_switch");
            // The switch may be replaced by another split piece here, and the old one deleted with
            // it, so neither the object nor its name may be used after this call.
            SwitchRoute(object);
            // Saved after the switch, so that the new route is what gets stored.
            SaveExpansions();
            FlashTrackGuide();
        }
        return;
    }
    if (object->AsTrackItem() != nullptr && !data->IsTownElement(name) &&
        !object->HasAnyFlag(TycoonObject::kFlagStart)) {
        if (!IsInputFilterActive()) {
            FlashTrackGuide();
        }
        return;
    }

    // The anchor is checked only now: pick-ups, route switches and expansion taps above are not
    // bound to it.
    if (!IsOnTutorialAnchor(*object)) {
        return;
    }
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (name.rfind("char_", 0) == 0) {
        if (IsObjectInputAllowed(kActionTapObject, object)) {
            OnObjectTapped(object);
        }
        return;
    }
    if (object->HasCoinsToCollect()) {
        if (IsObjectInputAllowed(kActionTapObject, object)) {
            m_LastCollectRatio = object->GetProductionRatio();
            const int32_t count = PileCount(m_LastCollectRatio);
            // The piles together pay what was collected: the first also
            // carries the remainder.
            const std::vector<int32_t> values = SplitCoins(object->CollectCoins(), count);
            // The circle is split into equal sectors, one per pile. The count must lie between 1
            // and 360: zero would divide by zero here, and more than 360 would make the step zero
            // for the remainder below.
            const int32_t step = 360 / count;
            const int32_t base = GameRandom::Next() % 360;
            TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
            for (int32_t i = 0; i < count; ++i) {
                // Each pile is scattered inside its own sector. With 4 piles the step is 90, so
                // for random values from 0 up the offset runs from -44 to 45 and neighbours never
                // share an angle. For i = 1, base 300 and a remainder of 10: 90 + 300 + 35 = 425,
                // which wraps to 65.
                const int32_t angle = (step * i + base + (step / 2 - GameRandom::Next() % step)) % 360;
                objects->newTownPickUp(object->GetPosition(), "coin", static_cast<float>(angle),
                                       values[static_cast<size_t>(i)], m_SceneManager);
            }
            SetMarker(object, kCoinMarker);
            if (TutorialStep() == 39) {
                TutorialManager::GetInstance()->SetStep(40);
            }
        }
        // An object with coins waiting is not selected by this tap; opening its popup takes
        // another one once the coins are gone.
        return;
    }
    // The previous selection goes even if the tapped object then fails the tests below.
    DeselectObject(true);
    // Empty slots included: their tap opens the shop.
    if (IsObjectInputAllowed(kActionTapObject, object) && !name.empty() && data->IsTownElement(name) &&
        !data->GetShopListForElement(name, true).empty()) {
        SelectObject(object, true);
        Play("ev_sfx_ui_select");
        m_Camera.panTo(object->GetWorldPosition());
        OpenObjectPopup();
    }
}

// Casts a ray from the camera through the tapped point against the vehicle's world box. The box is
// tested and not the meshes, so a tap in a gap of the model counts as a hit.
bool GS_TycoonMode::HitPavingVehicle(const tessel::core::vector2di& screenPoint)
{
    if (!m_PavingVehicleModel || !m_PavingVehicleModel->isVisible()) {
        return false;
    }
    tessel::core::line3df ray;
    if (!SceneUtils::GetRayFromScreen(ray, screenPoint, m_Camera.getNode())) {
        return false;
    }
    // The model's root carries no box of its own: the meshes under it give
    // the vehicle's extent, where it stands now (it may have moved since the
    // last drawn frame).
    m_PavingVehicleModel->updateAbsolutePositionRecursive(true, true);
    tessel::core::aabbox3df box;
    if (!SceneUtils::GetModelWorldBox(box, m_PavingVehicleModel.get())) {
        // Falls back to the root node's own box when the meshes yield none.
        box = m_PavingVehicleModel->getTransformedBoundingBox();
    }
    return box.intersectsWithLine(ray);
}

// Ignores null, a pick-up that is already finished and one the input filter blocks, so repeated
// taps on a finished coin do nothing.
void GS_TycoonMode::CollectPickUp(TownPickUp* pickUp)
{
    if (pickUp == nullptr || pickUp->IsFinished() || !IsObjectInputAllowed(kActionTapObject, pickUp)) {
        return;
    }
    // The coin pays once and flies off; the object manager lets it go when
    // it has left the screen.
    pickUp->Collect();
}
