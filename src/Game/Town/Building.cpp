#include "Game/Town/Building.h"

#include <utility>

Building::Building(const tessel::core::vector3df& gridPosition, std::string templateName,
                   tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(std::move(templateName), gridPosition, 0)
{
    LoadModel(sceneManager);
    ComputeBounds();
    ResetPlacement();
}
