#pragma once

#include <string>

#include "Game/Town/TycoonObject.h"

// A prop (element type 3): its map record adds a 64-bit 1 that nothing
// reads back.
class Prop : public TycoonObject {
public:
    Prop(const tessel::core::vector3df& gridPosition, std::string templateName,
         tessel::scene::CSceneManager* sceneManager);

    void Serialize(sociallib::CMemoryStream& stream) const override;
    void Deserialize(sociallib::CMemoryStream& stream) override;
};
