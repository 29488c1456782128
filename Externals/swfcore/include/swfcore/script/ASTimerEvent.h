#pragma once

#include <cstdint>

#include "swfcore/script/ASEvent.h"

namespace swfcore {

// TimerEvent (class id 54): an event of its own class, with no fields.
class ASTimerEvent : public ASEvent {
public:
    static constexpr int32_t kTimerEventId = 54;

    explicit ASTimerEvent(Player* player) : ASEvent(player, "") {}

    bool is(int32_t classId) const override { return classId == kTimerEventId || ASEvent::is(classId); }

protected:
    ~ASTimerEvent() override = default;
};

}  // namespace swfcore
