#pragma once

#include <string>

#include "Game/Town/TycoonObject.h"

// A building of the town or of a track map (element types 2, 6 and 7).
class Building : public TycoonObject {
public:
    Building(const tessel::core::vector3df& gridPosition, std::string templateName,
             tessel::scene::CSceneManager* sceneManager);

    Building* AsBuilding() override { return this; }
};
