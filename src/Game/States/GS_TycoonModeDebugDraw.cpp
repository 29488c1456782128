#include "Game/States/GS_TycoonMode.h"

#include <string>
#include <vector>

// The builder's debug drawings: stand-in bodies until they land.
void GS_TycoonMode::DrawTiltShiftDebug()
{
    DrawScene();
}
void GS_TycoonMode::DrawTrackDebug() {}
void GS_TycoonMode::DrawExpansionsDebug() {}
void GS_TycoonMode::DrawCircuitDebug(const std::vector<TycoonObject*>&, const TrackPath&) {}
void GS_TycoonMode::DrawObjectDebug(const TycoonObject*) {}
void GS_TycoonMode::DrawFootprint(const TycoonObject*, tessel::video::SColor) {}
void GS_TycoonMode::DrawLaneBox(const TrackLaneEnd&, tessel::video::SColor) {}
void GS_TycoonMode::DrawPathSegments(const TrackPath&) {}
void GS_TycoonMode::DrawPathCurve(const TrackPath&) {}
void GS_TycoonMode::DrawPathNodeFrames(const TrackPath&) {}
void GS_TycoonMode::DrawPathNodeNumbers(const TrackPath&) {}
void GS_TycoonMode::DrawPathInfo1(const TrackPath&) {}
void GS_TycoonMode::DrawPathInfo2(const TrackPath&) {}
void GS_TycoonMode::DrawPathDensity(const TrackPath&) {}
void GS_TycoonMode::DrawDebugText() {}
std::wstring GS_TycoonMode::BuildDebugText()
{
    return {};
}
tessel::video::SColor GS_TycoonMode::GetFootprintColor(const TycoonObject*)
{
    return {};
}
tessel::video::SColor GS_TycoonMode::GetLaneEndColor(const TrackLaneEnd&)
{
    return {};
}
