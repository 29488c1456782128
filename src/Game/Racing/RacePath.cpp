// The race path at race time: walking a position along the waypoints, laps,
// the nearest waypoint, the road edges and the steering target.
#include "Game/Racing/RacePath.h"

#include "Game/Racing/Car.h"
#include "Game/Town/TrackItem.h"

TrackItem* RacePath::GetPiece(int32_t i) const
{
    return i >= 0 && i < m_count ? m_piece[i] : nullptr;
}

int32_t RacePath::GetMarker(int32_t i) const
{
    return i >= 0 && i < m_count ? m_marker[i] : 0;
}

tessel::core::vector3df RacePath::GetPointAtDistance(float, int32_t, float, int32_t) const
{
    return {};
}

int32_t RacePath::GetNextPieceBoundary(const Car& car) const
{
    return car.GetWaypointIndex();
}

void RacePath::UpdateLapCounter(Car&, TrackItem*, int32_t) {}

int32_t RacePath::FindNearestWaypoint(int32_t index, const tessel::core::vector3df&, NearestWaypoint&) const
{
    return index;
}

float RacePath::TestRoadEdges(Car&, const tessel::core::vector3df&, float)
{
    return 0.0f;
}

RaceTarget RacePath::GetSteeringTarget(float, int32_t, float, int32_t, Car&)
{
    return {};
}

bool RacePath::UpdateQTE(Car& /*car*/, RaceTarget& /*target*/, int32_t /*index*/)
{
    return false;  // until quick-time events exist
}

bool RacePath::Walkable() const
{
    return m_count >= 2;
}
