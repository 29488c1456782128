#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"

// The popup that tells the player, one notification at a time, what happened
// to their vehicles while they were away (an upgrade finished, a vehicle
// unlocked). For now it takes the notification off the profile's queue and
// closes on its first update.
class GS_GarageNotification : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 13;

    GS_GarageNotification();
    ~GS_GarageNotification() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Takes the front notification off the profile's queue; 1.
    int Create() override;
    // Pops itself on its first update.
    void Update(int64_t dt) override;

private:
    bool m_Closing = false;
};
