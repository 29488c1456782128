#pragma once

#include <cstdint>

#include "Game/States/TapPoppedState.h"

// The popup shown just before a race. Until its vehicle list, rival and fuel
// land it shows the track panel of "grandprix.swf" over the screens below
// it, and the next tap starts the race at once: the popup pops, the race
// paths are built from the map and a rival race is pushed, as the movie's
// start will.
class GS_StartRace : public TapPoppedState {
public:
    static constexpr int32_t kTypeId = 7;
    static constexpr const char* kMovie = "grandprix.swf";
    static constexpr const char* kScreen = "mc_trackinfo";
    static constexpr int32_t kRivalRaceMode = 0;
    static constexpr int32_t kGrandPrixMode = 1;

    // `mode` is kRivalRaceMode or kGrandPrixMode; either starts a rival race
    // for now.
    explicit GS_StartRace(int32_t mode);
    ~GS_StartRace() override;

    int32_t GetMode() const { return m_mode; }

protected:
    int32_t GetTypeId() const override { return kTypeId; }
    void OnTap() override;

private:
    int32_t m_mode;
};
