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
    m_TrackLoopPath.points.clear();
    m_TrackLoopPath.closed = true;
    std::vector<TycoonObject*> circuit;
    CollectCircuit(circuit);
    float length = 0.0f;
    for (size_t i = 0; i < circuit.size(); ++i) {
        TrackPath::Point point;
        point.position = circuit[i]->GetWorldPosition();
        if (i > 0) {
            length += point.position.getDistanceFrom(m_TrackLoopPath.points.back().position);
        }
        point.length = length;
        point.piece = static_cast<int32_t>(i);
        m_TrackLoopPath.points.push_back(point);
    }
}
