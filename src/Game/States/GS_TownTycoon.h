#pragma once

#include <cstdint>

#include "Game/States/GS_TycoonMode.h"

// The builder on the town map: its camera works in town mode and the map
// has no race services.
class GS_TownTycoon : public GS_TycoonMode {
public:
    static constexpr int32_t kTypeId = GS_TOWNTYCOON;
    // The builder's id, which the town answers as well.
    static constexpr int32_t kTycoonTypeId = GS_TycoonMode::kTypeId;

    GS_TownTycoon();

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    bool isInTownTycoon() const override { return true; }
    void OnObjectTapped(TycoonObject* /*object*/) override {}
    // The town has no race paths and no fleet.
    void SetUpMapServices() override {}
};
