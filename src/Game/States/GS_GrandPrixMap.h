#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"

// The grand-prix map. Until the grand-prix screens land it shows
// "grandprix.swf" over the grand-prix ground; a tap goes back to the town
// through a loading.
class GS_GrandPrixMap : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 29;

    GS_GrandPrixMap();
    ~GS_GrandPrixMap() override;

    bool IsType(int stateType) override;
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
};
