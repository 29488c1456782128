#include "Game/Town/TownTrackItem.h"

#include <utility>

TownTrackItem::TownTrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                             tessel::scene::CSceneManager* sceneManager, uint32_t flags)
    : TycoonObject(std::move(templateName), gridPosition, flags)
{
    LoadModel(sceneManager);
    TownTrackItem::ComputeBounds();
    ResetPlacement();
}
