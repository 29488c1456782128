// The one race track of the game's benchmarks: a loop two tiles wide and 62
// long (two long straights, four corners, about 2,000 waypoints) written by
// the track writer. The data manager holds one track's paths, and building
// another would replace them under the benchmarks that hold this one, so
// every race benchmark of the program drives this track, and one that loads
// another makes it be built again.
#pragma once

#include <cstdio>
#include <string>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TycoonObjectManager.h"
#include "WorkingFolder.h"
#include "platform/PeerFiles.h"
#include "platform/ProgramRun.h"

namespace zkbench {

// The track's main path, built on first use in a scratch folder (the data
// manager saves its player's data beside it), and again whenever the data
// manager no longer holds it: a benchmark that loads a track of its own, or
// a game started and shut down, replaces or deletes the paths, and
// benchmarks run in any order. Null when it cannot be built.
struct RaceBenchPathState {
    DataManager* manager = nullptr;
    RacePath* path = nullptr;
    int32_t waypoints = 0;
};

inline RaceBenchPathState& RaceBenchPathSlot()
{
    static RaceBenchPathState state;
    return state;
}

inline RacePath* RaceBenchPath()
{
    static const std::string track = [] {
        const std::string folder = MakeScratchFolder("bench-race-track");
        const std::string file = folder + "/loop.trk";
        const std::string loop = "F" + std::string(60, 'S') + "RR" + std::string(61, 'S') + "RR";
        RunProgramIn(folder, {MKTRACK_PROGRAM, "turtle", "--closed", loop, "-o", file});
        static WorkingFolder working(folder);
        return file;
    }();
    RaceBenchPathState& built = RaceBenchPathSlot();
    DataManager* data = DataManager::GetInstance();
    const bool held = built.path != nullptr && built.manager == data && data->GetRacePath(0) == built.path &&
                      built.path->GetCount() == built.waypoints;
    if (!held) {
        built = RaceBenchPathState();
        std::string error;
        TycoonObjectManager::GetInstance()->ClearObjects();
        if (!TrackFile::LoadFile(track, *TycoonObjectManager::GetInstance(), error)) {
            std::fprintf(stderr, "race benchmarks: %s\n", error.c_str());
            return nullptr;
        }
        data->BuildRacePaths();
        built.manager = data;
        built.path = data->GetRacePath(0);
        built.waypoints = built.path != nullptr ? built.path->GetCount() : 0;
    }
    return built.path;
}

// Called by a benchmark before it replaces the data manager's paths.
inline void ForgetRaceBenchPath()
{
    RaceBenchPathSlot() = RaceBenchPathState();
}

}  // namespace zkbench
