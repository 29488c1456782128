#include "Game/Town/TrackItem.h"

#include "Game/Town/LanePath.h"

TrackItem::TrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                     tessel::scene::CSceneManager* sceneManager, uint32_t flags)
    : TycoonObject(std::move(templateName), gridPosition, flags)
{
    LoadModel(sceneManager);
    ComputeBounds();
    ResetPlacement();
}

TrackItem::~TrackItem() = default;
