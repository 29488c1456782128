#include "Game/States/GS_TycoonMode.h"

// The closed circuit of the map: the walk along the pieces' links from the
// start piece, the test of a piece on it and the circuit path.

bool GS_TycoonMode::CollectCircuit(std::vector<TycoonObject*>& pieces)
{
    pieces.clear();
    return false;
}
bool GS_TycoonMode::IsOnCircuit(const TycoonObject* /*piece*/)
{
    return false;
}
void GS_TycoonMode::BuildCircuitPath() {}
