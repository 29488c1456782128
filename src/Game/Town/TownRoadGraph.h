#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TrackItem;
class TycoonObject;
struct TownRoad;
struct TownRoadTrack;

// A split piece of the map's track and the roads that meet at it.
struct TownRoadJunction {
    // The split piece's track number.
    int32_t id = 0;
    TrackItem* piece = nullptr;
    std::vector<TownRoad*> incoming;
    std::vector<TownRoad*> outgoing;

    // The road's place in the junction's lists, or -1.
    int32_t IndexOfOutgoing(const TownRoad* road) const;
    int32_t IndexOfIncoming(const TownRoad* road) const;
};

// A run of consecutive pieces of one track without a split piece among
// them, with the junctions where it starts and ends (null when it runs
// into the open or its end is not known).
struct TownRoad {
    int32_t trackNumber = 0;
    TownRoadTrack* track = nullptr;
    // Its place among the track's roads.
    int32_t index = 0;
    TownRoadJunction* from = nullptr;
    TownRoadJunction* to = nullptr;
    TownRoad* next = nullptr;
    TownRoad* previous = nullptr;
    // In the track's order.
    std::vector<TrackItem*> pieces;

    TrackItem* FirstPiece() const { return pieces.empty() ? nullptr : pieces.front(); }
    TrackItem* LastPiece() const { return pieces.empty() ? nullptr : pieces.back(); }
};

// The pieces of one track number (the expansion index of a track map) in
// travel order, and the roads cut from them.
struct TownRoadTrack {
    int32_t trackNumber = 0;
    std::vector<TownRoad*> roads;
    std::vector<TrackItem*> pieces;
};

// The map's track pieces cut into roads between junctions, the junctions
// being the split pieces. Built whole from the object manager's pieces after
// the roads change; the pieces belong to the object manager, the records to
// the graph, and the records point at one another, so they keep their
// addresses until the next Build or Clear.
class TownRoadGraph {
public:
    // Track numbers above this are taken for a damaged map: their pieces
    // are reported and left out rather than sizing the graph by them.
    static constexpr int32_t kMaxTrackNumber = 4095;

    TownRoadGraph() = default;
    TownRoadGraph(const TownRoadGraph&) = delete;
    TownRoadGraph& operator=(const TownRoadGraph&) = delete;

    // Orients the tracks through the object manager and rebuilds every
    // record from the current map's track pieces.
    bool Build();
    void Clear();

    // Null when the piece is no junction's.
    TownRoadJunction* FindJunction(const TrackItem* piece) const;
    // The road whose pieces hold the piece, or null (split pieces are in no
    // road).
    TownRoad* FindRoad(const TrackItem* piece) const;
    // The editor swapped a piece: every record that held the old piece now
    // holds the new one. Only the old piece's address is used (it may be
    // deleted already); a piece the graph does not hold changes nothing. A
    // replacement that is no track piece leaves the graph unable to stand
    // for the map: it is reported and emptied.
    void ReplacePiece(TycoonObject* newPiece, const TycoonObject* oldPiece);
    // Whether a junction or a track holds the piece (compared by address).
    bool Holds(const TycoonObject* piece) const;
    // The runs of non-split pieces of that track in travel order; 0 when
    // the object manager cannot order its pieces.
    static int32_t CountRoads(int32_t trackNumber);

    int32_t GetJunctionCount() const { return static_cast<int32_t>(m_junctions.size()); }
    int32_t GetRoadCount() const { return static_cast<int32_t>(m_roads.size()); }
    int32_t GetTrackCount() const { return static_cast<int32_t>(m_tracks.size()); }
    // Null out of range.
    TownRoadJunction* GetJunction(int32_t index) const;
    TownRoad* GetRoad(int32_t index) const;
    TownRoadTrack* GetTrack(int32_t trackNumber) const;
    // The pieces of track `trackNumber` in travel order (split pieces
    // included); empty for a track the graph does not have.
    const std::vector<TrackItem*>& GetExpansionPieces(int32_t trackNumber) const;

private:
    TownRoadJunction* FindOrAddJunction(TrackItem* piece);
    void WalkTrack(TownRoadTrack& track, bool hasSplitPieces);
    void ConnectOtherTracks(TownRoadJunction& junction);

    std::vector<std::unique_ptr<TownRoadJunction>> m_junctions;
    std::vector<std::unique_ptr<TownRoad>> m_roads;
    std::vector<std::unique_ptr<TownRoadTrack>> m_tracks;
};
