#pragma once

#include <cstdint>

#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"

// The unlock popup of "unlock_rewards.swf": a congratulation panel with the
// vehicle's name, then, after "next", the rewards panel with its sticker
// picture; OK closes it and gives the player the vehicle.
class GS_UnlockCar : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 36;
    static constexpr const char* kMovie = "unlock_rewards.swf";

    // `record` (not owned) is the vehicle to unlock.
    explicit GS_UnlockCar(UserData::CarRecord* record);
    ~GS_UnlockCar() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;

private:
    UserData::CarRecord* m_record;
};
