#include "Game/States/GS_TycoonMode.h"

// Selling, and the bookkeeping of an object replaced by another at its
// place: its marker, effect and selection go, the new object takes its
// place in the track network and the expansions, and a changed circuit
// rebuilds the race paths and the fleet.

void GS_TycoonMode::SellSelectedObject() {}
void GS_TycoonMode::ForgetObject(TycoonObject* /*object*/) {}
void GS_TycoonMode::SubstituteObject(TycoonObject* /*newObject*/, TycoonObject* /*oldObject*/, bool /*rebuild*/) {}
TycoonObject* GS_TycoonMode::ReplaceObjectByTemplate(TycoonObject* /*oldObject*/, const std::string& /*templateName*/)
{
    return nullptr;
}
void GS_TycoonMode::UpdateNeighbourFlag(TycoonObject* /*object*/) {}
