#pragma once

#include <cstdint>

#include "Game/States/TapPoppedState.h"

// The world map. Until its places and map loading land it shows
// "worldmap.swf" over the screens below it, opens the clouds a builder
// came through, and the next tap hands the town back: the town builder
// below it is told to part its clouds, and the map pops itself.
class GS_WorldMap : public TapPoppedState {
public:
    static constexpr int32_t kTypeId = GS_WORLDMAP;
    static constexpr const char* kMovie = "worldmap.swf";
    static constexpr const char* kScreen = "mc_worldmap";
    // The cloud cover of the builders' hand-offs, in the status bar's movie.
    static constexpr const char* kCloudsMovie = "hud.swf";
    static constexpr const char* kClouds = "mc_clouds";

    GS_WorldMap();
    ~GS_WorldMap() override;

    // With `m_ReturnedFromTycoon` the clouds the builder closed open again.
    void Resume() override;
    // The clouds go once they have opened.
    void Update(int64_t dt) override;

    // Set by a builder that hands over to the world map; never cleared.
    int32_t m_ReturnedFromTycoon = 0;

protected:
    int32_t GetTypeId() const override { return kTypeId; }
    void OnTap() override;
};
