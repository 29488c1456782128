#include "Game/States/GS_TycoonMode.h"

// The markers over the map's objects (padlock, wrench, coins, coin burst,
// empty slot), the building bubbles of "tycoon.swf" placed above them, the
// garage hint and the collection of a building's coins.

ObjectMarker* GS_TycoonMode::AcquireMarker()
{
    return nullptr;
}
ObjectMarker* GS_TycoonMode::FindMarker(const TycoonObject* /*object*/)
{
    return nullptr;
}
void GS_TycoonMode::ReleaseMarker(const TycoonObject* /*object*/) {}
void GS_TycoonMode::ReleaseAllMarkers() {}
tessel::scene::ISceneNode* GS_TycoonMode::SetMarker(TycoonObject* /*object*/, int32_t /*type*/)
{
    return nullptr;
}
void GS_TycoonMode::RefreshMarkers() {}
void GS_TycoonMode::UpdateMarkers(float /*dt*/) {}
void GS_TycoonMode::CollectSelectedObject() {}
FlyingText::Label* GS_TycoonMode::ShowFloatingLabel(TycoonObject* /*object*/, const char* /*text*/, int32_t /*kind*/)
{
    return nullptr;
}
