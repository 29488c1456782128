#include <algorithm>
#include <cstdint>
#include <vector>

#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"

// The closed circuit of the map: the walk along the pieces' links from the
// start piece, the test of a piece on it and the circuit path.

bool GS_TycoonMode::CollectCircuit(std::vector<TycoonObject*>& pieces)
{
    pieces.clear();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    TycoonObject* start = objects->getFirstFlaggedObject();
    if (start == nullptr) {
        return false;
    }
    // A walk longer than the map has pieces goes round a loop that does not
    // pass the start again.
    const size_t limit = static_cast<size_t>(std::max(objects->getNumTracks(), 0));
    TycoonObject* piece = start;
    for (;;) {
        pieces.push_back(piece);
        TrackItem* item = piece->AsTrackItem();
        TycoonObject* next = item != nullptr ? item->getNextPiece(0) : nullptr;
        if (next == nullptr || pieces.size() > limit) {
            pieces.clear();
            return false;
        }
        if (next == start) {
            return true;
        }
        piece = next;
    }
}

bool GS_TycoonMode::IsOnCircuit(const TycoonObject* piece)
{
    if (piece == nullptr) {
        return false;
    }
    std::vector<TycoonObject*> circuit;
    return CollectCircuit(circuit) && std::find(circuit.begin(), circuit.end(), piece) != circuit.end();
}

void GS_TycoonMode::BuildCircuitPath()
{
    m_TrackLoopPath.Clear();
    m_TrackLoopPath.SetClosed(true);
    std::vector<TycoonObject*> circuit;
    CollectCircuit(circuit);
    for (TycoonObject* piece : circuit) {
        if (const TrackItem* item = piece->AsTrackItem()) {
            m_TrackLoopPath.AppendPiece(*item);
        }
    }
}

// Stand-ins until route switches land.
TrackSegment* GS_TycoonMode::GetIncomingSegment(TycoonObject* /*switchPiece*/)
{
    return nullptr;
}
TrackSegment* GS_TycoonMode::GetOutgoingSegment(TycoonObject* /*switchPiece*/)
{
    return nullptr;
}
TrackSegment* GS_TycoonMode::FindNextBranch(TycoonObject* /*switchPiece*/)
{
    return nullptr;
}
bool GS_TycoonMode::CanSwitchRoute(TycoonObject* /*piece*/)
{
    return false;
}
TycoonObject* GS_TycoonMode::SwitchRoute(TycoonObject* switchPiece)
{
    return switchPiece;
}
TycoonObject* GS_TycoonMode::ReconnectOutgoing(TycoonObject* switchPiece, TrackSegment* /*segment*/)
{
    return switchPiece;
}
TycoonObject* GS_TycoonMode::ReconnectIncoming(TycoonObject* switchPiece, TrackSegment* /*segment*/)
{
    return switchPiece;
}
void GS_TycoonMode::UpdateSwitchIcons() {}
void GS_TycoonMode::SpinSwitchIcons() {}
