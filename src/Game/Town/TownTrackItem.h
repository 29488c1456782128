#pragma once

#include <cstdint>
#include <string>

#include "Game/Town/TycoonObject.h"

// A road piece of the town (a template named "RD_TOWN..."): it always
// covers 2 by 2 cells, whatever its model says.
class TownTrackItem : public TycoonObject {
public:
    TownTrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
                  tessel::scene::CSceneManager* sceneManager, uint32_t flags);

    TownTrackItem* AsTownTrackItem() override { return this; }

protected:
    void ComputeBounds() override { SetFootprint({2, 0, 2}); }
};
