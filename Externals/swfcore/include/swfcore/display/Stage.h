#pragma once

#include <cstdint>

#include "swfcore/display/DisplayObjectContainer.h"

namespace swfcore {

// The Stage of an ActionScript 3 movie (class id 25): the container at the
// top of the display tree, named "stage" and always on the stage. The Player
// makes one through the class registry when it loads a bytecode movie and
// hangs the root sprite under it. Its own properties (stage size, scale
// mode, alignment, focus) answer from the Player's root movie and host
// object; every other one is a container's.
class Stage : public DisplayObjectContainer {
public:
    static constexpr int32_t kStageId = 25;
    // The root sprite's depth and name under the Stage.
    static constexpr int32_t kRootDepth = 1;
    static constexpr const char* kRootName = "root1";

    explicit Stage(Player* player);
    // The factory of the Stage class; null when out of memory.
    static ASObject* create(Player* player);

    bool is(int32_t classId) const override { return classId == kStageId || DisplayObjectContainer::is(classId); }
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    // The alignment flags of a StageAlign text: bottom (1) or top (2), then
    // left (0x10) or right (0x20).
    static int32_t alignmentFlags(const char* text);

    // Names the sprite "root1", makes the Stage its parent and places it at
    // depth 1 with the identity transforms and ratio 1 (the display list
    // then tells it that it is on the stage). A null sprite adds nothing.
    void addRootSprite(Character* sprite);

protected:
    ~Stage() override = default;
};

}  // namespace swfcore
