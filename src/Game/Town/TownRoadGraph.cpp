/*
 * Cuts the object manager's ordered track pieces into roads and junctions and answers lookups on
 * the result. Build counts first, then walks the tracks by rising number, closing a road at each
 * split piece, and last joins roads to junctions that lie on other tracks. The three vectors own
 * the records, while the links between records are plain pointers that die with the next Clear or
 * Build. Every number from 0 to the highest gets a track record, so a track's number is also its
 * index. Searches compare addresses and scan linearly.
 */
#include "Game/Town/TownRoadGraph.h"

#include <algorithm>

#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/Commons.h"

namespace townroadgraph {

// Gives the first match by address, so two different records with equal contents are never
// confused.
template <typename T>
int32_t IndexIn(const std::vector<T*>& list, const T* item)
{
    const auto found = std::find(list.begin(), list.end(), item);
    return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

// Pieces are compared as objects: the old one may be deleted already, so
// only its address is used.
void ReplaceIn(std::vector<TrackItem*>& list, const TycoonObject* oldPiece, TrackItem* newPiece)
{
    // Replaces every match in place, so the list keeps its travel order.
    std::replace_if(
        list.begin(), list.end(),
        [oldPiece](const TrackItem* piece) { return static_cast<const TycoonObject*>(piece) == oldPiece; }, newPiece);
}

bool Holds(const std::vector<TrackItem*>& list, const TycoonObject* piece)
{
    return std::any_of(list.begin(), list.end(),
                       [piece](const TrackItem* p) { return static_cast<const TycoonObject*>(p) == piece; });
}

}  // namespace townroadgraph

int32_t TownRoadJunction::IndexOfOutgoing(const TownRoad* road) const
{
    return townroadgraph::IndexIn(outgoing, road);
}

int32_t TownRoadJunction::IndexOfIncoming(const TownRoad* road) const
{
    return townroadgraph::IndexIn(incoming, road);
}

void TownRoadGraph::Clear()
{
    // The order of these three does not matter, since no record follows its links when destroyed.
    // The pieces themselves are not touched.
    m_junctions.clear();
    m_roads.clear();
    m_tracks.clear();
}

// Counts the steps from "not in a road" to a non-split piece, the same rule by which WalkTrack
// opens roads. With N for a plain piece and S for a split one, N N S N S S N gives 3: the adjacent
// splits have no road between them.
int32_t TownRoadGraph::CountRoads(int32_t trackNumber)
{
    std::vector<TrackItem*> pieces;
    if (!TycoonObjectManager::GetInstance()->getTrackPieces(pieces, trackNumber)) {
        return 0;
    }
    int32_t roads = 0;
    bool inRoad = false;
    for (const TrackItem* piece : pieces) {
        const bool split = piece->IsSplit();
        if (!split && !inRoad) {
            ++roads;
        }
        inRoad = !split;
    }
    return roads;
}

bool TownRoadGraph::Build()
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->orientTracks();
    Clear();

    int32_t splitCount = 0;
    // Stays -1 when no piece has a usable number, which makes the track count 0. Pieces numbered 0
    // and 3 alone give four track records.
    int32_t highest = -1;
    bool reportedNumber = false;
    for (int32_t i = 0; i < objects->getNumTracks(); ++i) {
        const TrackItem* piece = objects->getTrack(i);
        if (piece == nullptr) {
            continue;
        }
        const int32_t number = piece->GetTrackNumber();
        if (number < 0 || number > kMaxTrackNumber) {
            // Only the first bad number is reported in a build; later ones are left out silently.
            if (!reportedNumber) {
                ZKLegacy::Api::debug_out("TownRoadGraph::Build: track number %d of %s is out of range; left out",
                                         static_cast<int>(number), piece->GetTemplateName().c_str());
                reportedNumber = true;
            }
            continue;
        }
        splitCount += piece->IsSplit() ? 1 : 0;
        highest = std::max(highest, number);
    }
    const int32_t trackCount = highest + 1;

    int32_t roadCount = 0;
    for (int32_t k = 0; k < trackCount; ++k) {
        roadCount += CountRoads(k);
    }
    // Reserving only saves regrowth. Addresses would hold without it, because each record is its
    // own allocation.
    m_junctions.reserve(static_cast<size_t>(splitCount));
    m_roads.reserve(static_cast<size_t>(roadCount));
    m_tracks.reserve(static_cast<size_t>(trackCount));

    for (int32_t k = 0; k < trackCount; ++k) {
        auto track = std::make_unique<TownRoadTrack>();
        track->trackNumber = k;
        if (!objects->getTrackPieces(track->pieces, k)) {
            // Said once per build: an expansion that "meets no junction" is
            // often a base track whose pieces form no single route (two
            // pieces side by side that are not consecutive read as a branch).
            if (!track->pieces.empty() || k == 0) {
                ZKLegacy::Api::debug_out(
                    "TownRoadGraph::Build: the pieces of track %d form no single route (a "
                    "branch, a gap or no start); the track is left empty",
                    static_cast<int>(k));
            }
            // Drops whatever the failed call left in the list, so WalkTrack makes no roads from
            // it, in line with the 0 that CountRoads gives.
            track->pieces.clear();
        }
        // An empty track is stored too, or later numbers would no longer match their index. The
        // record keeps its address through the move, so roads can point at it.
        m_tracks.push_back(std::move(track));
        WalkTrack(*m_tracks.back(), splitCount > 0);
    }
    // The junctions' records exist now; the roads of other tracks that
    // touch them are joined through the pieces beside them.
    for (const std::unique_ptr<TownRoadJunction>& junction : m_junctions) {
        ConnectOtherTracks(*junction);
    }
    return true;
}

// Keeps one record per split piece, however often it is met. The id comes from the piece itself,
// not from the track being walked.
TownRoadJunction* TownRoadGraph::FindOrAddJunction(TrackItem* piece)
{
    if (TownRoadJunction* found = FindJunction(piece)) {
        return found;
    }
    auto junction = std::make_unique<TownRoadJunction>();
    junction->id = piece->GetTrackNumber();
    junction->piece = piece;
    m_junctions.push_back(std::move(junction));
    return m_junctions.back().get();
}

// `current` is the road being filled and `lastJunction` the junction still waiting for a road to
// start from it. For N1 N2 S N3 the first road holds N1 and N2 and ends at S; the second holds N3,
// starts at S and keeps a null end.
void TownRoadGraph::WalkTrack(TownRoadTrack& track, bool hasSplitPieces)
{
    TownRoadJunction* lastJunction = nullptr;
    TownRoad* current = nullptr;
    for (TrackItem* piece : track.pieces) {
        if (piece->IsSplit()) {
            TownRoadJunction* junction = FindOrAddJunction(piece);
            // Right after another split piece no road is open, so there is nothing to close; the
            // later junction then takes over as the start of the next road.
            if (current != nullptr) {
                current->to = junction;
                junction->incoming.push_back(current);
            }
            lastJunction = junction;
            current = nullptr;
            continue;
        }
        if (current == nullptr) {
            auto road = std::make_unique<TownRoad>();
            road->trackNumber = track.trackNumber;
            road->track = &track;
            road->index = static_cast<int32_t>(track.roads.size());
            if (!track.roads.empty()) {
                // Neighbouring roads are chained across the junction between them. The chain is
                // not closed into a ring, even for the base track.
                road->previous = track.roads.back();
                track.roads.back()->next = road.get();
            }
            m_roads.push_back(std::move(road));
            current = m_roads.back().get();
            track.roads.push_back(current);
            if (lastJunction != nullptr) {
                current->from = lastJunction;
                lastJunction->outgoing.push_back(current);
                // Used up, so a non-null value after the loop means that the track ended on a
                // split piece.
                lastJunction = nullptr;
            }
        }
        current->pieces.push_back(piece);
    }
    // The base track is a loop: its walk starts just past a split piece and
    // ends on it, so that junction is where the first road starts.
    if (track.trackNumber == 0 && hasSplitPieces && lastJunction != nullptr && !track.roads.empty() &&
        track.roads.front()->from == nullptr) {
        // With a single split, N1 N2 S, the one road both starts and ends at S and stands in both
        // of its lists.
        track.roads.front()->from = lastJunction;
        lastJunction->outgoing.push_back(track.roads.front());
    }
}

// Joins to this junction the neighbouring roads that belong to other tracks. Junctions are handled
// in the order they were created, and a join made for one affects which end is free for the next.
void TownRoadGraph::ConnectOtherTracks(TownRoadJunction& junction)
{
    std::vector<TycoonObject*> neighbours;
    TycoonObjectManager::GetInstance()->findNeighbours(neighbours, junction.piece, 2 + 8);
    for (TycoonObject* object : neighbours) {
        TrackItem* neighbour = object->AsTrackItem();
        // Neighbours that are in no road, split pieces among them, give null here and are skipped,
        // as are roads of the junction's own track, which WalkTrack has already joined.
        TownRoad* road = FindRoad(neighbour);
        if (road == nullptr || road->trackNumber == junction.id) {
            continue;
        }
        // With neither end joined, touching the road's last piece makes the junction its end, and
        // touching another piece makes it the start. With one end joined, the junction takes the
        // free one. A one-piece road between two such junctions thus ends at the first handled and
        // starts at the second.
        const bool ends =
            (road->from == nullptr && road->to == nullptr) ? neighbour == road->LastPiece() : road->to == nullptr;
        if (ends) {
            road->to = &junction;
            junction.incoming.push_back(road);
        } else {
            road->from = &junction;
            junction.outgoing.push_back(road);
        }
    }
}

TownRoadJunction* TownRoadGraph::FindJunction(const TrackItem* piece) const
{
    if (piece == nullptr) {
        return nullptr;
    }
    for (const std::unique_ptr<TownRoadJunction>& junction : m_junctions) {
        if (junction->piece == piece) {
            return junction.get();
        }
    }
    return nullptr;
}

// Scans the pieces of the roads in the order they were built, so the cost grows with the whole
// map.
TownRoad* TownRoadGraph::FindRoad(const TrackItem* piece) const
{
    if (piece == nullptr) {
        return nullptr;
    }
    for (const std::unique_ptr<TownRoad>& road : m_roads) {
        if (std::find(road->pieces.begin(), road->pieces.end(), piece) != road->pieces.end()) {
            return road.get();
        }
    }
    return nullptr;
}

void TownRoadGraph::ReplacePiece(TycoonObject* newPiece, const TycoonObject* oldPiece)
{
    // Tested before the replacement is looked at, so swapping an object outside the graph never
    // empties it, whatever the new object is.
    if (oldPiece == nullptr || !Holds(oldPiece)) {
        return;
    }
    TrackItem* replacement = newPiece != nullptr ? newPiece->AsTrackItem() : nullptr;
    if (replacement == nullptr) {
        // The old piece may be gone already: only its address is used.
        ZKLegacy::Api::debug_out(
            "TownRoadGraph::ReplacePiece: a piece is replaced by no track piece; the graph is "
            "emptied until it is built again");
        Clear();
        return;
    }
    for (const std::unique_ptr<TownRoadJunction>& junction : m_junctions) {
        if (static_cast<const TycoonObject*>(junction->piece) == oldPiece) {
            // Only the pointer changes. The id, the cuts between roads and the links stay as Build
            // made them, so they describe the new piece only if it splits and connects as the old
            // one did.
            junction->piece = replacement;
        }
    }
    for (const std::unique_ptr<TownRoad>& road : m_roads) {
        townroadgraph::ReplaceIn(road->pieces, oldPiece, replacement);
    }
    // Tracks and roads keep separate lists of the same pieces, so both must be updated.
    for (const std::unique_ptr<TownRoadTrack>& track : m_tracks) {
        townroadgraph::ReplaceIn(track->pieces, oldPiece, replacement);
    }
}

// Roads need no search of their own: WalkTrack fills them only with pieces from the track lists.
bool TownRoadGraph::Holds(const TycoonObject* piece) const
{
    for (const std::unique_ptr<TownRoadJunction>& junction : m_junctions) {
        if (static_cast<const TycoonObject*>(junction->piece) == piece) {
            return true;
        }
    }
    for (const std::unique_ptr<TownRoadTrack>& track : m_tracks) {
        if (townroadgraph::Holds(track->pieces, piece)) {
            return true;
        }
    }
    return false;
}

TownRoadJunction* TownRoadGraph::GetJunction(int32_t index) const
{
    if (index < 0 || index >= GetJunctionCount()) {
        return nullptr;
    }
    return m_junctions[static_cast<size_t>(index)].get();
}

// Counts through the roads of all tracks in build order, unlike TownRoad::index, which starts
// again at 0 for each track.
TownRoad* TownRoadGraph::GetRoad(int32_t index) const
{
    if (index < 0 || index >= GetRoadCount()) {
        return nullptr;
    }
    return m_roads[static_cast<size_t>(index)].get();
}

TownRoadTrack* TownRoadGraph::GetTrack(int32_t trackNumber) const
{
    if (trackNumber < 0 || trackNumber >= GetTrackCount()) {
        return nullptr;
    }
    return m_tracks[static_cast<size_t>(trackNumber)].get();
}

const std::vector<TrackItem*>& TownRoadGraph::GetExpansionPieces(int32_t trackNumber) const
{
    // Static, so the returned reference stays valid when there is no such track. Otherwise it
    // refers to the track's own list and lasts only as long as that record.
    static const std::vector<TrackItem*> kNone;
    const TownRoadTrack* track = GetTrack(trackNumber);
    return track != nullptr ? track->pieces : kNone;
}
