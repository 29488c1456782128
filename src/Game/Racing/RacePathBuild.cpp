// The race path's construction: the lane walk, links and merges, the spline
// fit and sampling, and the shaping of the driving line.
#include "Game/Racing/RacePath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Game/Racing/RationalHermite.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TrackItem.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/quaternion.h"

namespace {

// The driving line may cut a corner, but a stretch of it that turns more
// than 60 degrees away from the centre line has folded (the shaping of a
// hairpin overshoots): it is drawn back toward the centre there, halving its
// offset over this many waypoints either side, for at most this many passes.
constexpr float kLineFoldCosine = 0.5f;
constexpr int32_t kLineRelaxReach = 16;
constexpr int32_t kLineRelaxPasses = 8;

using tessel::core::quaternion;
using tessel::core::vector3df;

// World units per tile: lane points and grid positions are in tiles.
constexpr float kTileUnits = 300.0f;
// This piece's lanes are laid out narrower than the road it draws.
constexpr const char* kWidePiece = "SRD_US_U_PRETZEL";
constexpr float kWidePieceSideFactor = 1.5f;
// Samples per world unit of chord: about one waypoint per 18.75 units.
constexpr double kSamplesPerChord = 16.0;
constexpr double kChordUnits = 300.0;
// Two tangents closer than this cosine (about 18.5 degrees) are no corner.
constexpr double kCornerCosine = 0.948;
// A tangent climbing more than this is not compared flat.
constexpr double kSlopedTangentY = 0.1;
// A tangent climbing this much starts no corner.
constexpr double kClimbingTangentY = 0.01;
// A straight longer than this many waypoints leads into a corner from the
// far side of the road, starting its turn kCornerLead waypoints early.
constexpr int32_t kLongStraight = 48;
constexpr int32_t kCornerLead = 16;
constexpr float kCornerApproachOffset = 90.0f;
// A straight's drift toward its target offset, per waypoint, at most.
constexpr float kMaxDriftStep = 1.4f;
// The driving line strays at most this far from the road's centre in a
// corner; a corner turning further than kHairpinTurn degrees is turned a
// fifth more so that the line cuts across it.
constexpr float kMaxCornerOffset = 90.0f;
constexpr double kHairpinTurn = 160.0;
constexpr double kHairpinTurnFactor = 1.2;
// A rotation axis this close to up turns the line on the level: the corner
// point needs no correction onto the road's plane.
constexpr float kLevelAxisCosine = 0.95f;

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

// A copy, normalised (a zero vector stays zero).
vector3df UnitVector(vector3df v)
{
    return v.normalize();
}

bool IsFinite(const vector3df& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

vector3df ExitDirection(int32_t code)
{
    switch (code) {
    case 0:
        return {-1.0f, 0.0f, 0.0f};
    case 1:
        return {0.0f, 0.0f, -1.0f};
    case 2:
        return {1.0f, 0.0f, 0.0f};
    case 3:
        return {0.0f, 0.0f, 1.0f};
    default:
        return {};
    }
}

// The waypoints a spline segment of this chord is sampled into, after its
// first: at least 1, and more than any path holds for a chord that is not
// finite. Lane points come from float rotations of tile positions, so a
// chord meant to be a whole number of samples (150 units between the lane
// points of two straights) may come out a few millionths short: within
// kSampleSlack of the next whole number it counts as reaching it, or the
// same track would sample differently along x and along z.
constexpr double kSampleSlack = 1e-4;

int64_t SegmentSamples(double chord)
{
    const double samples = std::trunc(chord * kSamplesPerChord / kChordUnits + kSampleSlack);
    if (!(samples < static_cast<double>(RacePath::kMaxWaypoints))) {
        return RacePath::kMaxWaypoints;
    }
    return std::max<int64_t>(1, static_cast<int64_t>(samples));
}

bool IsCorner(int32_t type)
{
    return type >= PathControlPoint::kPositiveAfterStraight && type <= PathControlPoint::kNegativeAfterPositive;
}

bool IsPositiveRun(int32_t type)
{
    return type == PathControlPoint::kPositiveAfterStraight || type == PathControlPoint::kPositiveContinued ||
           type == PathControlPoint::kPositiveAfterNegative;
}

bool IsNegativeRun(int32_t type)
{
    return type == PathControlPoint::kNegativeAfterStraight || type == PathControlPoint::kNegativeContinued ||
           type == PathControlPoint::kNegativeAfterPositive;
}

// The type of a corner turning `positive`ly after a point of type
// `previous`.
int32_t CornerType(bool positive, int32_t previous)
{
    if (positive) {
        if (IsPositiveRun(previous)) {
            return PathControlPoint::kPositiveContinued;
        }
        return IsNegativeRun(previous) ? PathControlPoint::kPositiveAfterNegative
                                       : PathControlPoint::kPositiveAfterStraight;
    }
    if (IsNegativeRun(previous)) {
        return PathControlPoint::kNegativeContinued;
    }
    return IsPositiveRun(previous) ? PathControlPoint::kNegativeAfterPositive
                                   : PathControlPoint::kNegativeAfterStraight;
}

// The control points of the last sampling: those from its first waypoint on.
size_t FirstControlPointFrom(const std::vector<PathControlPoint>& points, int32_t first)
{
    size_t i = points.size();
    while (i > 0 && points[i - 1].waypointIndex >= first) {
        --i;
    }
    return i;
}

// Shapes a freshly sampled driving line run by run: straights drift toward
// the side the next corner is best entered from, corners turn the line by
// their own angle, and the end returns to the centre line. `m_end` is the
// shaped line's end so far; a run's last waypoint is left to the next run,
// which starts from it.
class DrivingLineShaper {
public:
    DrivingLineShaper(std::vector<vector3df>& waypoint, const std::vector<vector3df>& edgeB,
                      std::vector<vector3df>& direction, const std::vector<float>& segmentLength,
                      const std::vector<float>& turnAngle, std::vector<PathControlPoint>& points, int32_t last)
        : m_waypoint(waypoint),
          m_edgeB(edgeB),
          m_direction(direction),
          m_segmentLength(segmentLength),
          m_turnAngle(turnAngle),
          m_points(points),
          m_last(last)
    {
    }

    void Run(size_t firstPoint, int32_t firstWaypoint)
    {
        m_end = m_waypoint[firstWaypoint];
        size_t i = firstPoint;
        while (i < m_points.size()) {
            const int32_t type = m_points[i].cornerType;
            if (type == PathControlPoint::kNoCorner) {
                i = ShapeStraight(i);
            } else if (type == PathControlPoint::kEnd) {
                ShapeEnd(i);
                return;
            } else if (type == PathControlPoint::kPositiveContinued || type == PathControlPoint::kNegativeContinued) {
                return;  // a run cannot start by continuing one
            } else {
                i = ShapeCorner(i);
            }
        }
    }

private:
    // Across the road at waypoint j, toward edge A.
    vector3df Lateral(int32_t j) const { return UnitVector(m_waypoint[j] - m_edgeB[j]); }

    // How far `point` lies from waypoint j toward edge A.
    float OffsetAt(const vector3df& point, int32_t j) const
    {
        const vector3df toPoint = point - m_waypoint[j];
        return toPoint.getLength() * Lateral(j).dotProduct(UnitVector(toPoint));
    }

    int32_t Index(size_t i) const { return m_points[i].waypointIndex; }

    size_t ShapeStraight(size_t i)
    {
        const int32_t start = Index(i);
        size_t k = i + 1;
        while (k < m_points.size() && m_points[k].cornerType == PathControlPoint::kNoCorner) {
            ++k;
        }
        if (k == m_points.size()) {
            return k;
        }
        int32_t end = Index(k);
        const int32_t endType = m_points[k].cornerType;
        bool shortened = false;
        if (end - start > kLongStraight && k + 1 < m_points.size() && IsCorner(m_points[k + 1].cornerType)) {
            end -= kCornerLead;
            m_points[k].waypointIndex -= kCornerLead;
            shortened = true;
        }
        float target = 0.0f;
        if (shortened && endType == PathControlPoint::kPositiveAfterStraight) {
            target = -kCornerApproachOffset;
        } else if (shortened && endType == PathControlPoint::kNegativeAfterStraight) {
            target = kCornerApproachOffset;
        }
        float offset = OffsetAt(m_end, start);
        if (end > start) {
            const float step = std::min((target - offset) / static_cast<float>(end - start), kMaxDriftStep);
            for (int32_t j = start; j < end; ++j) {
                offset += step;
                const vector3df across = Lateral(j);
                m_waypoint[j] += across * offset;
            }
        }
        m_end = m_waypoint[end] + Lateral(end) * offset;
        m_shaped = true;
        return k;
    }

    size_t ShapeCorner(size_t i)
    {
        const bool positive = IsPositiveRun(m_points[i].cornerType);
        const int32_t start = Index(i);
        size_t k = i + 1;
        while (k < m_points.size() &&
               (positive ? IsPositiveRun(m_points[k].cornerType) : IsNegativeRun(m_points[k].cornerType))) {
            ++k;
        }
        if (k == m_points.size()) {
            return k;
        }
        const int32_t end = Index(k);
        if (end <= start) {
            return k;
        }
        double length = 0.0;
        double turn = 0.0;
        for (int32_t j = start; j < end; ++j) {
            length += m_segmentLength[j];
            turn += m_turnAngle[j];
        }
        if (turn > kHairpinTurn) {
            turn *= kHairpinTurnFactor;
        }
        const double rate = length > 0.0 ? turn / length : 0.0;

        const vector3df startAcross = Lateral(start);
        m_waypoint[start] += startAcross * OffsetAt(m_end, start);
        const vector3df up(0.0f, 1.0f, 0.0f);
        for (int32_t j = start; j < end; ++j) {
            const vector3df axis = UnitVector(m_direction[j].crossProduct(Lateral(j)));
            const float angle = static_cast<float>(rate * m_segmentLength[j]) * kDegreesToRadians;
            const vector3df turned = quaternion().fromAngleAxis(angle, axis).rotateVect(m_direction[j]);
            const vector3df& next = m_waypoint[j + 1];
            const vector3df& normal = m_direction[j + 1];
            // Where the turned line crosses the road's section at the next
            // waypoint; a line running along the section keeps that waypoint.
            vector3df point = next;
            const float along = turned.dotProduct(normal);
            if (std::fabs(along) > 1e-6f) {
                point = m_waypoint[j] + turned * ((next - m_waypoint[j]).dotProduct(normal) / along);
            }
            const vector3df away = point - next;
            if (away.getLength() > kMaxCornerOffset) {
                point = next + UnitVector(away) * kMaxCornerOffset;
            }
            if (j + 1 < end) {
                if (axis.dotProduct(up) < kLevelAxisCosine) {
                    point -= axis * (point - next).dotProduct(axis);
                }
                m_waypoint[j + 1] = point;
            } else {
                m_end = point;
            }
            m_direction[j + 1] = turned;
        }
        m_shaped = true;
        return k;
    }

    void ShapeEnd(size_t i)
    {
        // Without a run before it the line never left the centre line (the
        // path's only control point lay in its last waypoints).
        if (!m_shaped) {
            return;
        }
        const int32_t start = Index(i);
        const vector3df back = m_waypoint[start] - m_end;
        const float distance = back.getLength();
        // Already on the line's end: nothing to return from.
        if (!(distance > 0.0f) || !std::isfinite(distance)) {
            return;
        }
        const vector3df unit = back / distance;
        const float step = distance / static_cast<float>(m_last - start + 1);
        float remaining = distance;
        for (int32_t j = start; j <= m_last; ++j) {
            m_waypoint[j] -= unit * remaining;
            remaining -= step;
        }
    }

    std::vector<vector3df>& m_waypoint;
    const std::vector<vector3df>& m_edgeB;
    std::vector<vector3df>& m_direction;
    const std::vector<float>& m_segmentLength;
    const std::vector<float>& m_turnAngle;
    std::vector<PathControlPoint>& m_points;
    const int32_t m_last;
    vector3df m_end;
    bool m_shaped = false;
};

}  // namespace

bool RacePath::PointsMeet(const tessel::core::vector3df& a, const tessel::core::vector3df& b)
{
    const double dx = static_cast<double>(a.X) - b.X;
    const double dy = static_cast<double>(a.Y) - b.Y;
    const double dz = static_cast<double>(a.Z) - b.Z;
    return dx * dx + dy * dy + dz * dz < 1e-12;
}

RacePath::RacePath(const tessel::video::SColor& debugColour, uint16_t id) : m_debugColour(debugColour), m_id(id) {}

RacePath::~RacePath() = default;

tessel::core::vector3df RacePath::GetStartPoint() const
{
    if (m_inputEdgeA.empty() || m_inputEdgeB.empty()) {
        return {};
    }
    return m_inputEdgeA.front() * 0.5f + m_inputEdgeB.front() * 0.5f;
}

tessel::core::vector3df RacePath::GetEndPoint() const
{
    if (m_inputEdgeA.empty() || m_inputEdgeB.empty()) {
        return {};
    }
    return m_inputEdgeA.back() * 0.5f + m_inputEdgeB.back() * 0.5f;
}

void RacePath::AddFirstPiece(const DataManager::TrackElement& element)
{
    m_endDirection = ExitDirection(element.exitDirection);
    WalkLanePoints(element, false);
}

void RacePath::AddPiece(const DataManager::TrackElement& element)
{
    WalkLanePoints(element, !element.alongPath);
}

void RacePath::WalkLanePoints(const DataManager::TrackElement& element, bool reversed)
{
    const quaternion& orientation = element.orientation;
    const vector3df origin = element.GetWorldPosition();
    const bool wide = element.item != nullptr && element.item->GetTemplateName() == kWidePiece;
    const size_t count = element.lanePoints.size();
    for (size_t step = 0; step < count; ++step) {
        const PiecePathPoint& lane = element.lanePoints[reversed ? count - 1 - step : step];
        const vector3df up = orientation.rotateVect(lane.rotation.rotateVect(vector3df(0.0f, 1.0f, 0.0f)));
        const vector3df forward = orientation.rotateVect(lane.rotation.rotateVect(vector3df(0.0f, 0.0f, 1.0f)));
        vector3df side = forward.crossProduct(up);
        if (wide) {
            side *= kWidePieceSideFactor;
        }
        const vector3df centre = origin + orientation.rotateVect(lane.position) * kTileUnits;
        const vector3df first = side * (lane.rightRoadWidth * kTileUnits);
        const vector3df second = side * (lane.leftRoadWidth * kTileUnits);
        m_inputCentre.push_back(centre);
        m_inputPiece.push_back(element.item);
        if (!reversed) {
            m_inputEdgeA.push_back(centre + first);
            m_inputEdgeB.push_back(centre - second);
            m_inputMarker.push_back(lane.kind);
            continue;
        }
        // Driven from its exit, the piece's edges change sides and its
        // first lane point is where the vehicle leaves it.
        m_inputEdgeA.push_back(centre - second);
        m_inputEdgeB.push_back(centre + first);
        int32_t marker = lane.kind;
        if (marker == PiecePathPoint::kKindFirst) {
            marker = PiecePathPoint::kKindLast;
        } else if (marker == PiecePathPoint::kKindLast) {
            marker = PiecePathPoint::kKindFirst;
        }
        m_inputMarker.push_back(marker);
    }
}

void RacePath::AddNext(RacePath* path)
{
    if (std::find(m_nextPaths.begin(), m_nextPaths.end(), path) == m_nextPaths.end()) {
        m_nextPaths.push_back(path);
    }
    path->AddPrevious(this);
}

void RacePath::AddPrevious(RacePath* path)
{
    if (std::find(m_previousPaths.begin(), m_previousPaths.end(), path) == m_previousPaths.end()) {
        m_previousPaths.push_back(path);
    }
}

void RacePath::RemoveNext(RacePath* path)
{
    m_nextPaths.erase(std::remove(m_nextPaths.begin(), m_nextPaths.end(), path), m_nextPaths.end());
}

void RacePath::RemovePrevious(RacePath* path)
{
    m_previousPaths.erase(std::remove(m_previousPaths.begin(), m_previousPaths.end(), path), m_previousPaths.end());
}

void RacePath::Absorb(RacePath* following)
{
    if (following == nullptr || following == this) {
        return;
    }
    // The joint is kept once where the paths were linked: the link's own
    // test, so that no near-zero chord reaches the tangent solve.
    const bool joined = !following->m_inputEdgeA.empty() && !following->m_inputEdgeB.empty() &&
                        PointsMeet(GetEndPoint(), following->GetStartPoint());
    const auto append = [joined](auto& to, const auto& from) {
        const size_t skip = joined ? std::min<size_t>(1, from.size()) : 0;
        to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(skip), from.end());
    };
    append(m_inputEdgeA, following->m_inputEdgeA);
    append(m_inputCentre, following->m_inputCentre);
    append(m_inputEdgeB, following->m_inputEdgeB);
    append(m_inputMarker, following->m_inputMarker);
    append(m_inputPiece, following->m_inputPiece);

    for (RacePath* next : following->m_nextPaths) {
        if (next == following) {
            continue;
        }
        if (std::find(m_nextPaths.begin(), m_nextPaths.end(), next) == m_nextPaths.end()) {
            m_nextPaths.push_back(next);
        }
        if (next == this) {
            AddPrevious(this);  // the two made a closed loop
        }
    }
    m_endDirection = following->m_endDirection;
    RemoveNext(following);
    RemovePrevious(following);
}

bool RacePath::Build()
{
    return FitSpline();
}

bool RacePath::FitSpline()
{
    const size_t n = m_inputEdgeA.size();
    if (m_inputCentre.size() != n || m_inputEdgeB.size() != n || m_inputMarker.size() != n) {
        ZKLegacy::Api::debug_out("RacePath::FitSpline: path %u has %zu edge points but %zu centre points, not fitted",
                                 static_cast<unsigned>(m_id), n, m_inputCentre.size());
        return false;
    }
    // Every lane point starts a segment of at least one waypoint.
    if (n > static_cast<size_t>(kMaxWaypoints - m_count)) {
        ZKLegacy::Api::debug_out("RacePath::FitSpline: path %u has %zu lane points, more than %d waypoints",
                                 static_cast<unsigned>(m_id), n, kMaxWaypoints);
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        if (!IsFinite(m_inputEdgeA[k]) || !IsFinite(m_inputCentre[k]) || !IsFinite(m_inputEdgeB[k])) {
            ZKLegacy::Api::debug_out("RacePath::FitSpline: path %u: lane point %zu is not finite, not fitted",
                                     static_cast<unsigned>(m_id), k);
            return false;
        }
    }
    const auto points = static_cast<int32_t>(n);
    std::vector<double> centre(3 * n);
    for (size_t k = 0; k < n; ++k) {
        centre[3 * k] = m_inputCentre[k].X;
        centre[3 * k + 1] = m_inputCentre[k].Y;
        centre[3 * k + 2] = m_inputCentre[k].Z;
    }
    const double previousLength = m_totalLength;
    std::vector<double> tangents;
    std::vector<double> chords;
    if (!SolveSplineTangents(centre, points, tangents, chords)) {
        return false;
    }
    int64_t written = 1;
    for (int32_t k = 0; k + 1 < points; ++k) {
        written += SegmentSamples(chords[k]);
    }
    if (written > kMaxWaypoints - m_count) {
        ZKLegacy::Api::debug_out("RacePath::FitSpline: path %u would sample %lld waypoints, more than %d; refused",
                                 static_cast<unsigned>(m_id), static_cast<long long>(written), kMaxWaypoints);
        m_totalLength = previousLength;
        return false;
    }
    const int32_t first = m_count;
    const auto count = static_cast<int32_t>(written);
    const size_t size = static_cast<size_t>(first) + static_cast<size_t>(count);
    m_edgeA.resize(size);
    m_edgeB.resize(size);
    m_centre.resize(size);
    m_waypoint.resize(size);
    m_direction.resize(size);
    m_turnAngle.resize(size);
    m_piece.resize(size);
    m_marker.resize(size);
    m_segmentLength.resize(size);

    SampleSpline(points, tangents, chords, first);
    ClassifyCorners(first);
    CopyCentreLine(first, count);
    ComputeDirections(first, count);
    ComputeTurnAngles(first, count);
    ShapeDrivingLine(first, count);
    RelaxFoldedDrivingLine(first, count);
    ComputeDirections(first, count);
    ComputeTurnAngles(first, count);
    m_count += count;
    IndexControlPoints();
    return true;
}

void RacePath::IndexControlPoints()
{
    m_controlPointReach.resize(m_controlPoints.size());
    int32_t reach = INT32_MIN;
    for (size_t i = 0; i < m_controlPoints.size(); ++i) {
        reach = std::max(reach, m_controlPoints[i].waypointIndex);
        m_controlPointReach[i] = reach;
    }
}

bool RacePath::SolveSplineTangents(const std::vector<double>& points, int32_t n, std::vector<double>& tangents,
                                   std::vector<double>& chords)
{
    if (n < 2 || points.size() < 3 * static_cast<size_t>(n)) {
        ZKLegacy::Api::debug_out("RacePath::SolveSplineTangents: path %u has %d lane points, at least 2 are needed",
                                 static_cast<unsigned>(m_id), n);
        return false;
    }
    const auto at = [&points](int32_t k, int32_t d) { return points[3 * static_cast<size_t>(k) + d]; };
    chords.assign(n, 0.0);
    double total = 0.0;
    for (int32_t k = 0; k + 1 < n; ++k) {
        double squared = 0.0;
        for (int32_t d = 0; d < 3; ++d) {
            const double delta = at(k + 1, d) - at(k, d);
            squared += delta * delta;
        }
        chords[k] = std::sqrt(squared);
        if (!(chords[k] > 0.0) || !std::isfinite(chords[k])) {
            ZKLegacy::Api::debug_out("RacePath::SolveSplineTangents: path %u: lane points %d and %d %s, not fitted",
                                     static_cast<unsigned>(m_id), k, k + 1,
                                     chords[k] == 0.0 ? "coincide" : "are not finite");
            return false;
        }
        total += chords[k];
    }
    chords[n - 1] = n < 3 ? 0.0 : chords[n - 2];
    total += chords[n - 1];

    tangents.assign(3 * static_cast<size_t>(n), 0.0);
    const auto tangent = [&tangents](int32_t k, int32_t d) -> double& {
        return tangents[3 * static_cast<size_t>(k) + d];
    };
    for (int32_t d = 0; d < 3; ++d) {
        tangent(0, d) = (at(1, d) - at(0, d)) / chords[0];
        tangent(n - 1, d) = (at(n - 1, d) - at(n - 2, d)) / chords[n - 2];
    }

    // The interior derivatives X[k] = T[k] c[k] of a curve smooth to its
    // second derivative: one tridiagonal system, the same for every
    // dimension.
    const int32_t rows = n - 2;
    if (rows > 0) {
        std::vector<double> ratio(n, 0.0);
        for (int32_t k = 1; k <= rows; ++k) {
            ratio[k] = chords[k - 1] / chords[k];
        }
        std::vector<double> below(n, 0.0);
        std::vector<double> diagonal(n, 0.0);
        std::vector<double> above(n, 0.0);
        for (int32_t k = 1; k <= rows; ++k) {
            below[k] = k > 1 ? 1.0 : 0.0;
            diagonal[k] = 2.0 * ratio[k] * (ratio[k] + 1.0);
            above[k] = k < rows ? ratio[k] * ratio[k] * ratio[k + 1] : 0.0;
        }
        // Forward elimination of the subdiagonal.
        for (int32_t k = 2; k <= rows; ++k) {
            const double factor = below[k] / diagonal[k - 1];
            diagonal[k] -= factor * above[k - 1];
            below[k] = factor;
        }
        std::vector<double> solution(n, 0.0);
        for (int32_t d = 0; d < 3; ++d) {
            const auto delta = [&at](int32_t k, int32_t dim) { return at(k + 1, dim) - at(k, dim); };
            const auto rhsTerm = [&](int32_t k) {
                double value = 3.0 * delta(k, d);
                if (k == n - 2) {
                    value -= tangent(n - 1, d) * chords[n - 2];
                }
                return value;
            };
            std::vector<double> rhs(n, 0.0);
            for (int32_t k = 1; k <= rows; ++k) {
                rhs[k] = 2.0 * rhsTerm(k - 1) - 3.0 * delta(k - 1, d) + ratio[k] * ratio[k] * rhsTerm(k);
            }
            rhs[1] -= tangent(0, d) * chords[0];
            for (int32_t k = 2; k <= rows; ++k) {
                rhs[k] -= below[k] * rhs[k - 1];
            }
            for (int32_t k = rows; k >= 1; --k) {
                const double next = k < rows ? solution[k + 1] : 0.0;
                solution[k] = (rhs[k] - above[k] * next) / diagonal[k];
            }
            for (int32_t k = 1; k <= rows; ++k) {
                tangent(k, d) = solution[k] / chords[k];
            }
        }
    }
    for (double value : tangents) {
        if (!std::isfinite(value)) {
            ZKLegacy::Api::debug_out("RacePath::SolveSplineTangents: path %u: the tangents cannot be solved",
                                     static_cast<unsigned>(m_id));
            return false;
        }
    }
    m_totalLength = total;
    return true;
}

void RacePath::SampleSpline(int32_t n, const std::vector<double>& tangents, const std::vector<double>& chords,
                            int32_t first)
{
    const std::vector<vector3df>* curves[3] = {&m_inputEdgeA, &m_inputEdgeB, &m_inputCentre};
    std::vector<vector3df>* tables[3] = {&m_edgeA, &m_edgeB, &m_centre};
    int32_t index = first;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const auto samples = static_cast<int32_t>(SegmentSamples(chords[k]));
        // Each waypoint lies on the piece its segment's first lane point was
        // walked from (the piece a list walks again at its end included, and
        // the pieces of a path taken over).
        TrackItem* item = static_cast<size_t>(k) < m_inputPiece.size() ? m_inputPiece[k] : nullptr;
        for (int32_t c = 0; c < 3; ++c) {
            const vector3df& from = (*curves[c])[k];
            const vector3df& to = (*curves[c])[k + 1];
            RationalHermiteSegment segment{{from.X, from.Y, from.Z}, {to.X, to.Y, to.Z}, {}, {}};
            for (int32_t d = 0; d < 3; ++d) {
                segment.v0[d] = tangents[3 * static_cast<size_t>(k) + d] * chords[k];
                segment.v1[d] = tangents[3 * static_cast<size_t>(k + 1) + d] * chords[k + 1];
            }
            segment.Sample(samples, tables[c]->data() + index);
        }
        // The last segment's first waypoint carries the path's first marker.
        m_marker[index] = m_inputMarker[k + 2 == n ? 0 : k];
        m_piece[index] = item;
        for (int32_t s = 1; s <= samples; ++s) {
            m_marker[index + s] = 0;
            m_piece[index + s] = item;
        }
        PathControlPoint point;
        point.tangent = vector3df(static_cast<float>(tangents[3 * static_cast<size_t>(k)]),
                                  static_cast<float>(tangents[3 * static_cast<size_t>(k) + 1]),
                                  static_cast<float>(tangents[3 * static_cast<size_t>(k) + 2]));
        point.waypointIndex = index;
        m_controlPoints.push_back(point);
        index += samples;
    }
}

void RacePath::ClassifyCorners(int32_t first)
{
    const size_t begin = FirstControlPointFrom(m_controlPoints, first);
    const size_t end = m_controlPoints.size();
    if (begin == end) {
        return;
    }
    m_controlPoints[begin].cornerType = PathControlPoint::kNoCorner;
    m_controlPoints[end - 1].cornerType = PathControlPoint::kNoCorner;
    for (size_t i = begin + 1; i + 1 < end; ++i) {
        vector3df t = m_controlPoints[i].tangent;
        const vector3df& u = m_controlPoints[i + 1].tangent;
        if (std::fabs(u.Y) > kSlopedTangentY) {
            // On a sloped road the turn is measured in the road's plane.
            // The driving line is not copied yet: its centre gives the
            // road's cross direction.
            const int32_t j = m_controlPoints[i + 1].waypointIndex;
            const vector3df across = UnitVector(m_centre[j] - m_edgeB[j]);
            const vector3df normal = u.crossProduct(across);
            const float normalSquared = normal.getLengthSQ();
            if (normalSquared > 0.0f) {
                t -= normal * (t.dotProduct(normal) / normalSquared);
            }
        }
        const double cosine = UnitVector(t).dotProduct(UnitVector(u));
        int32_t type = PathControlPoint::kNoCorner;
        if (cosine < kCornerCosine && t.Y < kClimbingTangentY) {
            const bool positive = t.crossProduct(u).Y > 0.0f;
            type = CornerType(positive, m_controlPoints[i - 1].cornerType);
        }
        m_controlPoints[i].cornerType = type;
    }
}

void RacePath::CopyCentreLine(int32_t first, int32_t n)
{
    const int32_t last = first + n - 1;
    for (int32_t i = first; i <= last; ++i) {
        m_waypoint[i] = m_centre[i];
    }
    for (int32_t i = first; i < last; ++i) {
        m_segmentLength[i] = (m_waypoint[i + 1] - m_waypoint[i]).getLength();
    }
    m_segmentLength[last] = 0.0f;
}

void RacePath::ComputeDirections(int32_t first, int32_t n)
{
    const int32_t last = first + n - 1;
    for (int32_t i = first; i < last; ++i) {
        const vector3df step = m_waypoint[i + 1] - m_waypoint[i];
        m_segmentLength[i] = step.getLength();
        vector3df direction = UnitVector(step);
        // A line folding back on itself keeps its heading.
        if (i > first && direction.dotProduct(m_direction[i - 1]) < 0.0f) {
            direction = m_direction[i - 1];
        }
        m_direction[i] = direction;
    }
    m_segmentLength[last] = 0.0f;
    m_direction[last] = last > first ? m_direction[last - 1] : vector3df();
}

void RacePath::ComputeTurnAngles(int32_t first, int32_t n)
{
    const int32_t last = first + n - 1;
    for (int32_t i = first; i < last; ++i) {
        const vector3df& from = m_direction[i];
        const vector3df& to = m_direction[i + 1];
        if (from.getLengthSQ() == 0.0f || to.getLengthSQ() == 0.0f) {
            m_turnAngle[i] = 0.0f;
            continue;
        }
        const double cosine = std::clamp<double>(UnitVector(from).dotProduct(UnitVector(to)), 0.0, 1.0);
        const auto angle = static_cast<float>(std::acos(cosine) * kRadiansToDegrees);
        m_turnAngle[i] = to.crossProduct(from).Y > 0.0f ? -angle : angle;
    }
    m_turnAngle[last] = 0.0f;
}

void RacePath::ShapeDrivingLine(int32_t first, int32_t n)
{
    // A path this short has no room to return to the centre line: it stays
    // on it.
    if (n <= kEndWaypoints) {
        return;
    }
    const size_t begin = FirstControlPointFrom(m_controlPoints, first);
    if (begin == m_controlPoints.size()) {
        return;
    }
    const int32_t last = first + n - 1;
    const int32_t endStart = first + n - kEndWaypoints;
    m_controlPoints.back().waypointIndex = last;
    while (m_controlPoints.size() > begin && m_controlPoints.back().waypointIndex > endStart) {
        m_controlPoints.pop_back();
    }
    PathControlPoint end;
    end.waypointIndex = endStart;
    end.cornerType = PathControlPoint::kEnd;
    m_controlPoints.push_back(end);

    DrivingLineShaper shaper(m_waypoint, m_edgeB, m_direction, m_segmentLength, m_turnAngle, m_controlPoints, last);
    shaper.Run(begin, first);
}

bool RacePath::DrivingLineFolds(int32_t i) const
{
    const vector3df line = m_waypoint[i + 1] - m_waypoint[i];
    const vector3df centre = m_centre[i + 1] - m_centre[i];
    const float scale = line.getLength() * centre.getLength();
    // A centre segment of no length tells nothing; a line segment of none
    // folds (two waypoints on one point give the table no direction).
    return scale == 0.0f ? centre.getLengthSQ() > 0.0f : line.dotProduct(centre) < kLineFoldCosine * scale;
}

void RacePath::RelaxFoldedDrivingLine(int32_t first, int32_t n)
{
    const int32_t last = first + n - 1;
    for (int32_t pass = 0; pass < kLineRelaxPasses; ++pass) {
        std::vector<int32_t> folds;
        for (int32_t i = first; i < last; ++i) {
            if (DrivingLineFolds(i)) {
                folds.push_back(i);
            }
        }
        if (folds.empty()) {
            return;
        }
        // The line's offset from the centre shrinks round each fold, fully
        // on the fold and less further off, so that it stays smooth; the
        // last pass puts the folded stretch on the centre line.
        const float keep = pass + 1 < kLineRelaxPasses ? 0.5f : 0.0f;
        std::vector<float> scale(static_cast<size_t>(n), 1.0f);
        for (const int32_t fold : folds) {
            for (int32_t j = std::max(first, fold - kLineRelaxReach); j <= std::min(last, fold + 1 + kLineRelaxReach);
                 ++j) {
                const int32_t from = j < fold ? fold - j : std::max(0, j - fold - 1);
                const float weight = 1.0f - static_cast<float>(from) / static_cast<float>(kLineRelaxReach + 1);
                float& s = scale[static_cast<size_t>(j - first)];
                s = std::min(s, 1.0f - (1.0f - keep) * weight);
            }
        }
        for (int32_t j = first; j <= last; ++j) {
            const float s = scale[static_cast<size_t>(j - first)];
            if (s < 1.0f) {
                m_waypoint[j] = m_centre[j] + (m_waypoint[j] - m_centre[j]) * s;
            }
        }
    }
}

void RacePath::AddStartSegment(const tessel::core::vector3df& point, const tessel::core::vector3df& direction)
{
    const vector3df forward = UnitVector(direction);
    const vector3df side = forward.crossProduct(vector3df(0.0f, 1.0f, 0.0f));
    const float halfWidth = kTileUnits / 2.0f;
    m_inputEdgeA.push_back(point - side * halfWidth);
    m_inputEdgeB.push_back(point + side * halfWidth);
    m_endDirection = forward;
}

void RacePath::ExtendStraight()
{
    if (m_inputEdgeA.empty() || m_inputEdgeB.empty()) {
        ZKLegacy::Api::debug_out("RacePath::ExtendStraight: path %u has no segment to extend",
                                 static_cast<unsigned>(m_id));
        return;
    }
    const vector3df step = m_endDirection * kTileUnits;
    const vector3df edgeA = m_inputEdgeA.back() + step;
    const vector3df edgeB = m_inputEdgeB.back() + step;
    m_inputEdgeA.push_back(edgeA);
    m_inputEdgeB.push_back(edgeB);
}
