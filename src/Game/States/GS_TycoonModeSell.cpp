#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"

// Selling, and the bookkeeping of an object replaced by another at its
// place: its marker, effect and selection go, the new object takes its
// place in the track network and the expansions, and a changed circuit
// rebuilds the race paths and the fleet.

namespace gstycoonmodesell {

// Element types of the templates.
constexpr int32_t kTypeTrackPiece = 0;
constexpr int32_t kTypeDirtTrackPiece = 1;
constexpr int32_t kTypeBuilding = 2;
constexpr int32_t kTypeBuilding3x3 = 6;
constexpr int32_t kTypeBuilding4x4 = 7;
constexpr int32_t kTypeRoadStraight = 8;
constexpr int32_t kTypeRoadCurve = 9;
constexpr int32_t kTypeRoadUTurn = 10;
// Touching: overlapping, edge or corner neighbours that are not track
// pieces.
constexpr int32_t kNeighbourMask = 1 + 2 + 4 + 16;

bool IsBuildingType(int32_t type)
{
    return type == kTypeBuilding || type == kTypeBuilding3x3 || type == kTypeBuilding4x4;
}

// The pieces a race drives on: selling one changes the track's times.
bool IsRaceType(int32_t type)
{
    return type == kTypeTrackPiece || type == kTypeDirtTrackPiece || type == kTypeRoadStraight ||
           type == kTypeRoadCurve || type == kTypeRoadUTurn;
}

void Play(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

// Every entry that is `from` becomes `to`; a null `to` drops them instead,
// so that no list keeps an object that is gone.
void Substitute(std::vector<TycoonObject*>& list, TycoonObject* from, TycoonObject* to)
{
    if (to == nullptr) {
        list.erase(std::remove(list.begin(), list.end(), from), list.end());
        return;
    }
    std::replace(list.begin(), list.end(), from, to);
}

// The vehicle that was sent to visit the object lets it go: it drops its
// errand, and forgets the building's name.
void ReleaseVisitor(TycoonObject& object)
{
    TrafficVehicle* vehicle = object.GetVisitor();
    if (vehicle == nullptr) {
        return;
    }
    object.SetVisitor(nullptr);
    if (vehicle->GetDestinationName() == object.GetTemplateName()) {
        vehicle->ReleaseBuilding();
        vehicle->SetDestinationName(std::string());
    }
}

}  // namespace gstycoonmodesell

void GS_TycoonMode::SellSelectedObject()
{
    using namespace gstycoonmodesell;
    TycoonObject* object = m_SelectedObject;
    if (object == nullptr) {
        return;
    }
    DataManager* data = DataManager::GetInstance();
    const std::string name = object->GetTemplateName();
    const int32_t level = object->GetLevel();
    const int32_t type = data->GetElementType(name);
    const bool building = IsBuildingType(type);
    const char* slot = data->GetSlotTemplateForType(name);
    if (slot == nullptr) {
        // The edit popup offers no sale of such an object; nothing is paid
        // for what cannot leave an empty slot behind (a building without one
        // would stay on the map after its destruction and sell again).
        ZKLegacy::Api::debug_out("GS_TycoonMode::SellSelectedObject: %s (type %d) has no empty slot, not sold",
                                 name.c_str(), static_cast<int>(type));
        return;
    }
    ReleaseVisitor(*object);

    // A building stays until its destroy effect swaps it for its slot; any
    // other object leaves its slot at once and the slot plays the sale.
    TycoonObject* result = object;
    int32_t effect = kEffectDestroy;
    if (!building) {
        result = ReplaceObjectByTemplate(object, slot);
        effect = kEffectSell;
        if (result == nullptr) {
            // The object stayed where it was: nothing was sold.
            ZKLegacy::Api::debug_out("GS_TycoonMode::SellSelectedObject: %s could not leave %s, not sold", name.c_str(),
                                     slot);
            return;
        }
    }
    UserData* profile = DataManager::GetUserData();
    if (profile != nullptr) {
        profile->AddCoins(data->GetUpgradeSellValue(name, level));
    }
    SelectObject(result, false);
    PlayReplaceEffect(result, effect);

    if (IsRaceType(type)) {
        // The track changed: its recorded replay and best time no longer
        // belong to it.
        if (ReplayRecorder* recorder = ReplayRecorder::GetInstance()) {
            recorder->Start();
        }
        if (profile != nullptr) {
            profile->SetBestRaceTime(0);
        }
    }
    Play("ev_sfx_sell_item");
    SaveExpansions();
    RefreshMarkers();
}

void GS_TycoonMode::ForgetObject(TycoonObject* object)
{
    if (object == nullptr) {
        return;
    }
    ReleaseMarker(object);
    // A destroy effect replaces its object itself and goes on with the slot.
    if (IsReplaceTarget(object) && !m_ReplaceDestroy) {
        FinishReplaceEffect(true);
    }
    if (object == m_SelectedObject) {
        DeselectObject(true);
    }
}

void GS_TycoonMode::SubstituteObject(TycoonObject* newObject, TycoonObject* oldObject, bool rebuild)
{
    using gstycoonmodesell::Substitute;
    if (oldObject != nullptr && oldObject != newObject) {
        // The old object may be deleted already: only its address is used.
        m_TrackNetwork.ReplacePiece(newObject, oldObject);
        for (ExpansionRecord& expansion : m_Expansions) {
            Substitute(expansion.Decorations, oldObject, newObject);
        }
    }
    if (!rebuild) {
        return;
    }
    RemoveTrackGuide();
    BuildCircuitPath();
    DataManager::GetInstance()->BuildRacePaths();
    TrackNPCFleet::GetInstance()->ResetOnPaths();
}

TycoonObject* GS_TycoonMode::ReplaceObjectByTemplate(TycoonObject* oldObject, const std::string& templateName)
{
    if (oldObject == nullptr) {
        return nullptr;
    }
    ForgetObject(oldObject);
    // Asked before the replacement: the old piece is deleted with it.
    const bool onCircuit = oldObject->AsTrackItem() != nullptr && IsOnCircuit(oldObject);
    TycoonObject* newObject = TycoonObjectManager::GetInstance()->replaceObject(oldObject, templateName);
    SubstituteObject(newObject, oldObject, onCircuit);
    return newObject;
}

void GS_TycoonMode::UpdateNeighbourFlag(TycoonObject* object)
{
    if (object == nullptr) {
        return;
    }
    std::vector<TycoonObject*> neighbours;
    TycoonObjectManager::GetInstance()->findNeighbours(neighbours, object, gstycoonmodesell::kNeighbourMask);
    object->SetHasNeighbours(!neighbours.empty(), false);
}
