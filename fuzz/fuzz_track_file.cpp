// Hostile race track files: the bytes go to the track file loader, a track
// that loads is built into race paths whose tables must hold no NaN, and
// everything is torn down again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/Commons.h"

namespace {

void DropTrackTrace(const char*, void*) {}

bool HasNaN(const tessel::core::vector3df& v)
{
    return std::isnan(v.X) || std::isnan(v.Y) || std::isnan(v.Z);
}

// Stops the run (a finding) where a built path holds a NaN.
void CheckPath(const RacePath& path)
{
    bool bad = std::isnan(path.GetTotalLength()) || HasNaN(path.GetEndDirection()) || HasNaN(path.GetStartPoint()) ||
               HasNaN(path.GetEndPoint());
    for (int32_t i = 0; i < path.GetCount() && !bad; ++i) {
        bad = HasNaN(path.GetWaypoint(i)) || HasNaN(path.GetDirection(i)) || HasNaN(path.GetEdgeA(i)) ||
              HasNaN(path.GetEdgeB(i)) || HasNaN(path.GetCentre(i)) || std::isnan(path.GetTurnAngle(i)) ||
              std::isnan(path.GetSegmentLength(i));
    }
    for (const PathControlPoint& point : path.GetControlPoints()) {
        bad = bad || HasNaN(point.tangent);
    }
    if (bad) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        zkfuzz::ContinueOnAssertions();
        ZKLegacy::Api::SetTraceSink(&DropTrackTrace, nullptr);
        return true;
    }();
    (void)ready;
    std::string error;
    if (TrackFile::Load(data, size, *TycoonObjectManager::GetInstance(), error)) {
        // The paths read the track items: they go before the objects do.
        DataManager manager;
        manager.BuildRacePaths();
        for (const auto& [id, path] : manager.GetRacePaths()) {
            CheckPath(*path);
        }
    }
    TycoonObjectManager::DestroyInstance();
    return 0;
}
