#pragma once

#include <cstdint>

#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASEvent.h"

namespace swfcore {

// FocusEvent (class id 56): the object that loses or gains the focus in
// exchange, held weakly.
class ASFocusEvent : public ASEvent {
public:
    static constexpr int32_t kFocusEventId = 56;

    explicit ASFocusEvent(Player* player) : ASEvent(player, "") { bubbles = true; }

    bool is(int32_t classId) const override { return classId == kFocusEventId || ASEvent::is(classId); }
    bool getStandardMember(int32_t index, ASValue& result) override;

    WeakRef<ASObject> relatedObject;

protected:
    ~ASFocusEvent() override = default;
};

}  // namespace swfcore
