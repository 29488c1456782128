#pragma once

#include <cstdint>

#include "swfcore/script/ASEvent.h"

namespace swfcore {

// MouseEvent (class id 52): where the pointer was, in the target's and the
// stage's pixels, its button and the controller it came from. It bubbles
// unless a script constructs it otherwise.
class ASMouseEvent : public ASEvent {
public:
    static constexpr int32_t kMouseEventId = 52;

    explicit ASMouseEvent(Player* player) : ASEvent(player, "") { bubbles = true; }

    bool is(int32_t classId) const override { return classId == kMouseEventId || ASEvent::is(classId); }
    // The coordinates read as integers (truncated toward zero).
    bool getStandardMember(int32_t index, ASValue& result) override;

    float localX = 0.0f;
    float localY = 0.0f;
    float stageX = 0.0f;
    float stageY = 0.0f;
    bool buttonDown = false;
    int32_t controllerID = 0;

protected:
    ~ASMouseEvent() override = default;
};

}  // namespace swfcore
