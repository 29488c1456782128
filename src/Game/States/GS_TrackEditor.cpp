/*
 * Runs the map editor as one game state: each frame turns pointer, keys and touch gestures into
 * edits of the object manager's pieces, then draws the result. Update refreshes the picked object
 * first, lets the keys act, then turns the camera and empties the gesture queue, so keys and
 * gestures work on the same hover and selection. Creating, replacing, rotating and deleting pieces
 * go through the history, which also records a finished drag as one step, while flags and track
 * numbers are set directly on the object. Create and Release bracket the hiding of the game's UI;
 * Resume and Pause bracket the editing session, with its event registration, history, palette and
 * selection.
 */
#include "Game/States/GS_TrackEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "Core/Easing.h"
#include "Core/GameUtils.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/core/rect.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"
#include "zkf/event/EventManager.h"

namespace trackeditor {

using tessel::core::vector2df;
using tessel::core::vector2di;
using tessel::core::vector3df;

// The framework's key numbers: digits from 0, letters from 10, function
// keys from 40, keypad digits from 56.
constexpr int kKeyDigit0 = 0;
constexpr int kKeyKeypad0 = 56;
constexpr int kDigitCount = 10;
// Takes capitals only, counted from 'A': 'C' gives 10 + 2 = 12.
constexpr int Letter(char c)
{
    return 10 + (c - 'A');
}
constexpr int kKeyUp = 36;
constexpr int kKeyRight = 37;
constexpr int kKeyDown = 38;
constexpr int kKeyLeft = 39;
constexpr int kKeyF5 = 44;
constexpr int kKeyF6 = 45;
constexpr int kKeyF7 = 46;
constexpr int kKeyF8 = 47;
constexpr int kKeyBackspace = 54;
constexpr int kKeySpace = 73;
constexpr int kKeyPeriod = 76;
constexpr int kKeyLeftBracket = 83;
constexpr int kKeyRightBracket = 84;
constexpr int kKeyComma = 86;
constexpr int kKeyDelete = 88;
constexpr int kKeyPageUp = 91;
constexpr int kKeyPageDown = 92;
constexpr int kKeyLeftCtrl = 93;
constexpr int kKeyRightCtrl = 94;
constexpr int kKeyLeftShift = 99;
constexpr int kKeyRightShift = 100;

// Numbers run from 0 to the last one inclusive, so this count is the modulus that wraps the page
// keys.
constexpr int32_t kTrackNumbers = GS_TrackEditor::kLastTrackNumber + 1;
// The pulse of an object in error: this easing curve over the sawtooth's
// size, a tenth of the object's scale at its top.
constexpr int kPulseCurve = 19;
constexpr float kPulseAmount = 0.1f;
// World units an arrow key pans the camera.
constexpr float kPanStep = 3000.0f;
// The share of the way to its target the yaw turns per millisecond.
constexpr float kYawRate = 0.005f;
// A wheel step zooms a tenth of the way in or out.
constexpr float kWheelShare = 0.1f;

struct SavedClip {
    const char* movie;
    const char* clip;
};
// What the editor hides while it is on the screen, and shows again after.
constexpr SavedClip kHiddenClips[] = {
    {"dialog_bubble.swf", "mc_tutorial"},
    {"tycoon.swf", "main_container.btn_main"},
    {"tycoon.swf", "race_container.btn_race"},
    {"tycoon.swf", "world_container.btn_world"},
};

// Commands fire on the key's release, so holding a key down does not repeat them.
bool Released(int key)
{
    return GameUtils::WasKeyReleased(key);
}

vector2df ToFloat(const vector2di& point)
{
    return vector2df(static_cast<float>(point.X), static_cast<float>(point.Y));
}

}  // namespace trackeditor

GS_TrackEditor::GS_TrackEditor(int32_t fromTycoon) : m_mode(fromTycoon) {}

// Takes the state off the event manager's list even when neither Pause nor Release ran before, so
// the list keeps no pointer to a destroyed receiver.
GS_TrackEditor::~GS_TrackEditor()
{
    RegisterEvents(false);
}

// Removing comes first in both directions, so a second call with true still leaves a single
// registration and no event arrives twice.
void GS_TrackEditor::RegisterEvents(bool on)
{
    zkf::EventManager* events = zkf::EventManager::GetInstance();
    if (events == nullptr) {
        return;
    }
    events->RemoveEventReceiver(this);
    if (on) {
        events->AddEventReceiver(this, kEventPriority);
    }
}

int GS_TrackEditor::Create()
{
    using namespace trackeditor;
    GS_StateBase::Create();
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    m_driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    if (m_driver != nullptr) {
        const tessel::core::recti area = m_driver->getCurrentRenderTargetArea();
        // A render target area without width falls back to the driver's screen size.
        m_screenSize = area.getWidth() > 0 ? vector2di(area.getWidth(), area.getHeight()) : m_driver->getScreenSize();
    }
    if (PlayerHUD* hud = PlayerHUD::GetInstance()) {
        hud->HideAll();
    }
    FlashManager* flash = FlashManager::GetInstance();
    for (size_t i = 0; i < std::size(kHiddenClips); ++i) {
        // The visibility is read before the clip is hidden; the other way round, Release would
        // restore every clip as hidden. Slot i belongs to kHiddenClips[i] here and in Release, so
        // the saved array needs a slot for each entry of the table.
        m_savedUiVisibility[i] = flash->IsVisible(kHiddenClips[i].movie, kHiddenClips[i].clip);
        flash->SetVisible(kHiddenClips[i].movie, kHiddenClips[i].clip, false);
    }
    return 1;
}

void GS_TrackEditor::Release()
{
    using namespace trackeditor;
    RegisterEvents(false);
    if (PlayerHUD* hud = PlayerHUD::GetInstance()) {
        hud->ShowAll(true);
    }
    FlashManager* flash = FlashManager::GetInstance();
    for (size_t i = 0; i < std::size(kHiddenClips); ++i) {
        // Puts back what Create found rather than showing everything: a clip that was already
        // hidden before the editor stays hidden.
        flash->SetVisible(kHiddenClips[i].movie, kHiddenClips[i].clip, m_savedUiVisibility[i]);
    }
    m_popup.Close();
    GS_StateBase::Release();
}

// The place the camera starts from and returns to: the first flagged object, or on a map without
// one a fixed ground point with the same X and Z at height 0.
tessel::core::vector3df GS_TrackEditor::DefaultTarget()
{
    const TycoonObject* anchor = TycoonObjectManager::GetInstance()->getFirstFlaggedObject();
    return anchor != nullptr ? anchor->GetWorldPosition()
                             : tessel::core::vector3df(kDefaultTarget, 0.0f, kDefaultTarget);
}

// The grid position at the camera's target. New pieces are created here, and a shift drag keeps
// the selected piece here.
tessel::core::vector3df GS_TrackEditor::SnappedTarget() const
{
    return TycoonObject::WorldToGrid(m_camera.getTarget());
}

// Starts each session from the same state, whether the editor was just created or another state
// over it has ended. Events are registered last, once the camera, palette, history and error list
// are ready for them.
void GS_TrackEditor::Resume()
{
    GS_StateBase::Resume();
    if (m_driver != nullptr) {
        m_driver->setClearColor(tessel::video::SColor(255, kClearRed, kClearGreen, kClearBlue));
    }
    // The town's camera tuning over the town, the track maps' elsewhere.
    m_camera.setTownMode(!TycoonMapManager::GetInstance()->IsTrackMapLoaded());
    m_camera.loadSettings();
    m_camera.storeFocusPoint(tessel::core::vector2df(0.5f, 0.5f));
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_camera.getNode());
    }
    m_camera.setZoom(0.0f);
    m_camera.moveTo(DefaultTarget());
    m_camera.apply();

    ResetStartTime();
    // Step 1 is a yaw of one quarter turn, about 1.571 radians.
    m_rotationStep = 1;
    // The view starts square to the step rather than swinging into place.
    m_camera.setYaw(static_cast<float>(m_rotationStep * std::numbers::pi / 2.0));
    ClearSelection();
    m_picked = nullptr;
    m_draggingObject = false;
    m_currentTrackNumber = 0;
    m_viewAllTracks = false;
    m_isolateTrack = false;
    m_showGrid = true;
    m_lastSaveTime = 0;
    m_lastDigitTime = 0.0;
    m_spacePressTime = 0.0;
    m_spaceHeld = false;
    // With no digit typed yet, the first one starts a new number whatever the clock says; the zero
    // in m_lastDigitTime alone would pass for a recent digit while m_seconds is still small.
    m_digitTyped = false;

    m_popup.Attach(this);
    m_history.Init(this);
    Validate();
    ApplyPropScale();
    RegisterEvents(true);
}

// Leaves the map as other states expect it and lets go of every object pointer the session held.
// The nodes get their placed scale back first, since a piece in error may be caught in the middle
// of its pulse, and the prop scale goes on top of that.
void GS_TrackEditor::Pause()
{
    GS_StateBase::Pause();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    const float placed = TycoonObject::kCellUnits;
    for (int32_t i = 0, count = objects->getNumObjects(); i < count; ++i) {
        if (tessel::scene::ISceneNode* node = objects->getObjectFromIndex(i)->GetSceneNode()) {
            node->setScale(tessel::core::vector3df(placed, placed, placed));
        }
    }
    ApplyPropScale();
    // A state over the editor may change the map: the history ends here.
    m_history.Clear();
    m_popup.Close();
    ClearSelection();
    m_picked = nullptr;
    RegisterEvents(false);
}

// Each step covers a tenth of the distance left to the end it moves towards, so the zoom stays
// within 0 and 1 without a second clamp. From 0.5 a negative delta gives 0.45 and any other gives
// 0.55; from 0.9 the latter gives only 0.91.
void GS_TrackEditor::OnMouseWheel(float delta)
{
    float zoom = std::clamp(m_camera.getZoom(), 0.0f, 1.0f);
    if (delta < 0.0f) {
        zoom *= 1.0f - trackeditor::kWheelShare;
    } else {
        zoom += trackeditor::kWheelShare * (1.0f - zoom);
    }
    m_camera.setZoom(zoom);
}

void GS_TrackEditor::Update(int64_t dt)
{
    using namespace trackeditor;
    GS_StateBase::Update(dt);
    // The base update may have paused the state or asked for its exit, and then neither input nor
    // camera is handled this frame.
    if (IsPaused() || IsExitRequested()) {
        return;
    }
    if (m_sceneManager != nullptr) {
        m_sceneManager->update(static_cast<float>(dt), false);
    }
    m_camera.update(static_cast<float>(dt));
    TycoonObjectManager::GetInstance()->updateObjects(0);
    // Must come before the keys and gestures: both act on the object found under the pointer here.
    UpdatePointer();
    // False means the editor has just asked to leave, so the camera and the waiting gestures are
    // left alone.
    if (!UpdateKeys(dt)) {
        return;
    }
    TurnCamera(dt);
    TouchTracker& touches = GetTouchTracker();
    while (touches.HasGesture()) {
        HandleGesture(touches.PopGesture());
    }
}

// Closes a share of the remaining angle each frame, so the turn starts fast and eases out. A 16 ms
// frame covers 0.08 of the rest; from 200 ms on the clamped share is 1 and the yaw lands on the
// target instead of passing it. The step is not wrapped to four: going from 3 to 4 aims a quarter
// turn further on, not three quarters back.
void GS_TrackEditor::TurnCamera(int64_t dt)
{
    const float target = static_cast<float>(m_rotationStep * std::numbers::pi / 2.0);
    const float yaw = m_camera.getYaw();
    m_camera.setYaw(yaw + std::clamp(static_cast<float>(dt) * trackeditor::kYawRate, 0.0f, 1.0f) * (target - yaw));
}

// Objects take precedence over ground pieces, which are tried only when nothing else is hit.
void GS_TrackEditor::UpdatePointer()
{
    m_pointer = GameUtils::GetInputPosition();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    m_picked = objects->pickObjectOnScreen(m_pointer);
    if (m_picked == nullptr) {
        m_picked = objects->pickGroundObjectOnScreen(m_pointer);
    }
    // While the palette is open the hover stays frozen, so moving the pointer across the palette
    // does not change which object was pointed at when it opened.
    if (!m_popup.IsOpen()) {
        m_hoveredObject = m_picked;
    }
}

tessel::core::vector3df GS_TrackEditor::GroundUnder(const tessel::core::vector2di& screen)
{
    return m_camera.screenToGround(trackeditor::ToFloat(screen));
}

void GS_TrackEditor::HandleGesture(const TouchGesture& gesture)
{
    using namespace trackeditor;
    // Read when the gesture is handled, so pressing or letting go of shift in the middle of a drag
    // changes what the drag does from the next move on.
    const bool shift = GameUtils::IsKeyDown(kKeyLeftShift) || GameUtils::IsKeyDown(kKeyRightShift);
    switch (gesture.type) {
    case TouchGesture::kAllUp:
        m_camera.setTouching(false);
        break;
    case TouchGesture::kTap:
        // A tap on empty ground finds both null and so clears the selection.
        m_selectedObject = m_hoveredObject != nullptr ? m_hoveredObject : m_picked;
        break;
    case TouchGesture::kDoubleTap:
        if (m_hoveredObject != nullptr) {
            m_camera.panTo(m_hoveredObject->GetWorldPosition());
            m_selectedObject = m_hoveredObject;
        }
        break;
    case TouchGesture::kDragBegan:
        // The camera's drag is started even when an object is going to be dragged, because shift
        // can hand the movement to the camera later in the same drag.
        m_camera.beginDrag(ToFloat(gesture.position0));
        if (m_selectedObject != nullptr) {
            // Only a drag that starts on the selected object moves it; one that starts elsewhere
            // pans the camera and keeps the selection. The offset keeps the grabbed point under
            // the finger: an object at X 5000 grabbed at ground X 4700 has an offset of 300, and
            // with the finger at 6700 it is sent to 7000 before snapping.
            if (m_selectedObject == m_hoveredObject) {
                m_draggingObject = true;
                m_dragOffset = m_selectedObject->GetWorldPosition() - GroundUnder(gesture.position0);
            } else {
                m_draggingObject = false;
                m_dragOffset = vector3df();
            }
            // Kept for every drag with a selection, since a shift drag moves the object too, even
            // when it was not the one grabbed.
            m_dragOrigin = m_selectedObject->GetPosition();
        }
        break;
    case TouchGesture::kDragMoved:
        if (m_selectedObject != nullptr && shift) {
            // The camera moves first, so the object goes to the target of this move and not of the
            // one before.
            m_camera.updateDrag(ToFloat(gesture.position0));
            MoveObject(m_selectedObject, SnappedTarget());
        } else if (!m_draggingObject) {
            m_camera.updateDrag(ToFloat(gesture.position0));
        } else if (m_selectedObject != nullptr) {
            // Followed, not recorded: the drag's end makes one step of it.
            MoveObject(m_selectedObject, TycoonObject::WorldToGrid(GroundUnder(gesture.position0) + m_dragOffset));
        }
        break;
    case TouchGesture::kDragEnded:
        // A camera pan, or an object brought back to its starting cell, ends within one unit of
        // the origin and adds no step to undo.
        if (m_selectedObject != nullptr && m_selectedObject->GetPosition().getDistanceFrom(m_dragOrigin) > 1.0f) {
            m_history.PushDrag(m_selectedObject, m_dragOrigin);
        }
        m_draggingObject = false;
        break;
    case TouchGesture::kTwoFingerBegan:
        m_camera.beginPinch(ToFloat(gesture.position0), ToFloat(gesture.position1));
        break;
    case TouchGesture::kTwoFingerMoved:
        m_camera.updatePinch(ToFloat(gesture.position0), ToFloat(gesture.position1), false);
        break;
    default:
        break;
    }
}

// Scales are settled before the scene is drawn, and the palette is drawn last so that it lies over
// the map.
void GS_TrackEditor::Render()
{
    ApplyObjectScales(GetTimeInState());
    if (m_sceneManager != nullptr) {
        if (!m_isolateTrack) {
            m_sceneManager->drawAll();
        } else {
            std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> nodes = GetIsolatedNodes();
            m_sceneManager->drawAll(nodes);
        }
    }
    if (m_popup.IsOpen()) {
        m_popup.Draw();
    }
}

// Gathers nodes of the manager's objects only, so other scene nodes are left out of the isolated
// view. With all tracks viewed the number is ignored; otherwise it must equal the current one.
// Objects without a node are skipped.
std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> GS_TrackEditor::GetIsolatedNodes() const
{
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> nodes;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    for (int32_t i = 0, count = objects->getNumObjects(); i < count; ++i) {
        const TycoonObject* object = objects->getObjectFromIndex(i);
        if (object->GetSceneNode() != nullptr &&
            (m_viewAllTracks || object->GetTrackNumber() == m_currentTrackNumber)) {
            nodes.emplace_back(object->GetSceneNode());
        }
    }
    return nodes;
}

// Rebuilds every scale from the placed one each frame: reset, prop scale, then the pulse. The
// pulse multiplies the scale it finds on the node, so without the reset it would compound: a
// factor of 1.1 kept for ten frames would make the piece about 2.6 times as large.
void GS_TrackEditor::ApplyObjectScales(double seconds)
{
    using namespace trackeditor;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    if (objects->m_GridNode) {
        objects->m_GridNode->setVisible(m_showGrid);
    }
    const float placed = TycoonObject::kCellUnits;
    for (int32_t i = 0, count = objects->getNumObjects(); i < count; ++i) {
        if (tessel::scene::ISceneNode* node = objects->getObjectFromIndex(i)->GetSceneNode()) {
            node->setScale(tessel::core::vector3df(placed, placed, placed));
        }
    }
    ApplyPropScale();
    const float wave = GameUtils::Waveform(static_cast<float>(seconds), GameUtils::kWaveSawtooth);
    const float factor = 1.0f + kPulseAmount * Easing::Evaluate(std::fabs(wave), kPulseCurve);
    // An object may be listed twice (a rule and its track's chain): it
    // pulses once.
    std::vector<const TycoonObject*> pulsed;
    for (const ted::ErrorEntry& error : GetErrors()) {
        tessel::scene::ISceneNode* node = error.object->GetSceneNode();
        if (node == nullptr || std::find(pulsed.begin(), pulsed.end(), error.object) != pulsed.end()) {
            continue;
        }
        pulsed.push_back(error.object);
        // X stands for all three axes, which relies on the nodes being scaled evenly.
        const float scale = node->getScale().X * factor;
        node->setScale(tessel::core::vector3df(scale, scale, scale));
    }
}

// Builds a number from digits typed in quick succession: 1 and then 2 within kDigitSeconds give
// 12, while after a longer gap the 2 starts afresh. Each digit restarts the wait. The clamp runs
// every time, so the next digit is appended to a number already in range.
void GS_TrackEditor::TypeDigit(int32_t digit)
{
    if (m_digitTyped && m_seconds - m_lastDigitTime < kDigitSeconds) {
        m_currentTrackNumber = m_currentTrackNumber * 10 + digit;
    } else {
        m_currentTrackNumber = digit;
    }
    m_digitTyped = true;
    m_lastDigitTime = m_seconds;
    m_currentTrackNumber = std::clamp(m_currentTrackNumber, 0, kLastTrackNumber);
}

// Steps through unmarked, forward, reversed and back to unmarked. Reversed is tested first, so an
// object carrying both flags becomes unmarked.
void GS_TrackEditor::CycleDirectionMark(TycoonObject* object)
{
    const uint32_t forward = TycoonObject::kFlagForward;
    const uint32_t reversed = TycoonObject::kFlagReversed;
    uint32_t next = forward;
    if (object->HasAnyFlag(reversed)) {
        next = 0;
    } else if (object->HasAnyFlag(forward)) {
        next = reversed;
    }
    // Both flags are cleared before the new one is set, so the two marks never remain together; a
    // next of 0 leaves the object unmarked.
    object->ClearFlags(forward | reversed);
    object->AddFlags(next);
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    // Every track piece is relinked, not just this one, and the check for errors follows because
    // it has to see the new links.
    for (int32_t i = 0; i < objects->getNumTracks(); ++i) {
        objects->RelinkTrackPieces(objects->getTrack(i));
    }
    Validate();
}

// Deletes all pieces of the expansion chain that the object's track number belongs to. Anything
// that is not a track piece, or has number 0 or less, is left alone.
void GS_TrackEditor::DeleteChain(TycoonObject* object)
{
    TrackItem* piece = object != nullptr ? object->AsTrackItem() : nullptr;
    if (piece == nullptr || piece->GetTrackNumber() <= 0) {
        return;
    }
    std::vector<TrackItem*> chain;
    if (!TycoonObjectManager::GetInstance()->CollectExpansionChain(chain, piece->GetTrackNumber())) {
        return;
    }
    // The chain was collected in full beforehand, so deleting does not disturb a walk over the
    // manager's own list. Each piece gets its own delete in the history.
    for (TrackItem* link : chain) {
        m_history.PushDelete(link);
    }
    ClearSelection();
    Validate();
}

// The search does not stop at the first match, so with several pieces of one number the last in
// the manager's order gets the final pan. Without a match the camera stays where it is.
void GS_TrackEditor::PanToTrackNumber(int32_t number)
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    for (int32_t i = 0; i < objects->getNumTracks(); ++i) {
        const TrackItem* piece = objects->getTrack(i);
        if (piece->GetTrackNumber() == number) {
            m_camera.panTo(piece->GetWorldPosition());
        }
    }
}

void GS_TrackEditor::UpdateCameraKeys(bool plain)
{
    using namespace trackeditor;
    if (plain && Released(kKeyPageUp)) {
        m_currentTrackNumber = (m_currentTrackNumber + 1) % kTrackNumbers;
        PanToTrackNumber(m_currentTrackNumber);
    }
    if (plain && Released(kKeyPageDown)) {
        // Adding one less than the count instead of subtracting 1 keeps the remainder from going
        // negative: from 0 this gives the last track number.
        m_currentTrackNumber = (m_currentTrackNumber + kTrackNumbers - 1) % kTrackNumbers;
        PanToTrackNumber(m_currentTrackNumber);
    }
    if (!plain) {
        return;
    }
    vector3df step(kPanStep, 0.0f, 0.0f);
    if (m_camera.isTopDown()) {
        static const vector3df kSteps[] = {
            {0.0f, 0.0f, -kPanStep}, {kPanStep, 0.0f, 0.0f}, {0.0f, 0.0f, kPanStep}, {-kPanStep, 0.0f, 0.0f}};
        // The rotation step can be negative and so can its remainder in C++; adding 4 and taking
        // the remainder again brings it into 0 to 3. Step -1 becomes 3, and step 5 becomes 1.
        step = kSteps[((m_rotationStep % 4) + 4) % 4];
    }
    // The same step turned a quarter on the ground, for the up and down keys: (3000, 0, 0) gives
    // (0, 0, 3000).
    const vector3df side(-step.Z, 0.0f, step.X);
    const vector3df& target = m_camera.getTarget();
    if (Released(kKeyRight)) {
        m_camera.panTo(target - step);
    }
    if (Released(kKeyLeft)) {
        m_camera.panTo(target + step);
    }
    if (Released(kKeyUp)) {
        m_camera.panTo(target + side);
    }
    if (Released(kKeyDown)) {
        m_camera.panTo(target - side);
    }
}

// The copy appears at the camera's target, not beside its source, with the source's rotation and
// track number. With no current object the last template used is placed again, unrotated and with
// the typed track number; if there is none yet, nothing happens.
void GS_TrackEditor::Duplicate(TycoonObject* current)
{
    if (current != nullptr) {
        m_history.PushCreate(current->GetTemplateName(), SnappedTarget(), current->GetRotationIndex(),
                             current->GetTrackNumber());
        return;
    }
    const std::string name = m_history.GetLastTemplateName();
    if (!name.empty()) {
        m_history.PushCreate(name, SnappedTarget(), 0, m_currentTrackNumber);
    }
}

// Replaces the current object with the highlighted template, or creates one at the camera's target
// when there is no current object. The palette closes either way, so letting go over nothing
// cancels.
void GS_TrackEditor::PlaceFromPalette(TycoonObject* current)
{
    // Only the items of an opened category are highlighted: each names a
    // template.
    UINode* item = m_popup.GetHighlighted();
    const UIText* text = item != nullptr ? item->AsText() : nullptr;
    if (text != nullptr && !text->text.empty()) {
        if (current != nullptr) {
            m_history.PushReplace(current, text->text);
        } else {
            m_history.PushCreate(text->text, SnappedTarget(), 0, m_currentTrackNumber);
        }
    }
    m_popup.Close();
}

// Gives the space bar two uses, told apart by time: held longer than kPaletteHoldSeconds it opens
// the palette, and the release picks from it; let go sooner, it clears the selection.
void GS_TrackEditor::UpdateSpace(TycoonObject* current)
{
    using namespace trackeditor;
    if (GameUtils::WasKeyPressed(kKeySpace)) {
        m_spacePressTime = m_seconds;
        m_spaceHeld = true;
    }
    // The hold counts only when its press was seen here, so a space bar already down from before
    // the session does not open the palette.
    if (GameUtils::IsKeyDown(kKeySpace) && m_spaceHeld) {
        if (m_popup.IsOpen()) {
            m_popup.Update(m_pointer);
        } else if (m_seconds - m_spacePressTime > kPaletteHoldSeconds) {
            m_popup.Open(m_pointer);
        }
    }
    if (Released(kKeySpace)) {
        m_spaceHeld = false;
        if (m_popup.IsOpen()) {
            PlaceFromPalette(current);
        } else {
            m_selectedObject = nullptr;
        }
    }
}

// Runs the frame's key commands in a fixed order and returns false once the editor has asked to
// leave. The current object is fetched again after commands that can remove or replace it; a
// pointer kept across them could point at a piece that is gone.
bool GS_TrackEditor::UpdateKeys(int64_t dt)
{
    using namespace trackeditor;
    // The clock for digit and space timing, in seconds: a 16 ms frame adds 0.016. It advances only
    // in frames that get this far, so time spent paused does not count.
    m_seconds += static_cast<double>(dt) / 1000.0;
    const bool ctrl = GameUtils::IsKeyDown(kKeyLeftCtrl) || GameUtils::IsKeyDown(kKeyRightCtrl);
    const bool shift = GameUtils::IsKeyDown(kKeyLeftShift) || GameUtils::IsKeyDown(kKeyRightShift);
    const bool plain = !ctrl && !shift;

    // Takes the digit from either the top row or the keypad; if both release one in the same
    // frame, the larger wins.
    const int digit = std::max(GameUtils::FirstReleasedKey(kKeyDigit0, kDigitCount),
                               GameUtils::FirstReleasedKey(kKeyKeypad0, kDigitCount));
    if (digit >= 0) {
        TypeDigit(digit);
    }

    TycoonObject* current = GetCurrentObject();
    if (plain && Released(kKeyLeftBracket) && current != nullptr) {
        // The left bracket writes the typed number to the object and the right bracket reads the
        // object's number back. The write bypasses the history.
        current->SetTrackNumber(m_currentTrackNumber);
    }
    if (plain && Released(kKeyRightBracket)) {
        if (current != nullptr) {
            m_currentTrackNumber = current->GetTrackNumber();
        }
        // The number taken from an object may lie outside the range that typing and paging keep
        // to.
        m_currentTrackNumber = std::clamp(m_currentTrackNumber, 0, kLastTrackNumber);
    }
    UpdateCameraKeys(plain);
    if (ctrl && Released(Letter('I'))) {
        ResetProgress();
    }
    if (ctrl && Released(Letter('O'))) {
        UnlockAllExpansions();
    }
    if (Released(Letter('S'))) {
        Save();
    }
    if (ctrl && Released(Letter('C'))) {
        ClearMap();
    }
    // The map commands may have replaced it.
    current = GetCurrentObject();
    if (current != nullptr) {
        if (Released(kKeyF5)) {
            current->ToggleFlags(TycoonObject::kFlagLoaded);
        }
        if (Released(kKeyF6)) {
            current->ToggleFlags(TycoonObject::kFlagStart);
        }
        if (Released(kKeyF7)) {
            current->ToggleFlags(TycoonObject::kFlagKeep);
        }
        if (Released(kKeyF8)) {
            CycleDirectionMark(current);
        }
    }
    if (ctrl && Released(Letter('Z'))) {
        m_history.Undo();
    } else if (ctrl && Released(Letter('Y'))) {
        m_history.Redo();
    }
    if (plain && Released(Letter('E'))) {
        Validate();
    }
    if (ctrl && Released(Letter('E'))) {
        Game* game = Game::GetInstance();
        if (game != nullptr) {
            // The game is told of the change before the stack acts on it.
            game->SetStateChanging(true);
        }
        ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
        // A nonzero mode means the editor was put on top of another state, so popping returns to
        // that one; otherwise a new town takes the editor's place.
        if (m_mode != 0) {
            stack->PopState();
        } else {
            stack->ChangeState(true, new GS_TownTycoon(), nullptr);
        }
        return false;
    }
    // Undo or redo may have removed the object or brought another in its place.
    current = GetCurrentObject();
    if (plain && Released(Letter('N')) && current != nullptr && current->HasDecorationNodes()) {
        current->NextDecoration();
    }
    if (plain && Released(Letter('A'))) {
        m_viewAllTracks = !m_viewAllTracks;
    }
    if (plain && Released(Letter('Z'))) {
        m_isolateTrack = !m_isolateTrack;
    }
    if (plain && Released(Letter('G'))) {
        m_showGrid = !m_showGrid;
    }
    if (plain && Released(Letter('H'))) {
        Validate();
    }
    if (plain && Released(Letter('M'))) {
        m_camera.toggleTopDown();
    }
    if (plain && Released(Letter('T'))) {
        SetScaleProps(!GetScaleProps());
        ApplyPropScale();
    }
    // Plain C centres on the current object, Ctrl+C on the first piece with the current track
    // number, and any other case on the default target. ClearMap has already run for the same
    // Ctrl+C, so the tracks counted here are those it left.
    if (Released(Letter('C'))) {
        if (plain && current != nullptr) {
            m_camera.panTo(current->GetWorldPosition());
        } else if (ctrl && TycoonObjectManager::GetInstance()->getNumTracks() > 0) {
            TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
            const TrackItem* first = nullptr;
            for (int32_t i = 0; i < objects->getNumTracks() && first == nullptr; ++i) {
                if (objects->getTrack(i)->GetTrackNumber() == m_currentTrackNumber) {
                    first = objects->getTrack(i);
                }
            }
            m_camera.panTo(first != nullptr ? first->GetWorldPosition() : DefaultTarget());
        } else {
            m_camera.panTo(DefaultTarget());
        }
    }
    if (plain && Released(Letter('R')) && current != nullptr) {
        m_history.PushRotate(current);
    }
    current = GetCurrentObject();
    if (current != nullptr && (Released(kKeyBackspace) || Released(kKeyDelete))) {
        // Plain delete removes one object and Ctrl its whole chain; with shift alone nothing
        // happens. The selection is cleared after the delete so that it does not keep pointing at
        // the removed piece.
        if (plain) {
            m_history.PushDelete(current);
            ClearSelection();
            Validate();
        } else if (ctrl) {
            DeleteChain(current);
        }
    }
    if (plain && Released(Letter('D'))) {
        Duplicate(GetCurrentObject());
    }
    if (plain && Released(kKeyPeriod)) {
        // Only the step changes here; TurnCamera brings the yaw round over the following frames.
        ++m_rotationStep;
    } else if (plain && Released(kKeyComma)) {
        --m_rotationStep;
    }
    if (plain) {
        UpdateSpace(GetCurrentObject());
    }
    return true;
}
