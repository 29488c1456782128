#pragma once

#include <cstdint>

#include "swfcore/display/DisplayObjectContainer.h"

namespace swfcore {

class ASPackage;

// The Stage of an ActionScript 3 movie (class id 25): the container at the
// top of the display tree, named "stage" and always on the stage. The Player
// makes one through the class registry when it loads a bytecode movie and
// hangs the root sprite under it. Only what loading needs is here; the
// Stage's script properties come with the display classes.
class Stage : public DisplayObjectContainer {
public:
    static constexpr int32_t kStageId = 25;
    // The root sprite's depth and name under the Stage.
    static constexpr int32_t kRootDepth = 1;
    static constexpr const char* kRootName = "root1";

    explicit Stage(Player* player);

    bool is(int32_t classId) const override { return classId == kStageId || DisplayObjectContainer::is(classId); }

    // Names the sprite "root1", makes the Stage its parent and places it at
    // depth 1 with the identity transforms and ratio 1 (the display list
    // then tells it that it is on the stage). A null sprite adds nothing.
    void addRootSprite(Character* sprite);

protected:
    ~Stage() override = default;
};

// Adds the Stage class to the package flash.display (a class whose
// instances are made natively); library setup installs it as the filler of
// that package.
void register_stage_class(Player* player, ASPackage* package);

}  // namespace swfcore
