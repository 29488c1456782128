#pragma once

#include <cstdint>

#include "swfcore/script/ASEvent.h"

namespace swfcore {

// NetStatusEvent (class id 55): an event of its own class, with no fields.
class ASNetStatusEvent : public ASEvent {
public:
    static constexpr int32_t kNetStatusEventId = 55;

    explicit ASNetStatusEvent(Player* player) : ASEvent(player, "") {}

    bool is(int32_t classId) const override { return classId == kNetStatusEventId || ASEvent::is(classId); }

protected:
    ~ASNetStatusEvent() override = default;
};

}  // namespace swfcore
