#pragma once

#include <cstdint>

#include "swfcore/script/ASEvent.h"

namespace swfcore {

// KeyboardEvent (class id 53): the key and the modifier keys held. The
// modifiers read as the numbers 0 and 1, not as booleans.
class ASKeyboardEvent : public ASEvent {
public:
    static constexpr int32_t kKeyboardEventId = 53;

    explicit ASKeyboardEvent(Player* player) : ASEvent(player, "") { bubbles = true; }

    bool is(int32_t classId) const override { return classId == kKeyboardEventId || ASEvent::is(classId); }
    bool getStandardMember(int32_t index, ASValue& result) override;

    int32_t charCode = 0;
    int32_t keyCode = 0;
    bool altKey = false;
    bool ctrlKey = false;
    bool shiftKey = false;

protected:
    ~ASKeyboardEvent() override = default;
};

}  // namespace swfcore
