#pragma once

#include <string>

#include "Game/Town/TycoonObject.h"

// A building of the town or of a track map (element types 2, 6 and 7). It
// produces coins; the base class does that work. A model with baked
// lightmap strips shows only the strip of its rotation's channel.
class Building : public TycoonObject {
public:
    // World units the model stands above its grid position: just over the
    // ground, so the ground never shows through its base.
    static constexpr float kNodeLift = 2.0f;

    // Built with flags 0; the map reader sets the stored flags afterwards.
    Building(const tessel::core::vector3df& gridPosition, std::string templateName,
             tessel::scene::CSceneManager* sceneManager);

    Building* AsBuilding() override { return this; }
};
