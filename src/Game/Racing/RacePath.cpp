// The race path at race time: walking a position along the waypoints, laps,
// the nearest waypoint, the road edges and the steering target.
#include "Game/Racing/RacePath.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Town/TrackItem.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"

// Named rather than anonymous: a unity batch merges this file with others
// that keep helpers of the same names.
namespace RacePathRuntime {

using tessel::core::vector3df;

// Laps count only from this waypoint on, so that the start item under the
// grid at the start of a race is never taken for a finish.
constexpr int32_t kFirstLapWaypoint = 32;
// The steering target's far point, and where the speed guide starts reading
// the road ahead.
constexpr float kFarDistance = 1300.0f;
constexpr float kGuideStartDistance = 200.0f;
// The road-edge test looks at two points this far to each side of the car.
constexpr float kTestPointOffset = 37.5f;
// Beyond 150 units from the driving line the road counts as wide.
constexpr float kWideRoadDistanceSq = 22500.0f;
// The nearest waypoint takes over the car's index only beyond this many
// waypoints; smaller drifts are the distance walk's.
constexpr int32_t kNearestJump = 5;

int32_t Wrap(int64_t index, int32_t count)
{
    const int64_t rest = index % count;
    return static_cast<int32_t>(rest < 0 ? rest + count : rest);
}

vector3df Lerp(const vector3df& a, const vector3df& b, float f)
{
    return a * (1.0f - f) + b * f;
}

vector3df Normalised(vector3df v)
{
    v.normalize();
    return v;
}

// A zero-length segment (a joint sampled twice) holds no distance: the
// position on it is its start.
float SegmentFraction(float t, float length)
{
    return t / (length != 0.0f ? length : 1.0f);
}

// Off the track (no piece) the car has no template.
const uint8_t* PieceTemplate(const TrackItem* piece)
{
    if (piece == nullptr) {
        return nullptr;
    }
    return DataManager::GetInstance()->GetElementTemplate(piece->GetTemplateName());
}

// The first control point after waypoint `index`, in list order. The list
// is not quite in waypoint order (a corner that a long straight leads into
// starts 16 waypoints early, before the straight's last point; the end
// marker the shaping appends may lie before the points it follows), but the
// running maximum `reach` of its indices is: the first point whose reach
// passes `index` is the first point past it.
size_t FirstControlPointAfter(const std::vector<int32_t>& reach, int32_t index)
{
    return static_cast<size_t>(std::upper_bound(reach.begin(), reach.end(), index) - reach.begin());
}

// Counts the waypoints a walk passes without getting any further (zero-length
// segments, or a distance too large for a float to shrink): one pass round
// the path of them ends the walk.
class StallGuard {
public:
    void Step(float before, float after) { m_stalled = after < before ? 0 : m_stalled + 1; }
    bool Stuck(int32_t count) const { return m_stalled >= count; }

private:
    int32_t m_stalled = 0;
};

}  // namespace RacePathRuntime

using RacePathRuntime::Lerp;
using RacePathRuntime::Normalised;
using RacePathRuntime::SegmentFraction;
using RacePathRuntime::StallGuard;
using RacePathRuntime::Wrap;

TrackItem* RacePath::GetPiece(int32_t i) const
{
    return i >= 0 && i < m_count ? m_piece[i] : nullptr;
}

int32_t RacePath::GetMarker(int32_t i) const
{
    return i >= 0 && i < m_count ? m_marker[i] : 0;
}

bool RacePath::Walkable() const
{
    if (m_count >= 2) {
        return true;
    }
    if (!m_reportedUnwalkable) {
        m_reportedUnwalkable = true;
        ZKLegacy::Api::debug_out("RacePath %u: %" PRId32 " waypoints, too few to drive on", static_cast<unsigned>(m_id),
                                 m_count);
    }
    return false;
}

tessel::core::vector3df RacePath::GetPointAtDistance(float distance, int32_t index, float fraction,
                                                     int32_t branch) const
{
    if (!Walkable()) {
        return index >= 0 && index < m_count ? m_waypoint[index] : tessel::core::vector3df();
    }
    // Positions handed out by a path are always on it; any other is taken
    // round the path.
    const RacePath* path = this;
    index = Wrap(index, m_count);
    float length = m_segmentLength[index];
    float t = length * fraction + distance;
    StallGuard guard;
    while (t > length) {
        if (guard.Stuck(path->m_count)) {
            t = length;
            break;
        }
        const float before = t;
        t -= length;
        guard.Step(before, t);
        ++index;
        if (index >= path->m_count) {
            const std::vector<RacePath*>& next = path->m_nextPaths;
            if (next.empty()) {
                index = 0;
            } else {
                const RacePath* following = next[Wrap(branch, static_cast<int32_t>(next.size()))];
                if (!following->Walkable()) {
                    return path->m_waypoint[path->m_count - 1];
                }
                index -= path->m_count;
                path = following;
            }
        }
        length = path->m_segmentLength[index];
    }
    if (index + 1 >= path->m_count) {
        return path->m_waypoint[index];
    }
    return Lerp(path->m_waypoint[index], path->m_waypoint[index + 1], length > 0.0f ? t / length : 0.0f);
}

int32_t RacePath::GetNextPieceBoundary(const Car& car) const
{
    const int32_t index = car.GetWaypointIndex();
    for (int32_t step = 1; step < m_count; ++step) {
        const int32_t marker = m_marker[Wrap(int64_t{index} + step, m_count)];
        if (marker == 1 || marker == 2) {
            return Wrap(int64_t{index} + step, m_count);
        }
    }
    return index;
}

void RacePath::UpdateLapCounter(Car& car, TrackItem* piece, int32_t index)
{
    const bool onStart = piece != nullptr && piece->IsStartFinishPiece();
    if (!car.IsOnTrack() && onStart && index >= RacePathRuntime::kFirstLapWaypoint) {
        car.SetLaps(car.GetLaps() + 1);
        car.SetLastLapTime(car.GetLapTime());
        car.SetLapTime(0.0f);
        car.SetLapCrossingArmed(false);
        car.SetOnTrack(true);
        FlashManager::GetInstance()->GotoFrame("free_ride.swf", "lap_counter.flash", 0, true);
    }
    if (car.IsOnTrack() && !onStart) {
        car.SetOnTrack(false);
    }
}

int32_t RacePath::FindNearestWaypoint(int32_t index, const tessel::core::vector3df& position,
                                      NearestWaypoint& road) const
{
    if (m_count <= 0) {
        return index;
    }
    const int32_t from = Wrap(index, m_count);
    float best = position.getDistanceFromSQ(m_waypoint[from]);
    int32_t nearest = from;
    // Each step must come strictly closer, so neither search can pass a
    // waypoint twice.
    for (int32_t i = from + 1 < m_count ? from + 1 : 0;; i = i + 1 < m_count ? i + 1 : 0) {
        const float distance = position.getDistanceFromSQ(m_waypoint[i]);
        if (!(distance < best)) {
            break;
        }
        best = distance;
        nearest = i;
    }
    const bool forward = nearest != from;
    if (!forward) {
        for (int32_t i = from > 0 ? from - 1 : m_count - 1;; i = i > 0 ? i - 1 : m_count - 1) {
            const float distance = position.getDistanceFromSQ(m_waypoint[i]);
            if (!(distance < best)) {
                break;
            }
            best = distance;
            nearest = i;
        }
    }
    const int32_t before = nearest > 0 ? nearest - 1 : m_count - 1;
    road.edgeA = m_edgeA[nearest];
    road.waypoint = m_waypoint[nearest];
    road.edgeB = m_edgeB[nearest];
    road.direction = m_direction[nearest];
    road.previousEdgeA = m_edgeA[before];
    road.previousEdgeB = m_edgeB[before];
    // Plain differences: a search that wrapped round the end never jumps.
    const int32_t jump = forward ? nearest - from : from - nearest;
    return jump > RacePathRuntime::kNearestJump ? nearest : from;
}

float RacePath::TestRoadEdges(Car& car, const tessel::core::vector3df& side, float seconds)
{
    using tessel::core::vector3df;
    car.SetTimeSinceWallContact(car.GetTimeSinceWallContact() + seconds);
    if (m_count <= 0) {
        return 0.0f;
    }
    const vector3df position = car.getPosition();
    NearestWaypoint road;
    car.SetWaypointIndex(FindNearestWaypoint(car.GetWaypointIndex(), position, road));

    const vector3df across = road.edgeB - road.edgeA;
    const float widthSq = across.dotProduct(across);
    // Where `edge` lies along the road's width seen from `point`, in road
    // widths; a road of no width tells nothing.
    const auto ratio = [&](const vector3df& edge, const vector3df& point) {
        return widthSq > 0.0f ? (edge - point).dotProduct(across) / widthSq : 0.0f;
    };
    const vector3df offset = side * RacePathRuntime::kTestPointOffset;
    const float ratios[4] = {ratio(road.edgeA, position + offset), ratio(road.edgeB, position + offset),
                             ratio(road.edgeA, position - offset), ratio(road.edgeB, position - offset)};
    // Tests on edge A (even) look for a positive ratio, tests on edge B
    // (odd) for a negative one; the first hit decides.
    int32_t hit = -1;
    for (int32_t test = 0; test < 4 && hit < 0; ++test) {
        if (test % 2 == 0 ? ratios[test] > 0.0f : ratios[test] < 0.0f) {
            hit = test;
        }
    }

    const float fromLineSq = position.getDistanceFromSQ(road.waypoint);
    car.SetOnWideRoad(fromLineSq > RacePathRuntime::kWideRoadDistanceSq);
    if (hit < 0) {
        car.SetInCollision(false);
        car.SetCrashed(false);
        return 0.0f;
    }

    const bool edgeBHit = hit % 2 == 1;
    const vector3df& edge = edgeBHit ? road.edgeB : road.edgeA;
    const vector3df& previousEdge = edgeBHit ? road.previousEdgeB : road.previousEdgeA;
    const float edgeFromLineSq = edge.getDistanceFromSQ(road.waypoint);
    vector3df wallDirection = road.direction;
    if (edgeFromLineSq < fromLineSq) {
        car.SetSimPosition(road.waypoint + Normalised(position - road.waypoint) * std::sqrt(edgeFromLineSq));
        wallDirection = Normalised(edge - previousEdge);
    }
    car.OnWallHit(edgeBHit, wallDirection, seconds);
    return ratios[hit];
}

RaceTarget RacePath::GetSteeringTarget(float distance, int32_t index, float fraction, int32_t branch, Car& car)
{
    using tessel::core::vector3df;
    RaceTarget target;
    if (!Walkable()) {
        target.pathId = m_id;
        target.waypointIndex = index;
        target.fraction = fraction;
        return target;
    }

    // The walk may go on onto following paths: `path` is the one it is on.
    RacePath* path = this;
    bool switched = false;
    index = Wrap(index, m_count);
    float length = m_segmentLength[index];
    float t = length * fraction + distance;
    StallGuard guard;
    while (t > length) {
        if (guard.Stuck(path->m_count)) {
            t = length;
            break;
        }
        ++index;
        TrackItem* piece = path->GetPiece(index);
        // The tutorial hears the index before it wraps round the end.
        TutorialManager::GetInstance()->OnWaypointReached(index);
        const float before = t;
        t -= length;
        guard.Step(before, t);
        if (index >= path->m_count) {
            const std::vector<RacePath*>& next = path->m_nextPaths;
            if (!next.empty()) {
                RacePath* following = next[Wrap(branch, static_cast<int32_t>(next.size()))];
                index -= path->m_count;
                switched = true;
                if (!following->Walkable()) {
                    target.pathId = following->m_id;
                    target.waypointIndex = index;
                    target.fraction = 0.0f;
                    target.switchedPath = true;
                    return target;
                }
                path = following;
                length = path->m_segmentLength[index];
                continue;
            }
            index = 0;
            piece = path->GetPiece(index);
        }
        length = path->m_segmentLength[index];
        path->UpdateLapCounter(car, piece, index);
        if (path->UpdateQTE(car, target, index)) {
            car.SetCurrentPiece(RacePathRuntime::PieceTemplate(path->GetPiece(index)));
            target.pathId = path->m_id;
            target.switchedPath = switched;
            return target;
        }
    }

    const RacePath& on = *path;
    const int32_t count = on.m_count;
    const float f = SegmentFraction(t, length);
    const int32_t next = index + 1 < count ? index + 1 : index + 1 - count;
    target.linePoint = Lerp(on.m_waypoint[index], on.m_waypoint[next], f);
    target.lineDirection = Lerp(on.m_direction[index], on.m_direction[next], f);
    const vector3df edgeA = Lerp(on.m_edgeA[index], on.m_edgeA[next], f);
    const vector3df edgeB = Lerp(on.m_edgeB[index], on.m_edgeB[next], f);
    car.SetCurrentPiece(RacePathRuntime::PieceTemplate(on.GetPiece(index)));

    // The speed look-ahead stays on this path: at its end it goes on from
    // waypoint 0, which is also where a following path's count starts.
    const float speed = car.GetEffectiveSpeed();
    int32_t ahead = index;
    float aheadLength = on.m_segmentLength[ahead];
    float d = speed * car.GetLookAheadTime() * 0.001f * car.GetLookAheadScale() + aheadLength * f;
    guard = StallGuard();
    while (d > aheadLength) {
        if (guard.Stuck(count)) {
            d = aheadLength;
            break;
        }
        const float before = d;
        d -= aheadLength;
        guard.Step(before, d);
        ahead = ahead + 1 < count ? ahead + 1 : 0;
        aheadLength = on.m_segmentLength[ahead];
    }
    target.lookAheadIndex = ahead;
    target.lookAheadFraction = SegmentFraction(d, aheadLength);

    // From half its top speed on, a car aims further along the line, up to
    // "Drift_Look_Ahead" waypoints beyond the next at top speed.
    int32_t aim = index;
    const float halfMax = car.GetMaxSpeed() * 0.5f;
    if (halfMax <= speed) {
        const int32_t drift = GameOptions::GetInt("Drift_Look_Ahead");
        car.SetDriftLookAhead(drift);
        float share = speed > 0.0f ? 1.0f : 0.0f;
        if (halfMax > 0.0f) {
            share = std::min((speed - halfMax) / halfMax, 1.0f);
        }
        aim = Wrap(static_cast<int64_t>(std::trunc(static_cast<double>(drift) * share)) + next, count);
    }
    // A stunt item's animation steers the car: it keeps its own line.
    const TrackItem* aimPiece = on.GetPiece(aim);
    target.aimDirection =
        aimPiece == nullptr || aimPiece->GetSuccessClip().empty() ? on.m_direction[aim] : target.lineDirection;

    int32_t far = index;
    float farLength = on.m_segmentLength[far];
    float e = farLength * f + RacePathRuntime::kFarDistance;
    float travelled = 0.0f;
    // 0 until found; never 0 once found, being taken before the wrap.
    int32_t first = 0;
    guard = StallGuard();
    while (e > farLength) {
        if (guard.Stuck(count)) {
            e = farLength;
            break;
        }
        const float before = e;
        ++far;
        e -= farLength;
        guard.Step(before, e);
        travelled += farLength;
        if (travelled >= RacePathRuntime::kGuideStartDistance && first == 0) {
            first = far;
        }
        if (far >= count) {
            far = 0;
        }
        farLength = on.m_segmentLength[far];
    }
    const float farFraction = SegmentFraction(e, farLength);

    target.edgeA = edgeA;
    target.edgeB = edgeB;
    target.across = Normalised(edgeB - edgeA);
    target.normal = Normalised(target.across.crossProduct(target.lineDirection));
    target.side = Normalised(target.lineDirection.crossProduct(target.normal));
    target.waypointIndex = index;
    target.fraction = f;
    target.pathId = on.m_id;
    target.switchedPath = switched;
    target.farVector = on.m_waypoint[far] - car.getPosition();

    SpeedGuideInputs guide;
    guide.waypoints = on.m_waypoint.data();
    guide.directions = on.m_direction.data();
    guide.edgeA = on.m_edgeA.data();
    guide.edgeB = on.m_edgeB.data();
    guide.turnAngles = on.m_turnAngle.data();
    guide.segmentLengths = on.m_segmentLength.data();
    guide.pieces = on.m_piece.data();
    guide.position = car.getPosition();
    guide.heading = car.GetHeading();
    guide.side = target.side;
    guide.first = first;
    guide.count = count;
    guide.farIndex = far;
    guide.farFraction = farFraction;
    car.UpdateSpeedGuide(guide);

    // In a corner (the control point behind is one) the car aims close
    // ahead. Before the first control point, and past the last, the flag
    // stays as it was.
    const std::vector<PathControlPoint>& points = on.m_controlPoints;
    const size_t after = RacePathRuntime::FirstControlPointAfter(on.m_controlPointReach, index);
    if (after > 0 && after < points.size()) {
        car.SetShortAim(points[after - 1].cornerType != PathControlPoint::kNoCorner);
    }
    return target;
}
