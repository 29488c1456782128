#include "Game/Town/ChallengeCar.h"

#include <utility>

ChallengeCar::ChallengeCar(const tessel::core::vector3df& gridPosition, std::string modelName,
                           tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(std::move(modelName), gridPosition, 0)
{
    LoadModel(sceneManager);
    ChallengeCar::ComputeBounds();
    ResetPlacement();
}
