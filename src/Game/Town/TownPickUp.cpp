#include "Game/Town/TownPickUp.h"

#include <utility>

TownPickUp::TownPickUp(const tessel::core::vector3df& gridPosition, std::string templateName, float launchAngle,
                       int32_t amount, tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(std::move(templateName), gridPosition, 0), m_launchAngle(launchAngle), m_amount(amount)
{
    LoadModel(sceneManager);
    ComputeBounds();
    ResetPlacement();
}

void TownPickUp::Update(int64_t /*elapsed*/) {}
