#pragma once

#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

// An AS3 event object (class id 51): the type, the two flags that end a
// dispatch, the phase and the objects it was sent to and is running at.
class ASEvent : public ASObject {
public:
    // The index of a phase; scripts read it plus one as eventPhase.
    enum Phase : int32_t { kCapture = 0, kTarget = 1, kBubbling = 2 };

    ASEvent(Player* player, const char* type) : ASObject(player), mType(type) {}

    bool is(int32_t classId) const override { return classId == kEventId || ASObject::is(classId); }
    // type, target, currentTarget and eventPhase (the phase index plus one);
    // all read-only.
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;

    // Type given, flags cleared, target phase, no target and no current one.
    void reset(const char* type);
    const String& getType() const { return mType; }
    void setType(const String& type) { mType = type; }
    // The propagate flag: no further object receives the event while it is
    // clear; the dispatch walks the capture and bubble phases only while set.
    bool bubbles = false;
    // While set no further listener is called.
    bool stoppedImmediately = false;
    int32_t phase = kTarget;
    // The object the event was sent to, and the one whose listeners run
    // (empty outside a delivery).
    WeakRef<ASObject> target;
    WeakRef<ASObject> currentTarget;

    void stopPropagation() { bubbles = false; }
    void stopImmediatePropagation()
    {
        bubbles = false;
        stoppedImmediately = true;
    }

protected:
    ~ASEvent() override = default;

private:
    String mType;
};

}  // namespace swfcore
