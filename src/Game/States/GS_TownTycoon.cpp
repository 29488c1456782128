/*
 * Fills the town when it comes to the top and answers taps on its bubbles and objects. Resume
 * binds the bubble buttons, adds a traffic vehicle for each owned car that has none yet, places
 * the paving vehicle and sizes the props; it runs again after every Pause, so its steps have to
 * bear repeating. A bubble tap goes through the static listener to the town on top, then by way of
 * the shared bubble list to a car or a building. Release clears the shared vehicle pointers before
 * it unloads the map.
 */
#include "Game/States/GS_TownTycoon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameRandom.h"
#include "Core/GameUtils.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Edit.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/core/String.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"

// The town's own part of the builder: its bubble buttons, its traffic, the
// paving vehicle standing by the roads and its props.

namespace gstowntycoon {

using tessel::core::vector3df;

constexpr const char* kMovie = "tycoon.swf";
constexpr const char* kBubbles = "mc_bubbles";
constexpr const char* kBubbleClose = "mc_bubbles.bubble_close";
constexpr const char* kBubbleCloseLabel = "show";
constexpr const char* kTapEvent = "tap";
constexpr const char* kCoinTemplate = "coin";
// The tap gate's kind of a tap on an object.
constexpr int32_t kGateTapObject = 2;
// The coin effect's marker.
constexpr int32_t kCoinEffect = 5;
constexpr int32_t kStepCollectLesson = 39;
constexpr int32_t kStepAfterCollectLesson = 40;
// The tutorial runs from its first step up to the step where it is done.
constexpr int32_t kFirstTutorialStep = 1;
constexpr int32_t kTutorialDoneStep = 61;

// The traffic's models and clips.
constexpr const char* kVehicleModelPrefix = "char_";
constexpr const char* kVehicleModelSuffix = "_low.bdae";
constexpr const char* kIdleClip = "idle";
constexpr const char* kSpecialActionClip = "special_action";

// The paving vehicle stands on grid cell (55, 0, 17), looking down -x.
constexpr const char* kPavingVehicleFile = "Tarla.bdae";
constexpr const char* kPavingEffectFile = "fx_tarla.bdae";
const vector3df kPavingVehicleCell(55.0f, 0.0f, 17.0f);
const vector3df kPavingVehicleForward(-1.0f, 0.0f, 0.0f);
constexpr float kPavingVehicleScale = 900.0f;
// Drawn after the vehicle it sits on, so its fumes stay in front.
constexpr int kPavingEffectLayer = -10;
constexpr int kPavingEffectClip = 1;

// The props the town leaves at their own size: its dirt track pieces.
constexpr const char* kUnscaledProps[] = {"TMP_STRAIGHT_DIRT", "TMP_CURVE_DIRT"};
constexpr float kTileUnits = 300.0f;

constexpr int32_t kFullCircle = 360;

// A uniform draw from 0 to bound - 1.
int32_t RandomBelow(int32_t bound)
{
    // Keeps a zero bound away from the % below, where it would be a division by zero.
    if (bound <= 0) {
        return 0;
    }
    // The remainder keeps the sign of a negative draw: with a bound of 360, -7 stays -7 and is
    // returned as 353.
    const int32_t value = GameRandom::Next() % bound;
    return value < 0 ? value + bound : value;
}

// Each path is written once into a static buffer, so the returned pointer stays good for later
// calls. The index is not checked and must lie from 0 to kBubbleButtons - 1. Index 7 gives
// "mc_bubbles.btn_BuildingBubble_07", 32 characters and the terminator in a buffer of 40; a longer
// pattern needs a larger one.
const char* BubbleButtonPath(int32_t index)
{
    static char paths[GS_TownTycoon::kBubbleButtons][40];
    char* path = paths[index];
    if (path[0] == '\0') {
        std::snprintf(path, sizeof(paths[0]), "mc_bubbles.btn_BuildingBubble_%02d", static_cast<int>(index));
    }
    return path;
}

// Compares whole names, so a template whose name merely begins with one of these is still scaled.
bool IsUnscaledProp(const std::string& name)
{
    for (const char* prop : kUnscaledProps) {
        if (name == prop) {
            return true;
        }
    }
    return false;
}

double Member(swfcore::CharacterHandle& clip, const char* name)
{
    swfcore::ASValue value;
    clip.getMember(value, swfcore::String(name));
    return value.toNumber();
}

}  // namespace gstowntycoon

GS_TownTycoon::GS_TownTycoon()
{
    m_Camera.setTownMode(true);
}

bool GS_TownTycoon::IsType(int stateType)
{
    return stateType == kTypeId || GS_TycoonMode::IsType(stateType);
}

int GS_TownTycoon::Create()
{
    const int result = GS_TycoonMode::Create();
    // Set again after the builder's Create, so that town mode holds whatever that call does to the
    // camera.
    m_Camera.setTownMode(true);
    return result;
}

void GS_TownTycoon::Release()
{
    GS_TycoonMode::Release();
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    if (tessel::scene::ISceneNode* root = maps->GetMapRootNode()) {
        // The pointer holds its own reference to the node while remove() runs. The node is looked
        // up by name because the town keeps no member for it, and it may be absent when its model
        // did not load.
        if (const boost::intrusive_ptr<tessel::scene::ISceneNode> paving =
                root->getSceneNodeFromName(kPavingVehicleNode)) {
            paving->remove();
        }
    }
    // The town's traffic goes with the map: nothing may point at it after.
    DataManager* data = DataManager::GetInstance();
    data->interactingVehicle = nullptr;
    data->specialActionVehicle = nullptr;
    // OnObjectTapped stores any tapped object here, so the cast picks out the vehicles and leaves
    // a building alone. It reads the object and therefore has to run before the map is unloaded.
    if (data->m_GarageBubbleObject != nullptr && dynamic_cast<TrafficVehicle*>(data->m_GarageBubbleObject) != nullptr) {
        data->m_GarageBubbleObject = nullptr;
    }
    if (!maps->GetCurrentMapName().empty()) {
        maps->UnloadCurrentMap();
    }
}

void GS_TownTycoon::Resume()
{
    using namespace gstowntycoon;
    GS_TycoonMode::Resume();
    FlashManager* flash = FlashManager::GetInstance();
    // The race button stays as the builder's HUD has it: the town's race
    // lessons and the rival race start from it.
    flash->SetVisible(kMovie, "mc_mission", false);
    flash->SetVisible(kMovie, kBubbles, true);
    // The tutorial's lessons choose the counters they show; the fuel counter
    // stays as the builder's HUD has it.
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    PlayerHUD* hud = PlayerHUD::GetInstance();
    // Steps 1 to 60 leave the counters to the lessons; step 0, or 61 and above, shows both.
    if (hud != nullptr && (step < kFirstTutorialStep || step >= kTutorialDoneStep)) {
        hud->SetCoinsVisible(true);
        hud->SetCashVisible(true);
    }
    BindBubbleButtons(true);
    SpawnTownVehicles();
    ScaleTownProps();
}

void GS_TownTycoon::Pause()
{
    GS_TycoonMode::Pause();
    BindBubbleButtons(false);
    FlashManager::GetInstance()->SetVisible(gstowntycoon::kMovie, gstowntycoon::kBubbles, false);
}

// Serves both ways: Resume passes true to attach the listeners, Pause passes false to take them
// off. A movie that is not loaded ends it, and a button missing from the movie is skipped without
// stopping the rest.
void GS_TownTycoon::BindBubbleButtons(bool listen)
{
    using namespace gstowntycoon;
    CFlashFX* movie = FlashManager::GetInstance()->GetMovie(kMovie);
    if (movie == nullptr) {
        return;
    }
    for (int32_t i = 0; i < kBubbleButtons; ++i) {
        swfcore::CharacterHandle button = movie->Find(BubbleButtonPath(i));
        if (!button.isValid()) {
            continue;
        }
        // The number is put on the clip itself, so a tapped button carries its own place in the
        // row.
        button.setMember(swfcore::String("index"), swfcore::ASValue(static_cast<double>(i)));
        // Taken off first, so that a second Resume leaves one listener.
        button.removeEventListener(kTapEvent, &OnBubbleTapped, false);
        if (listen) {
            button.addEventListener(kTapEvent, &OnBubbleTapped, reinterpret_cast<uintptr_t>(this), false, 0);
        }
    }
}

// Notes where the press starts and clears the drag mark of the one before. OnTouchMoved sets that
// mark and OnBubbleButtonTapped reads it, so a new press must pass here first.
void GS_TownTycoon::OnTouchBegan(int32_t touchId, int x, int y)
{
    m_PressStart = tessel::core::vector2di(x, y);
    m_PressDragged = false;
    GS_TycoonMode::OnTouchBegan(touchId, x, y);
}

void GS_TownTycoon::OnTouchMoved(int32_t touchId, int x, int y)
{
    // The distance the touch tracker starts a drag at.
    const int32_t threshold = std::max(1, GameOptions::GetInt("TouchDragThr"));
    const tessel::core::vector2di moved = tessel::core::vector2di(x, y) - m_PressStart;
    // Adds the two axes rather than taking the straight distance: with a threshold of 20, a move
    // of 12 across and 9 down counts as 21 and is a drag. The mark stays set if the finger comes
    // back. The threshold is at least 1, so an option of zero cannot turn a motionless touch into
    // a drag.
    if (std::abs(moved.X) + std::abs(moved.Y) >= threshold) {
        m_PressDragged = true;
    }
    GS_TycoonMode::OnTouchMoved(touchId, x, y);
}

// Works on the state now on top instead of the pointer given at registration. A tap that arrives
// while another screen covers the town, or while the top state is being released, is dropped.
void GS_TownTycoon::OnBubbleTapped(swfcore::NativeEventCall& call)
{
    auto* current = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    if (current == nullptr || current->IsStateBeingReleased() || call.currentTarget == nullptr) {
        return;
    }
    if (auto* town = dynamic_cast<GS_TownTycoon*>(current)) {
        town->OnBubbleButtonTapped(*call.currentTarget);
    }
}

void GS_TownTycoon::OnBubbleButtonTapped(swfcore::CharacterHandle button)
{
    using namespace gstowntycoon;
    // A press that turned into a drag may still end on a button, and it must not count as a tap.
    if (m_PressDragged) {
        return;
    }
    DataManager* data = DataManager::GetInstance();
    // The entry is read before anything acts: acting may change the list.
    const std::optional<int32_t> index = ListProtocol::GetButtonIndex(button, data->m_BubbleList.size());
    if (!index) {
        return;
    }
    const DataManager::BubbleRecord entry = data->m_BubbleList[static_cast<size_t>(*index)];
    // The kind decides what MarkerIndex refers to: a town car for a vehicle bubble, otherwise an
    // entry of m_Markers. The two ranges must not be mixed.
    if (entry.Kind == kVehicleBubble) {
        InteractWithCar(entry.MarkerIndex);
        return;
    }
    OnBuildingBubble(entry.MarkerIndex);
    FlashManager* flash = FlashManager::GetInstance();
    swfcore::CharacterHandle close = flash->GetCharacterHandle(kMovie, kBubbleClose);
    // Checked only now, after OnBuildingBubble has acted. The closing clip is moved to the tapped
    // button's place and then played, and this happens even when that call returned early.
    if (close.isValid() && button.isValid()) {
        close.setPosition(static_cast<float>(Member(button, "x")), static_cast<float>(Member(button, "y")));
        flash->GotoLabelByHandle(close, kBubbleCloseLabel, true);
    }
}

void GS_TownTycoon::InteractWithCar(int32_t index)
{
    ZKLegacy::Api::debug_out("Interact with car %d\n", static_cast<int>(index));
    TycoonObjectManager::GetInstance()->InteractWithTownCar(index);
}

// Tries three answers in order: confirm the waiting vehicle's destination, open the edit screen
// when there are no coins, or collect the coins. The first that fits ends the call, so a vehicle
// bound for this building takes precedence over its coins.
void GS_TownTycoon::OnBuildingBubble(int32_t recordIndex)
{
    using namespace gstowntycoon;
    if (recordIndex < 0 || static_cast<size_t>(recordIndex) >= m_Markers.size()) {
        return;
    }
    TycoonObject* building = m_Markers[static_cast<size_t>(recordIndex)].Object;
    if (building == nullptr) {
        return;
    }
    DataManager* data = DataManager::GetInstance();
    if (TrafficVehicle* vehicle = data->interactingVehicle) {
        // Matches by template name, not by object. A vehicle headed elsewhere does not block the
        // building, which then goes on to the edit screen or its coins.
        if (building->GetTemplateName() == vehicle->GetDestinationName()) {
            vehicle->OnGotoConfirmed();
            return;
        }
    }
    if (!building->HasCoinsToCollect()) {
        StateUtils::PushOverCurrent(new GS_Edit(building, &m_Camera));
        return;
    }
    // Guards the collecting alone; confirming a destination and opening the edit screen have
    // already returned by now.
    if (!IsInputAllowedAt(kGateTapObject, building->GetPosition())) {
        return;
    }
    // Read before CollectCoins, which may change the fraction. The count divides the circle below,
    // so it must be at least 1, and SplitCoins has to return no fewer amounts than that.
    const int32_t piles = PileCount(building->GetCoinFraction());
    const std::vector<int32_t> amounts = SplitCoins(building->CollectCoins(), piles);
    const int32_t spread = kFullCircle / piles;
    const int32_t start = RandomBelow(kFullCircle);
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    for (int32_t k = 0; k < piles; ++k) {
        // Scatters each pile inside its own slice of the circle. With 4 piles the slice is 90
        // degrees and the jitter runs from -44 to 45; for k = 2, a start of 300 and a jitter of
        // 35, 515 wraps to 155. The result can fall below zero: k = 0 with a start of 0 may give
        // -44.
        const int32_t jitter = spread / 2 - RandomBelow(spread);
        const int32_t angle = (spread * k + start + jitter) % kFullCircle;
        objects->SpawnCoinPickUp(building->GetPosition(), kCoinTemplate, static_cast<float>(angle),
                                 amounts[static_cast<size_t>(k)], m_SceneManager);
    }
    SetMarker(building, kCoinEffect);
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // Moves on from the collecting lesson alone, so coins collected at any other step leave the
    // tutorial where it is.
    if (tutorial->GetStep() == kStepCollectLesson) {
        tutorial->SetStep(kStepAfterCollectLesson);
    }
}

// Remembers the tapped object for the garage bubble, whatever its kind. A traffic vehicle without
// an activity also plays its special action; one that has an activity is left to it. A null object
// changes nothing, so the earlier bubble object stays.
void GS_TownTycoon::OnObjectTapped(TycoonObject* object)
{
    using namespace gstowntycoon;
    if (object == nullptr) {
        return;
    }
    DataManager* data = DataManager::GetInstance();
    auto* vehicle = dynamic_cast<TrafficVehicle*>(object);
    if (vehicle != nullptr && vehicle->GetActivity().empty()) {
        data->specialActionVehicle = vehicle;
        // Kept in whole milliseconds, so 12.5 becomes 12500. This stamp is from the wall clock and
        // the bubble's is from the builder's, so the two must not be compared with each other.
        data->specialActionStartTime = static_cast<int64_t>(GetWallTime() * 1000.0);
        vehicle->PlayAnimation(kSpecialActionClip, false);
    }
    // The garage bubble counts its five seconds on the builder's clock.
    data->m_GarageBubbleObject = object;
    data->m_GarageBubbleTime = static_cast<int64_t>(GetTime() * 1000.0);
}

// Runs at every Resume, and the HasTownCar check lets it add just the cars that are not there yet,
// such as one gained while another screen was up. Without a profile no traffic is made, but the
// paving vehicle is still placed.
void GS_TownTycoon::SpawnTownVehicles()
{
    using namespace gstowntycoon;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
    if (const UserData* profile = DataManager::GetUserData()) {
        for (const auto& [name, record] : profile->GetOwnedVehicles()) {
            // Also the key HasTownCar looks for, so both calls need the same string: a vehicle
            // named "truck" becomes "char_truck_low.bdae".
            const std::string model = kVehicleModelPrefix + name + kVehicleModelSuffix;
            if (objects->HasTownCar(model)) {
                continue;
            }
            TrafficVehicle* vehicle = objects->CreateTownCar(model);
            if (vehicle == nullptr) {
                continue;
            }
            ZKLegacy::Api::debug_out("GS_TownTycoon: traffic vehicle %s", model.c_str());
            // Made from the model's file, the vehicle carries its name as its
            // template name.
            vehicle->ApplyScale(true);
            vehicle->PlayAnimation(kIdleClip, true);
            tessel::scene::ISceneNode* node = vehicle->GetSceneNode();
            // Attaches the node to the map's root unless it already hangs there. With no root the
            // vehicle is still made, and its node stays where it is.
            if (root != nullptr && node != nullptr && node->getParent() != root) {
                root->addChild(node);
            }
        }
    }
    PlacePavingVehicle();
}

void GS_TownTycoon::PlacePavingVehicle()
{
    using namespace gstowntycoon;
    tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
    // The node's name is the mark that the vehicle is already standing, which spares a second load
    // at each Resume. Release finds it by the same name, so the two must agree.
    if (root == nullptr || root->getSceneNodeFromName(kPavingVehicleNode) != nullptr) {
        return;
    }
    GameUtils::SceneNodePtr vehicle = GameUtils::LoadNamedScene(kPavingVehicleFile, m_SceneManager);
    if (!vehicle) {
        return;
    }
    vehicle->setName(kPavingVehicleNode);
    vehicle->setScale(vector3df(kPavingVehicleScale, kPavingVehicleScale, kPavingVehicleScale));
    vehicle->setPosition(TycoonObject::GridToWorld(kPavingVehicleCell));
    tessel::core::quaternion turn;
    // Turns the model's +z axis to -x, a quarter turn about the vertical axis.
    turn.rotationFromTo(vector3df(0.0f, 0.0f, 1.0f), kPavingVehicleForward);
    vehicle->setRotation(turn);
    root->addChild(vehicle.get());
    // The fumes are optional: if their file does not load, the vehicle stands without them.
    if (GameUtils::SceneNodePtr effect = GameUtils::LoadNamedScene(kPavingEffectFile, m_SceneManager)) {
        // Relative to the vehicle, since the effect becomes its child: zero puts it at the
        // vehicle's own origin, and it moves and scales with it.
        effect->setPosition(vector3df(0.0f, 0.0f, 0.0f));
        GameUtils::SetRenderingLayerRecursive(effect.get(), kPavingEffectLayer);
        GameUtils::SetAnimationClip(effect, kPavingEffectClip, true);
        vehicle->addChild(effect.get());
    }
}

void GS_TownTycoon::ScaleTownProps()
{
    using namespace gstowntycoon;
    const float factor = GameOptions::GetFloat("TY_town_prop_scale");
    if (factor <= 0.0f) {
        // Without the option the props keep the size they were made at.
        return;
    }
    // Set as a whole size, not multiplied onto the present one, so repeated Resumes do not make
    // the props grow or shrink. A factor of 0.5 gives 150 on each axis.
    const float scale = kTileUnits * factor;
    const DataManager* data = DataManager::GetInstance();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    for (int32_t i = 0, count = objects->getNumDecorations(); i < count; ++i) {
        TycoonObject* object = objects->getDecorationFromIndex(i);
        if (object == nullptr || object->GetSceneNode() == nullptr) {
            continue;
        }
        const std::string& name = object->GetTemplateName();
        // Decorations that the game data does not list as props keep their size, as do the dirt
        // track pieces.
        if (!data->IsProp(name) || IsUnscaledProp(name)) {
            continue;
        }
        object->GetSceneNode()->setScale(vector3df(scale, scale, scale));
    }
}
