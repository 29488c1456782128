#pragma once

#include <cstdint>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

class Car;
class TrackItem;

// One control point of a path's centre spline: where a spline segment starts.
struct PathControlPoint {
    // Corner types: a straight point, a corner starting after a straight, one
    // continuing a run of its own sense, one reversing a run, and the end
    // marker the driving line's shaping appends.
    enum CornerType : int32_t {
        kNoCorner = 0,
        kPositiveAfterStraight = 1,
        kPositiveContinued = 2,
        kNegativeAfterStraight = 3,
        kNegativeContinued = 4,
        kPositiveAfterNegative = 5,
        kNegativeAfterPositive = 6,
        kEnd = 7,
    };

    // The spline tangent at the point.
    tessel::core::vector3df tangent;
    // The waypoint sampled at the point.
    int32_t waypointIndex = 0;
    int32_t cornerType = kNoCorner;
};

// What a vehicle steers by after one step along its path.
struct RaceTarget {
    // The path the position lies on after the step.
    uint16_t pathId = 0;
    // The driving line under the vehicle.
    tessel::core::vector3df linePoint;
    tessel::core::vector3df lineDirection;
    // The line's direction further ahead when the vehicle is fast.
    tessel::core::vector3df aimDirection;
    // The road frame: from edge A to edge B, up, and to the side.
    tessel::core::vector3df across;
    tessel::core::vector3df edgeA;
    tessel::core::vector3df edgeB;
    tessel::core::vector3df normal;
    tessel::core::vector3df side;
    int32_t waypointIndex = 0;
    // Within the segment after the waypoint, 0 to 1.
    float fraction = 0.0f;
    // Where the speed look-ahead ends.
    int32_t lookAheadIndex = 0;
    float lookAheadFraction = 0.0f;
    // From the vehicle to the line 1300 units ahead.
    tessel::core::vector3df farVector;
    // The position moved onto a following path in this step.
    bool switchedPath = false;
    // A quick-time event took over at a waypoint reached in this step.
    bool qteHandled = false;
};

// The road at the waypoint nearest a position: its edges, driving line and
// direction there, and the edges at the waypoint before it.
struct NearestWaypoint {
    tessel::core::vector3df edgeA;
    tessel::core::vector3df waypoint;
    tessel::core::vector3df edgeB;
    tessel::core::vector3df direction;
    tessel::core::vector3df previousEdgeA;
    tessel::core::vector3df previousEdgeB;
};

// The drivable route of a race track: the lanes of its pieces, fitted with
// splines and sampled densely into waypoints along a driving line with its
// two road edges. The driving line leaves the centre of the road toward the
// side a corner is best taken from. Vehicles keep a position on a path as a
// waypoint index and a fraction of the segment after it; the path moves
// that position along, keeps them on the road, counts their laps and links
// them on to the paths that follow where a track splits.
class RacePath {
public:
    // The most waypoints a path holds; a track that would sample more is
    // refused.
    static constexpr int32_t kMaxWaypoints = 24001;
    // Waypoints at the end of a path over which the driving line returns to
    // the centre line.
    static constexpr int32_t kEndWaypoints = 50;

    // Whether two path ends are one point: less than 1e-6 apart. Paths link
    // where they do, and a path taking over the one that follows it keeps
    // their joint once.
    static bool PointsMeet(const tessel::core::vector3df& a, const tessel::core::vector3df& b);

    RacePath(const tessel::video::SColor& debugColour, uint16_t id);
    ~RacePath();
    RacePath(const RacePath&) = delete;
    RacePath& operator=(const RacePath&) = delete;

    // Tables: the caller keeps i below the count, except where said.
    int32_t GetCount() const { return m_count; }
    const tessel::core::vector3df& GetWaypoint(int32_t i) const { return m_waypoint[i]; }
    const tessel::core::vector3df& GetDirection(int32_t i) const { return m_direction[i]; }
    const tessel::core::vector3df& GetEdgeA(int32_t i) const { return m_edgeA[i]; }
    const tessel::core::vector3df& GetEdgeB(int32_t i) const { return m_edgeB[i]; }
    const tessel::core::vector3df& GetCentre(int32_t i) const { return m_centre[i]; }
    // Degrees; positive where the line turns toward +y's right-hand side.
    float GetTurnAngle(int32_t i) const { return m_turnAngle[i]; }
    float GetSegmentLength(int32_t i) const { return m_segmentLength[i]; }
    // Null and 0 from the count on.
    TrackItem* GetPiece(int32_t i) const;
    int32_t GetMarker(int32_t i) const;
    const std::vector<PathControlPoint>& GetControlPoints() const { return m_controlPoints; }

    // The chord length of the centre spline; the race's target times come
    // from it.
    double GetTotalLength() const { return m_totalLength; }
    uint16_t GetId() const { return m_id; }
    const tessel::video::SColor& GetDebugColour() const { return m_debugColour; }
    const std::vector<RacePath*>& GetNextPaths() const { return m_nextPaths; }
    const std::vector<RacePath*>& GetPreviousPaths() const { return m_previousPaths; }
    const tessel::core::vector3df& GetEndDirection() const { return m_endDirection; }
    // The data manager's list the path is built from (not owned).
    void SetTrackList(const DataManager::TrackList* trackList) { m_trackList = trackList; }
    const DataManager::TrackList* GetTrackList() const { return m_trackList; }

    // Midway between the first (last) pair of road edge points walked in;
    // the zero vector before any.
    tessel::core::vector3df GetStartPoint() const;
    tessel::core::vector3df GetEndPoint() const;

    // The point on the driving line `distance` units ahead of the position
    // (index, fraction), following linked paths (`branch` chooses among
    // several by remainder) or wrapping round when none follows.
    tessel::core::vector3df GetPointAtDistance(float distance, int32_t index, float fraction, int32_t branch) const;
    // The first waypoint after the car's where a piece begins or ends; the
    // car's own index when none does.
    int32_t GetNextPieceBoundary(const Car& car) const;
    // Counts a lap when the car enters the start piece at `index`.
    void UpdateLapCounter(Car& car, TrackItem* piece, int32_t index);
    // The waypoint nearest `position` found from `index`, or `index` itself
    // when the nearest lies 5 or fewer waypoints from it; fills the road at
    // the one found.
    int32_t FindNearestWaypoint(int32_t index, const tessel::core::vector3df& position, NearestWaypoint& road) const;
    // Keeps the car inside the road after a step of `seconds`, `side` being
    // the side vector of its steering target; answers the ratio of the edge
    // test that found the car against a wall, 0 when none did.
    float TestRoadEdges(Car& car, const tessel::core::vector3df& side, float seconds);
    // Moves a vehicle's position (index, fraction, `branch`) on by
    // `distance` units and answers what it steers by there.
    RaceTarget GetSteeringTarget(float distance, int32_t index, float fraction, int32_t branch, Car& car);
    // Starts the quick-time event of a stunt piece ahead of the vehicle at
    // waypoint `index`; true when one took over (the target is filled).
    bool UpdateQTE(Car& car, RaceTarget& target, int32_t index);

    // Construction, once per track load: the pieces are walked in, the paths
    // linked and merged, then each is built.
    void AddFirstPiece(const DataManager::TrackElement& element);
    void AddPiece(const DataManager::TrackElement& element);
    void AddNext(RacePath* path);
    void AddPrevious(RacePath* path);
    void RemoveNext(RacePath* path);
    void RemovePrevious(RacePath* path);
    // Takes over the lanes and the links of the path that follows this one.
    void Absorb(RacePath* following);
    // Fits and samples the lanes walked in; false (the count stays as it
    // was) when they cannot be fitted or would sample too many waypoints.
    bool Build();
    // A straight path of road edges only, for the rival race: never built,
    // only its start and end points are read.
    void AddStartSegment(const tessel::core::vector3df& point, const tessel::core::vector3df& direction);
    void ExtendStraight();

private:
    friend struct RacePathTestAccess;

    void WalkLanePoints(const DataManager::TrackElement& element, bool reversed);
    bool FitSpline();
    bool SolveSplineTangents(const std::vector<double>& points, int32_t n, std::vector<double>& tangents,
                             std::vector<double>& chords);
    void SampleSpline(int32_t n, const std::vector<double>& tangents, const std::vector<double>& chords, int32_t first);
    void ClassifyCorners(int32_t first);
    void CopyCentreLine(int32_t first, int32_t n);
    void ComputeDirections(int32_t first, int32_t n);
    void ComputeTurnAngles(int32_t first, int32_t n);
    void ShapeDrivingLine(int32_t first, int32_t n);
    // Whether the driving line's segment after waypoint i turns away from
    // the centre line's, and the pass that draws such stretches back.
    bool DrivingLineFolds(int32_t i) const;
    void RelaxFoldedDrivingLine(int32_t first, int32_t n);
    void IndexControlPoints();
    // Reported once per path: the walk and the steering refuse a path of
    // fewer than two waypoints.
    bool Walkable() const;
    // The quick-time event's two halves: starting one ahead of a stunt
    // piece, and resolving it on the piece's first waypoint.
    void StartQTEAhead(Car& car) const;
    bool ResolveQTE(Car& car, RaceTarget& target, int32_t index) const;
    // A piece's rotation turned half a turn about its own vertical axis: a
    // clip made for the piece's travel direction, played on a piece placed
    // the other way round.
    static tessel::core::quaternion TurnedHalfAboutY(const tessel::core::quaternion& rotation);

    std::vector<PathControlPoint> m_controlPoints;
    // The largest waypoint index of the control points up to each one: the
    // steering target finds the first control point ahead by halving it.
    std::vector<int32_t> m_controlPointReach;
    // The waypoint tables, `m_count` entries each.
    std::vector<tessel::core::vector3df> m_edgeA;
    std::vector<tessel::core::vector3df> m_edgeB;
    std::vector<tessel::core::vector3df> m_centre;
    std::vector<tessel::core::vector3df> m_waypoint;
    std::vector<tessel::core::vector3df> m_direction;
    std::vector<float> m_turnAngle;
    double m_totalLength = 0.0;
    std::vector<TrackItem*> m_piece;
    std::vector<int32_t> m_marker;
    std::vector<float> m_segmentLength;
    int32_t m_count = 0;
    const DataManager::TrackList* m_trackList = nullptr;
    // The lanes walked in, one entry per lane point in travel order.
    std::vector<tessel::core::vector3df> m_inputEdgeA;
    std::vector<tessel::core::vector3df> m_inputCentre;
    std::vector<tessel::core::vector3df> m_inputEdgeB;
    std::vector<int32_t> m_inputMarker;
    // The piece each lane point was walked from: a path that took over the
    // one after it keeps the pieces of both.
    std::vector<TrackItem*> m_inputPiece;
    tessel::video::SColor m_debugColour;
    tessel::core::vector3df m_endDirection;
    std::vector<RacePath*> m_nextPaths;
    std::vector<RacePath*> m_previousPaths;
    uint16_t m_id;
    mutable bool m_reportedUnwalkable = false;
};
