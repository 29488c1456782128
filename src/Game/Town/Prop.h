#pragma once

#include <string>

#include "Game/Town/TycoonObject.h"

// A prop (element type 3): a plain model that stands still. Its map record
// adds a 64-bit 1 that nothing reads back.
class Prop : public TycoonObject {
public:
    // World units the model stands above its grid position.
    static constexpr float kNodeLift = 4.0f;

    // Built with flags 0; the map reader sets the stored flags afterwards.
    Prop(const tessel::core::vector3df& gridPosition, std::string templateName,
         tessel::scene::CSceneManager* sceneManager);

    void Serialize(sociallib::CMemoryStream& stream) const override;
    // Reads the extra value and ignores it.
    void Deserialize(sociallib::CMemoryStream& stream) override;
};
