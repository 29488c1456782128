#pragma once

#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

// An AS3 event object (class id 51). So far it holds what native listeners
// touch: the type and the two flags that end a dispatch; the event classes
// complete it.
class ASEvent : public ASObject {
public:
    ASEvent(Player* player, const char* type) : ASObject(player), mType(type) {}

    bool is(int32_t classId) const override { return classId == kEventId || ASObject::is(classId); }

    // Type given, flags cleared, capture phase.
    void reset(const char* type);
    const String& getType() const { return mType; }
    // The dispatch walks the capture and bubble phases only while set.
    bool bubbles = false;
    bool stoppedImmediately = false;
    int32_t phase = 1;

protected:
    ~ASEvent() override = default;

private:
    String mType;
};

}  // namespace swfcore
