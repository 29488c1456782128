#pragma once

#include <cstdint>

#include "swfcore/script/ASEvent.h"

namespace swfcore {

class Model3DAnimator;

// Model3DEvent (class id 69): a 3D model's animator reached the end of its
// timeline. It holds the animator, the model's id for it and the animation
// it played.
class ASModel3DEvent : public ASEvent {
public:
    static constexpr int32_t kModel3DEventId = 69;

    explicit ASModel3DEvent(Player* player) : ASEvent(player, "") {}

    bool is(int32_t classId) const override { return classId == kModel3DEventId || ASEvent::is(classId); }
    // animatorID and animationID as numbers; currentClipIndex is the
    // animator's clip now, -1 without an animator. Other names as any event.
    bool getMember(const String& name, ASValue& result) override;

    // Holds the animator (null lets go), releasing the previous one.
    void setAnimator(Model3DAnimator* animator);
    Model3DAnimator* getAnimator() const { return mAnimator; }

    int32_t animatorID = 0;
    int32_t animationID = 0;

protected:
    ~ASModel3DEvent() override;

private:
    Model3DAnimator* mAnimator = nullptr;
};

}  // namespace swfcore
