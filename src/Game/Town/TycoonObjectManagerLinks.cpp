// The object manager's track links: lane ends of neighbouring pieces joined
// into circuits, lanes oriented from the start piece, routes ordered for the
// track editor, split pieces swapped for the variant their neighbours need,
// town roads joined through their connection points, and the lane paths the
// race follows.
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/Commons.h"

namespace {

// Start flags: the start piece, and the two start orientations the editor
// sets.
constexpr uint32_t kFlagStartForward = 8;
constexpr uint32_t kFlagStartBackward = 16;
// Relations between footprints allow this much slack (cells).
constexpr float kFootprintSlack = 0.1f;
// A connection point's probe reaches this far from the road's position.
constexpr float kRoadProbeUnits = 600.0f;
// Dirt track templates carry this element type and this name suffix.
constexpr int32_t kDirtType = 1;
constexpr const char* kDirtSuffix = "_DIRT";

// neighbours is the number of track pieces that must share an edge with the split piece. The two
// octants, in the numbering of directionOctant, say where the lane ends of two of those neighbours
// lie from its centre at rotation 0. The first row needs three neighbours with ends at octants 5
// (-x, +z) and 3 (+x, +z).
struct SplitVariant {
    const char* name;
    int32_t neighbours;
    int32_t octantA;
    int32_t octantB;
};
constexpr SplitVariant kSplitVariants[] = {
    {"RD_SPLIT_STRAIGHT", 3, 5, 3},      {"RD_SPLIT_RIGHT", 3, 3, 0},     {"RD_SPLIT_LEFT", 3, 5, 0},
    {"RD_SPLIT_4WAY_STRAIGHT", 4, 0, 4}, {"RD_SPLIT_4WAY_TURN", 4, 6, 4},
};

// sx and sz are the centre distances at which two footprints just touch along each axis; dx and dz
// are the actual distances. All four are in cells and height plays no part. A one-cell and a
// two-cell footprint touch at (1 + 2) / 2 = 1.5.
struct Spans {
    float sx;
    float sz;
    float dx;
    float dz;
};

Spans SpansOf(TycoonObject& p, TycoonObject& q)
{
    const TycoonObject::Footprint& fp = p.GetFootprint();
    const TycoonObject::Footprint& fq = q.GetFootprint();
    return {static_cast<float>(fp.x + fq.x) / 2.0f, static_cast<float>(fp.z + fq.z) / 2.0f,
            std::fabs(p.GetPosition().X - q.GetPosition().X), std::fabs(p.GetPosition().Z - q.GetPosition().Z)};
}

// Both axes must fall short of touching by more than the slack. Two 1 x 1 pieces a whole cell
// apart have d = s = 1, which is not below 0.9, so pieces side by side do not count as
// overlapping.
bool Overlaps(const Spans& s)
{
    return s.dx < s.sx - kFootprintSlack && s.dz < s.sz - kFootprintSlack;
}

// The footprints touch on one axis and overlap on the other. With 1 x 1 pieces at dx = 1, dz = 0
// the first half holds: |1 - 1| < 0.1 and 0 < 0.9. At dx = 1, dz = 1 neither half holds, and the
// pair is left to CornerNeighbours.
bool EdgeNeighbours(const Spans& s)
{
    return (std::fabs(s.dx - s.sx) < kFootprintSlack && s.dz < s.sz - kFootprintSlack) ||
           (std::fabs(s.dz - s.sz) < kFootprintSlack && s.dx < s.sx - kFootprintSlack);
}

bool CornerNeighbours(const Spans& s)
{
    return std::fabs(s.dx - s.sx) < kFootprintSlack && std::fabs(s.dz - s.sz) < kFootprintSlack;
}

bool StartsWith(std::string_view name, std::string_view prefix)
{
    return name.substr(0, prefix.size()) == prefix;
}

PieceConnector* LastExit(LanePath& path)
{
    return path.lanes.empty() ? nullptr : path.lanes.back()->GetExitConnector();
}

PieceConnector* FirstEntry(LanePath& path)
{
    return path.lanes.empty() ? nullptr : path.lanes.front()->GetEntryConnector();
}

// Both ends exist and lie on one point.
bool EndsMeet(const PieceConnector* exit, const PieceConnector* entry)
{
    return exit != nullptr && entry != nullptr &&
           TycoonObjectManager::SamePoint(TycoonObjectManager::ConnectorPoint(*exit),
                                          TycoonObjectManager::ConnectorPoint(*entry));
}

void ClearLink(PieceConnector& end)
{
    // The partner's back link is cleared only if it still points here. A partner that has since
    // been joined to another end keeps that newer link.
    if (end.link != nullptr) {
        if (end.link->link == &end) {
            end.link->link = nullptr;
        }
        end.link = nullptr;
    }
}

// The race path reads a point's rotation turned half round about up (its +z
// facing back along the way the points run).
std::vector<PiecePathPoint> RacePathPoints(const std::vector<PiecePathPoint>& points)
{
    tessel::core::quaternion halfTurn;
    halfTurn.fromAngleAxis(3.14159265f, tessel::core::vector3df(0.0f, 1.0f, 0.0f));
    // The turn is applied to a copy, so the lane's own points stay as they are and collecting the
    // paths again does not turn them twice.
    std::vector<PiecePathPoint> turned = points;
    for (PiecePathPoint& point : turned) {
        point.rotation = halfTurn * point.rotation;
    }
    return turned;
}

// The border between cells nearest to coordinate c, measured from the
// piece's position, and how far it is. Along an axis of an odd number of
// cells the piece's cells are centred on whole numbers; along an even one
// (a special road two cells long) its position is a border between two of
// them, and its lanes end beside its outer edge, where its neighbours' do.
float NearestBorder(float c, int32_t cells, float& distance)
{
    // On an even axis only the two outer edges count: with 2 cells, c = 0.9 gives border 1.0 at
    // distance 0.1, and c = 0.4 also gives 1.0, at distance 0.6. An exact 0 goes to the positive
    // edge.
    if (cells > 0 && cells % 2 == 0) {
        const float edge = static_cast<float>(cells) / 2.0f;
        const float border = c < 0.0f ? -edge : edge;
        distance = std::fabs(c - border);
        return border;
    }
    // On an odd axis the borders lie on the halves, so c = 0.48 gives 0.5 at distance 0.02 and c =
    // -0.47 gives floor(-0.47) + 0.5 = -0.5 at distance 0.03. The distance is at most 0.5, reached
    // when c is a whole number.
    const float border = std::floor(c) + 0.5f;
    distance = std::fabs(c - border);
    return border;
}

TycoonObject::Footprint FootprintOf(const PieceConnector& connector)
{
    return connector.owner != nullptr ? connector.owner->GetFootprint() : TycoonObject::Footprint{};
}

}  // namespace

// Snaps a lane end to the cell border it lies beside, so that the ends of two touching pieces fall
// on one point although neither was placed exactly. An end at 0.48 on a piece at x = 3 and one at
// -0.47 on a piece at x = 4 both come out at x = 3.5. The result is in cells. The piece's rotation
// is not applied here, so the connector's position has to be turned with the piece already.
tessel::core::vector3df TycoonObjectManager::ConnectorPoint(const PieceConnector& connector)
{
    tessel::core::vector3df point = connector.position;
    float dx = 0.0f;
    float dz = 0.0f;
    const TycoonObject::Footprint cells = FootprintOf(connector);
    const float bx = NearestBorder(point.X, cells.x, dx);
    const float bz = NearestBorder(point.Z, cells.z, dz);
    // Only the axis closer to a border is snapped; the other coordinate says where along that
    // border the lane crosses and must survive, or parallel lanes on one side would merge into one
    // point. A tie goes to X.
    if (dx <= dz) {
        point.X = bx;
    } else {
        point.Z = bz;
    }
    return connector.owner != nullptr ? connector.owner->GetPosition() + point : point;
}

// Numbers the side an end lies on as 0 for -x, 1 for -z, 2 for +x and 3 for +z. It picks the axis
// by the same rule as ConnectorPoint, ties included, so the side agrees with the border the point
// is snapped to. An end at (0.48, 0.1) is 0.02 from an x border and 0.4 from a z border, which
// gives side 2.
uint8_t TycoonObjectManager::ConnectorSide(const PieceConnector& connector)
{
    float dx = 0.0f;
    float dz = 0.0f;
    const TycoonObject::Footprint cells = FootprintOf(connector);
    const float bx = NearestBorder(connector.position.X, cells.x, dx);
    const float bz = NearestBorder(connector.position.Z, cells.z, dz);
    if (dx <= dz) {
        return bx > 0.0f ? 2 : 0;
    }
    return bz > 0.0f ? 3 : 1;
}

// The distance takes in height as well, so ends that lie above one another are joined only if
// their heights differ by less than kLinkDistance.
bool TycoonObjectManager::SamePoint(const tessel::core::vector3df& a, const tessel::core::vector3df& b)
{
    return a.getDistanceFrom(b) < kLinkDistance;
}

// Eight directions counted from 0 at -z through 2 at +x and 4 at +z to 6 at -x, with the diagonals
// on the odd numbers. An axis counts only beyond the dead zone: (0.5, 0.1) gives 2 and (-0.5, 0.5)
// gives 5. A point inside the dead zone on both axes falls through to 6.
int32_t TycoonObjectManager::directionOctant(float x, float z)
{
    constexpr float kDeadZone = 0.25f;
    if (z < -kDeadZone) {
        return x > kDeadZone ? 1 : (x < -kDeadZone ? 7 : 0);
    }
    if (z > kDeadZone) {
        return x > kDeadZone ? 3 : (x < -kDeadZone ? 5 : 4);
    }
    return x > kDeadZone ? 2 : 6;
}

// Cuts the piece's lanes off from their neighbours. The pieces it is linked to must still exist at
// this point, since ClearLink writes through each link. Exit marks are left alone; relinkTrack
// sets those anew through orientAllTracks.
void TycoonObjectManager::unlinkTrack(TrackItem* piece)
{
    if (piece == nullptr) {
        return;
    }
    for (const std::unique_ptr<PieceSegment>& lane : piece->GetSegments()) {
        for (PieceConnector* end : {&lane->endConnector, &lane->startConnector}) {
            end->status = PieceConnector::kStatusNone;
            ClearLink(*end);
        }
    }
    // Lane paths hold the lanes of the pieces they cross: a changed link
    // leaves them stale.
    if (!piece->GetSegments().empty()) {
        DataManager* data = DataManager::GetInstance();
        data->lane_paths.clear();
        data->side_paths.clear();
        m_LanePathsValid = false;
    }
}

// Joins one end to an end of another piece on the same point, looking through every track piece.
// The search does not stop at a hit, so where several ends share the point the last one in track
// order is the partner. Finding none leaves the end's link as it was, which is why relinkTrack
// unlinks first.
void TycoonObjectManager::linkLaneEnd(PieceConnector* end)
{
    if (end == nullptr || end->owner == nullptr) {
        return;
    }
    const tessel::core::vector3df point = ConnectorPoint(*end);
    const int32_t ownId = end->owner->GetId();
    for (const std::unique_ptr<TrackItem>& other : CurrentTracks()) {
        // Lanes of one piece may end on the same point, as at a split; they must not be linked to
        // each other.
        if (other->GetId() == ownId) {
            continue;
        }
        for (const std::unique_ptr<PieceSegment>& lane : other->GetSegments()) {
            for (PieceConnector* candidate : {&lane->endConnector, &lane->startConnector}) {
                if (!SamePoint(point, ConnectorPoint(*candidate))) {
                    continue;
                }
                // A later match takes over: the earlier partners of both
                // ends lose their back links first, so that no end keeps
                // pointing at one that has moved on (or is deleted).
                ClearLink(*end);
                ClearLink(*candidate);
                end->link = candidate;
                candidate->link = end;
                end->status = PieceConnector::kStatusNone;
                candidate->status = PieceConnector::kStatusNone;
            }
        }
    }
}

void TycoonObjectManager::relinkTrack(TrackItem* piece)
{
    if (piece == nullptr) {
        return;
    }
    unlinkTrack(piece);
    for (const std::unique_ptr<PieceSegment>& lane : piece->GetSegments()) {
        linkLaneEnd(&lane->endConnector);
        linkLaneEnd(&lane->startConnector);
    }
    // Orientation runs along the links, so it comes after all of them are made. It is redone for
    // the whole track because one changed piece can open or close the way to many others.
    orientAllTracks();
}

void TycoonObjectManager::clearTrackDirections()
{
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        for (const std::unique_ptr<PieceSegment>& lane : piece->GetSegments()) {
            lane->endConnector.exit = 0;
            lane->startConnector.exit = 0;
        }
    }
}

// Starts from a clean slate, since propagateDirection stops at any lane that already has an exit
// mark and old marks would block it. Pieces without a start flag pass through orientFromPiece
// without effect; the others get their direction from the walk.
void TycoonObjectManager::orientAllTracks()
{
    clearTrackDirections();
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        if (piece->GetSegments().size() == 1 && !piece->GetSegments().front()->IsOriented()) {
            orientFromPiece(piece.get());
        }
    }
}

void TycoonObjectManager::orientFromPiece(TrackItem* piece)
{
    if (piece == nullptr || piece->GetSegments().size() != 1) {
        return;
    }
    PieceSegment& lane = *piece->GetSegments().front();
    // In an exit mark 1 means the lane is left through that end and 0 that it is entered there.
    // The first call walks onward from the start and the second walks back from it, so an open
    // track is oriented on both sides of the start.
    if (piece->HasAnyFlag(TycoonObject::kFlagStart | kFlagStartForward)) {
        propagateDirection(&lane.startConnector, 0);
        propagateDirection(&lane.endConnector, 1);
    } else if (piece->HasAnyFlag(kFlagStartBackward)) {
        propagateDirection(&lane.startConnector, 1);
        propagateDirection(&lane.endConnector, 0);
    }
}

// Marks an end, gives its twin the opposite value and crosses the twin's link to the next piece,
// whose end takes the same value again. From a start end marked 0, the twin gets 1, the linked end
// 0, its twin 1, and so on along the track.
void TycoonObjectManager::propagateDirection(PieceConnector* end, uint8_t value)
{
    while (end != nullptr) {
        PieceConnector* twin = end->twin;
        end->exit = value;
        if (twin != nullptr) {
            twin->exit = value == 0 ? 1 : 0;
        }
        end = twin != nullptr ? twin->link : nullptr;
        // A mark of 0 looks the same as no mark, so both ends of the next lane are checked for a
        // 1. On a closed circuit this is what ends the walk: it comes back to the start lane and
        // finds its exit already set.
        if (end == nullptr || end->exit != 0 || (end->twin != nullptr && end->twin->exit != 0)) {
            return;
        }
    }
}

// The mask chooses relations by 1 (overlapping), 2 (sharing an edge) and 4 (touching at a corner),
// and kinds by 8 (track pieces only) and 16 (everything but track pieces). 2 + 8 asks for track
// pieces across an edge. Without a relation bit, or with both 8 and 16, nothing is found. The
// object itself is left out.
bool TycoonObjectManager::findNeighbours(std::vector<TycoonObject*>& out, TycoonObject* object, int32_t mask)
{
    out.clear();
    if (object == nullptr) {
        return false;
    }
    const int32_t count = getNumObjects();
    for (int32_t i = 0; i < count; ++i) {
        TycoonObject* other = getObjectFromIndex(i);
        if (other == nullptr || other == object) {
            continue;
        }
        const bool isPiece = other->AsTrackItem() != nullptr;
        if (((mask & 8) != 0 && !isPiece) || ((mask & 16) != 0 && isPiece)) {
            continue;
        }
        const Spans spans = SpansOf(*object, *other);
        if (Overlaps(spans)) {
            if ((mask & 1) != 0) {
                out.push_back(other);
            }
        } else if (EdgeNeighbours(spans)) {
            if ((mask & 2) != 0) {
                out.push_back(other);
            }
        } else if (CornerNeighbours(spans) && (mask & 4) != 0) {
            out.push_back(other);
        }
    }
    return !out.empty();
}

// Puts the pieces of a group in driving order, beginning with its single start piece. It succeeds
// only if every piece of the group fits into one unbroken run; on failure out may hold a partial
// route, so its contents count only when the result is true.
bool TycoonObjectManager::orderRoute(std::vector<TrackItem*>& out, int32_t groupId)
{
    out.clear();
    std::vector<TrackItem*> candidates;
    TrackItem* start = nullptr;
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        if (piece->GetGroupId() != groupId) {
            continue;
        }
        candidates.push_back(piece.get());
        if (piece->HasAnyFlag(kFlagStartForward | kFlagStartBackward | TycoonObject::kFlagStart)) {
            if (start != nullptr) {
                return false;  // two starts in one group
            }
            start = piece.get();
        }
    }
    if (candidates.empty() || start == nullptr) {
        return false;
    }
    if (groupId == 0) {
        // Back to the piece just past the last split piece behind the
        // start, so that the route ends on that split piece.
        TrackItem* walked = start;
        // The step limit ends the walk even if the previous pieces run in a ring that does not
        // come back to the start.
        for (size_t steps = 0; steps < candidates.size(); ++steps) {
            TrackItem* previous = walked->getPreviousPiece(0);
            if (previous == nullptr || previous == start || previous->IsSplit() ||
                previous->getPreviousPiece(0) == nullptr) {
                break;
            }
            walked = previous;
        }
        start = walked;
    }
    const auto take = [&](TrackItem* piece) {
        out.push_back(piece);
        candidates.erase(std::remove(candidates.begin(), candidates.end(), piece), candidates.end());
    };
    take(start);
    if (groupId == 0) {
        // In a closed circuit both the piece after the start and the last one border on it, which
        // the loop below would take for a branch. Taking the next piece by its link settles the
        // direction first. Other groups have no such step, so their start must have just one
        // neighbour within the group.
        TrackItem* next = start->getNextPiece(0);
        if (next == nullptr) {
            return false;
        }
        take(next);
    }
    while (!candidates.empty()) {
        TrackItem* found = nullptr;
        for (TrackItem* candidate : candidates) {
            // From here on the order rests on footprints and not on links: exactly one piece still
            // untaken may share an edge with the last one. Pieces already taken have left
            // candidates, so the run cannot turn back on itself.
            if (!EdgeNeighbours(SpansOf(*out.back(), *candidate))) {
                continue;
            }
            if (found != nullptr) {
                return false;  // a branch
            }
            found = candidate;
        }
        if (found == nullptr) {
            return false;  // a gap
        }
        take(found);
    }
    return true;
}

// Finds the variant and rotation whose two octants match where the neighbours' lanes meet the
// piece. The caller must go on with the returned pointer: it is the same piece if nothing was
// swapped, the new one after a swap, and null if the replacement failed.
TrackItem* TycoonObjectManager::substituteSplitPiece(TrackItem* piece, TrackItem* neighbourA, TrackItem* neighbourB)
{
    if (piece == nullptr || neighbourA == nullptr || neighbourB == nullptr || !piece->IsSplit() ||
        !EdgeNeighbours(SpansOf(*piece, *neighbourA)) || !EdgeNeighbours(SpansOf(*piece, *neighbourB))) {
        return piece;
    }
    const tessel::core::vector3df centre = piece->GetWorldPosition();
    // The end of the neighbour's first lane nearest to the piece.
    const auto nearestEnd = [&centre](TrackItem* neighbour) -> const PieceConnector* {
        if (neighbour->GetSegments().empty()) {
            return nullptr;
        }
        const PieceSegment& lane = *neighbour->GetSegments().front();
        // Connector points are in cells while the centre is in world units, so they are scaled up
        // for this comparison. octantOf goes the other way and divides the centre, because the
        // dead zone of directionOctant is meant in cells.
        const float toA = (ConnectorPoint(lane.endConnector) * TycoonObject::kCellUnits).getDistanceFromSQ(centre);
        const float toB = (ConnectorPoint(lane.startConnector) * TycoonObject::kCellUnits).getDistanceFromSQ(centre);
        return toB < toA ? &lane.startConnector : &lane.endConnector;
    };
    const PieceConnector* endA = nearestEnd(neighbourA);
    const PieceConnector* endB = nearestEnd(neighbourB);
    if (endA == nullptr || endB == nullptr) {
        return piece;
    }
    const auto octantOf = [&centre](const PieceConnector* end) {
        const tessel::core::vector3df d = ConnectorPoint(*end) - centre / TycoonObject::kCellUnits;
        return directionOctant(d.X, d.Z);
    };
    const int32_t dA = octantOf(endA);
    const int32_t dB = octantOf(endB);
    std::vector<TycoonObject*> neighbours;
    findNeighbours(neighbours, piece, 2 + 8);
    const auto n = static_cast<int32_t>(neighbours.size());
    for (const SplitVariant& variant : kSplitVariants) {
        if (variant.neighbours != n) {
            continue;
        }
        int32_t a = variant.octantA;
        int32_t b = variant.octantB;
        for (int32_t rotation = 0; rotation < 4; ++rotation) {
            // The neighbours may be given in either order, so both pairings are tried. The octants
            // are turned once per round, and the round that matches is the rotation the
            // replacement receives.
            if ((a == dA && b == dB) || (a == dB && b == dA)) {
                std::string name = variant.name;
                // A dirt piece stays dirt only if a dirt template of that variant exists;
                // otherwise the plain variant is used.
                if (piece->IsElementType(kDirtType) &&
                    DataManager::GetInstance()->GetElementType(name + kDirtSuffix) >= 0) {
                    name += kDirtSuffix;
                }
                // Everything needed from the old piece has been read by now, and it is not touched
                // after this call.
                TycoonObject* replacement = replaceObject(piece, name);
                if (replacement == nullptr) {
                    return nullptr;
                }
                setObjectRotation(replacement, rotation);
                return replacement->AsTrackItem();
            }
            a = turnOctant(a);
            b = turnOctant(b);
        }
    }
    return piece;
}

// The probe stands in for a vertical pick down through the point: the road
// piece whose 2 x 2 cells hold it.
void TycoonObjectManager::linkTownRoad(TownTrackItem* road)
{
    if (road == nullptr) {
        return;
    }
    road->UpdateLanePoints();
    const tessel::core::vector3df centre = road->GetWorldPosition();
    for (TownTrackItem::RoadLanePoint& point : road->GetLanePoints()) {
        tessel::core::vector3df direction = point.worldPosition - centre;
        direction.Y = 0.0f;
        // A point right above or below the centre has no direction; skipping the division avoids
        // dividing by zero and leaves the probe at the centre.
        if (direction.getLengthSQ() > 0.0f) {
            direction = direction * (1.0f / direction.getLength());
        }
        const tessel::core::vector3df probe = centre + direction * kRoadProbeUnits;
        for (const std::unique_ptr<TownTrackItem>& other : DataManager::GetInstance()->townTracks) {
            if (other.get() == road || !StartsWith(other->GetTemplateName(), TycoonObjectManager::kTownRoadPrefix)) {
                continue;
            }
            const tessel::core::vector3df at = other->GetWorldPosition();
            const float halfX = static_cast<float>(other->GetFootprint().x) * TycoonObject::kCellUnits / 2.0f;
            const float halfZ = static_cast<float>(other->GetFootprint().z) * TycoonObject::kCellUnits / 2.0f;
            if (std::fabs(probe.X - at.X) <= halfX && std::fabs(probe.Z - at.Z) <= halfZ) {
                point.link = other.get();
                // The other road's points are brought up to date before it looks for its own side
                // of the connection.
                other->UpdateLanePoints();
                other->LinkWith(road);
                break;
            }
        }
    }
}

// Walks the lanes from the start piece and gathers them in lane_paths. The start must have been
// oriented beforehand, as its exit tells the walk which way to leave.
void TycoonObjectManager::buildLanePaths(TrackItem* start)
{
    DataManager* data = DataManager::GetInstance();
    data->lane_paths.clear();
    data->side_paths.clear();
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        for (const std::unique_ptr<PieceSegment>& lane : piece->GetSegments()) {
            lane->endConnector.status = PieceConnector::kStatusNone;
            lane->startConnector.status = PieceConnector::kStatusNone;
            // The start keeps its marks as the seed of the walk. The others lose theirs, because
            // extendLanePath takes an exit mark on an end it enters as a lane met the wrong way
            // round.
            if (piece.get() != start) {
                lane->endConnector.exit = 0;
                lane->startConnector.exit = 0;
            }
        }
    }
    m_LanePathsValid = true;
    if (start == nullptr || start->GetSegments().empty()) {
        m_LanePathsValid = false;
        return;
    }
    std::deque<PieceSegment*> queue{start->GetSegments().front().get()};
    // Shared by all the paths of one build, so that a fork reached again by a later path does not
    // put its lanes in the queue twice.
    std::vector<PieceConnector*> forks;
    while (!queue.empty()) {
        auto path = std::make_unique<LanePath>();
        path->lanes.push_back(queue.front());
        queue.pop_front();
        std::vector<PieceSegment*> more;
        const bool open = extendLanePath(*path, more, forks);
        queue.insert(queue.end(), more.begin(), more.end());
        // A fork's path into nothing is dropped; the start's own path is
        // kept, so that finishing finds the circuit open and marks it.
        if (path->lanes.empty() || (open && !data->lane_paths.empty())) {
            continue;
        }
        if (data->lane_paths.empty()) {
            data->lane_paths.push_back(std::move(path));
        } else {
            std::vector<PieceSegment*>& first = data->lane_paths.front()->lanes;
            // Fork paths are appended to the first path's lanes, in the order they left the queue,
            // so lane_paths holds at most one path after the build.
            first.insert(first.end(), path->lanes.begin(), path->lanes.end());
        }
    }
}

// Follows the links from the path's last lane, adding lanes until it must stop. The result is true
// only if it ran out at an end with no partner. A closed circuit, a fork, a wrong-way lane and the
// lane limit all give false, and of these only the wrong-way lane clears m_LanePathsValid.
bool TycoonObjectManager::extendLanePath(LanePath& path, std::vector<PieceSegment*>& queue,
                                         std::vector<PieceConnector*>& forks)
{
    TycoonObject* const startPiece = getFirstFlaggedObject();
    // Each step takes one lane on; a circuit cannot hold more lanes than
    // the pieces have, which bounds the walk even over bad links.
    size_t lanesLeft = 0;
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        lanesLeft += piece->GetSegments().size();
    }
    while (lanesLeft-- > 0) {
        PieceConnector* exit = path.lanes.back()->GetExitConnector();
        if (exit == nullptr || exit->link == nullptr) {
            return true;  // a path into nothing
        }
        if (exit->connectionCount > 1) {
            if (std::find(forks.begin(), forks.end(), exit) != forks.end()) {
                return false;
            }
            forks.push_back(exit);
        }
        PieceConnector* entry = exit->link;
        TrackItem* next = entry->owner;
        // Tested before the closing check on purpose: reaching the start through its entry closes
        // the circuit, but reaching it through its exit means the track comes back the wrong way
        // round.
        if (entry->exit == 1) {
            entry->status = PieceConnector::kStatusAgainstOrientation;
            m_LanePathsValid = false;
            return false;
        }
        if (next == nullptr || next == startPiece) {
            return false;  // the circuit is closed
        }
        bool continued = false;
        for (const std::unique_ptr<PieceSegment>& lane : next->GetSegments()) {
            if (!lane->HasConnector(entry)) {
                continue;
            }
            PieceConnector* far = entry == &lane->endConnector ? &lane->startConnector : &lane->endConnector;
            // Marking the far end as the exit lets the next round leave the lane there, and lets a
            // later path that comes in through that end be recognised as going against it.
            entry->exit = 0;
            far->exit = 1;
            // At a fork the path itself ends. Each lane that holds the entry goes into the queue
            // and starts a path of its own, so no single lane is favoured here.
            if (entry->connectionCount > 1 || exit->connectionCount > 1) {
                queue.push_back(lane.get());
                continue;
            }
            path.lanes.push_back(lane.get());
            continued = true;
            break;
        }
        if (!continued) {
            return false;
        }
    }
    return false;
}

// Checks that the paths close into a circuit, moves those that lead nowhere to side_paths and
// orders the rest. With silent set it only answers the question: the result is returned, but
// m_LanePathsValid ends up false and neither an open start nor side paths are marked.
bool TycoonObjectManager::finishLanePaths(bool silent)
{
    DataManager* data = DataManager::GetInstance();
    std::vector<std::unique_ptr<LanePath>>& paths = data->lane_paths;
    if (!paths.empty() && !paths.front()->lanes.empty()) {
        PieceConnector* firstEntry = FirstEntry(*paths.front());
        LanePath* closing = nullptr;
        for (const std::unique_ptr<LanePath>& path : paths) {
            // The circuit is closed if some path ends where the first one begins. With a single
            // path this is the path itself, its last exit meeting its own first entry.
            if (EndsMeet(LastExit(*path), firstEntry)) {
                closing = path.get();
                break;
            }
        }
        if (closing == nullptr) {
            if (!silent && firstEntry != nullptr) {
                firstEntry->status = PieceConnector::kStatusOpenStart;
            }
            m_LanePathsValid = false;
        }
        if (m_LanePathsValid) {
            // A path that no path continues leads nowhere: set aside.
            for (size_t i = paths.size(); i-- > 0;) {
                PieceConnector* exit = LastExit(*paths[i]);
                const bool continued = std::any_of(paths.begin(), paths.end(), [exit](const auto& other) {
                    return EndsMeet(exit, FirstEntry(*other));
                });
                if (!continued && paths[i].get() != closing) {
                    data->side_paths.push_back(std::move(paths[i]));
                    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            std::vector<LanePath*> order;
            chainPaths(order, closing);
            std::vector<std::unique_ptr<LanePath>> ordered;
            for (LanePath* path : order) {
                for (std::unique_ptr<LanePath>& owned : paths) {
                    // Moving a path out leaves a null in its slot; the loop after this one skips
                    // those and hands what remains to side_paths, so no path is lost.
                    if (owned.get() == path) {
                        ordered.push_back(std::move(owned));
                    }
                }
            }
            for (std::unique_ptr<LanePath>& owned : paths) {
                if (owned) {
                    data->side_paths.push_back(std::move(owned));
                }
            }
            paths = std::move(ordered);
        }
    } else {
        // Nothing was walked: no circuit to race on.
        m_LanePathsValid = false;
    }
    const bool valid = m_LanePathsValid;
    if (silent) {
        m_LanePathsValid = false;
    } else {
        markSidePathStarts();
    }
    return valid;
}

// Works backwards: it looks for paths whose end meets the beginning of the given one, adds them
// and goes on from each. The closing path is not added up front but turns up when the chain comes
// round, at once if it closes on itself. The check against order keeps the recursion from
// circling.
void TycoonObjectManager::chainPaths(std::vector<LanePath*>& order, LanePath* path)
{
    if (path == nullptr) {
        return;
    }
    for (const std::unique_ptr<LanePath>& candidate : DataManager::GetInstance()->lane_paths) {
        LanePath* next = candidate.get();
        if (next == nullptr || std::find(order.begin(), order.end(), next) != order.end()) {
            continue;
        }
        if (EndsMeet(LastExit(*next), FirstEntry(*path))) {
            order.push_back(next);
            chainPaths(order, next);
        }
    }
}

// A side path begins where one of the circuit's paths ends. The mark goes on the exit of its first
// lane, not on the entry where the two meet.
void TycoonObjectManager::markSidePathStarts()
{
    DataManager* data = DataManager::GetInstance();
    for (const std::unique_ptr<LanePath>& path : data->lane_paths) {
        for (const std::unique_ptr<LanePath>& side : data->side_paths) {
            if (side->lanes.empty() || !EndsMeet(LastExit(*path), FirstEntry(*side))) {
                continue;
            }
            if (PieceConnector* exit = side->lanes.front()->GetExitConnector()) {
                exit->status = PieceConnector::kStatusSidePathStart;
            }
        }
    }
}

// Turns the lanes from the start into lists for the race, one per lane path. The order of calls
// matters: orienting gives the start its exit, building walks from it, and finishing decides
// whether the circuit closes. New lists are added behind those already in lists, and on failure
// none are added.
bool TycoonObjectManager::CollectLanePathChains(TycoonObject* start, std::vector<DataManager::TrackList>& lists)
{
    TrackItem* piece = start != nullptr ? start->AsTrackItem() : nullptr;
    if (piece == nullptr || piece->GetSegments().empty()) {
        return false;
    }
    orientAllTracks();
    buildLanePaths(piece);
    if (!finishLanePaths(false)) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::CollectTrackChains: the track's lanes make no closed circuit");
        return false;
    }
    for (const std::unique_ptr<LanePath>& path : DataManager::GetInstance()->lane_paths) {
        DataManager::TrackList& list = lists.emplace_back();
        for (PieceSegment* lane : path->lanes) {
            const PieceConnector* exit = lane->GetExitConnector();
            DataManager::TrackElement& element = list.emplace_back();
            element.item = lane->owner;
            // True if the lane is left through its endConnector, false if it is driven the other
            // way. The points are passed on in their stored order in both cases, so a reader needs
            // this to know which way to run through them.
            element.alongPath = exit == &lane->endConnector;
            element.lanePoints = RacePathPoints(lane->points);
            element.orientation = lane->owner->GetWorldRotation();
            element.gridPosition = lane->owner->GetPosition();
            element.exitDirection = exit != nullptr ? ConnectorSide(*exit) : 0;
        }
    }
    return true;
}
