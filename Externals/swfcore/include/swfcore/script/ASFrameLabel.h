#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

// A frame label as scripts see it in a timeline's label list (class id 50):
// the 0-based frame and the label, an interned string of the Player.
class ASFrameLabel : public ASObject {
public:
    enum : int32_t { kFrameLabelId = 50 };

    ASFrameLabel(Player* player, int32_t frame, const String* name) : ASObject(player), mFrame(frame), mName(name) {}

    bool is(int32_t classId) const override { return classId == kFrameLabelId || ASObject::is(classId); }
    // "[FrameLabel <frame from 1>:<name>]", valid until the next call.
    const char* toString() override;
    // frame (from 1) and name.
    bool getStandardMember(int32_t index, ASValue& result) override;
    int32_t getFrame() const { return mFrame; }
    const String* getName() const { return mName; }

private:
    String mText;
    int32_t mFrame;
    const String* mName;
};

}  // namespace swfcore
