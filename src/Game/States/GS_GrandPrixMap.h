#pragma once

#include <cstdint>

#include "Game/States/TapToTownState.h"

// The grand-prix map. Until the grand-prix screens land it shows
// "grandprix.swf" over the grand-prix ground; a tap goes back to the town
// through a loading.
class GS_GrandPrixMap : public TapToTownState {
public:
    static constexpr int32_t kTypeId = 29;
    static constexpr const char* kMovie = "grandprix.swf";

    GS_GrandPrixMap();
    ~GS_GrandPrixMap() override;

    bool IsType(int stateType) override;
};
