#pragma once

#include <cstdint>

#include "Game/States/GS_TycoonMode.h"

// The builder on a track map: the map's race paths and the track's vehicle
// fleet run under it.
class GS_TrackTycoon : public GS_TycoonMode {
public:
    static constexpr int32_t kTypeId = GS_TRACKTYCOON;

    GS_TrackTycoon() = default;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    bool isInTrackTycoon() const override { return true; }
    void OnObjectTapped(TycoonObject* /*object*/) override {}
};
