#pragma once

#include <cstdint>
#include <vector>

#include "Game/States/GS_TycoonMode.h"

namespace swfcore {
struct NativeEventCall;
}

// The builder on the town map. Besides the builder's work it answers the
// fifteen bubble buttons over the buildings and the traffic (coins, the
// edit popup, the traffic's errands), keeps one traffic vehicle on the
// roads for every vehicle the player owns, stands the paving vehicle by
// the roads, scales the props and starts the special action of a tapped
// vehicle that has nothing to do. Its camera works in town mode and the map
// has no race services.
class GS_TownTycoon : public GS_TycoonMode {
public:
    static constexpr int32_t kTypeId = GS_TOWNTYCOON;
    // The builder's id, which the town answers as well.
    static constexpr int32_t kTycoonTypeId = GS_TycoonMode::kTypeId;
    // "mc_bubbles.btn_BuildingBubble_00" to "_14".
    static constexpr int32_t kBubbleButtons = 15;
    // The bubble list's kind of a traffic vehicle's entry; any other is a
    // building's.
    static constexpr int32_t kVehicleBubble = 1;
    // The name of the standing paving vehicle's node under the map's root,
    // by which a later Resume finds it there.
    static constexpr const char* kPavingVehicleNode = "town_paving_vehicle";

    GS_TownTycoon();

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    int Create() override;
    void Release() override;
    void Pause() override;
    void Resume() override;
    bool isInTownTycoon() const override { return true; }
    bool isInTrackTycoon() const override { return false; }
    // A "char_" object the gate let through: a traffic vehicle with nothing
    // to do starts its special action; the garage bubble then shows over
    // whatever was tapped.
    void OnObjectTapped(TycoonObject* object) override;
    void OnCharacterTapped(TycoonObject* vehicle) { OnObjectTapped(vehicle); }
    // The town has no race paths and no fleet.
    void SetUpMapServices() override {}
    // A finger that moved past the drag distance drags the map: a bubble
    // it lifts over (the bubbles follow the map) is not tapped.
    void OnTouchBegan(int32_t touchId, int x, int y) override;
    void OnTouchMoved(int32_t touchId, int x, int y) override;

    // The "tap" listener of the bubble buttons; it acts on the current
    // state when that is a town being kept.
    static void OnBubbleTapped(swfcore::NativeEventCall& call);
    // The bubble button `button` (whose member "index" names the bubble
    // list's entry) was tapped.
    void OnBubbleButtonTapped(swfcore::CharacterHandle button);
    // The traffic vehicle `index` (the object manager's order) shows its
    // dialog.
    void InteractWithCar(int32_t index);
    // The building of marker `recordIndex`: it sends the vehicle that asks
    // for it, opens its edit popup when it has no coins, or drops its coins
    // in piles.
    void OnBuildingBubble(int32_t recordIndex);
    // A traffic vehicle for every owned vehicle the town lacks, and the
    // paving vehicle once.
    void SpawnTownVehicles();
    void ScaleTownProps();

private:
    void BindBubbleButtons(bool listen);
    // Where the last finger went down, and whether it has dragged since.
    tessel::core::vector2di m_PressStart;
    bool m_PressDragged = false;
    void PlacePavingVehicle();
};
