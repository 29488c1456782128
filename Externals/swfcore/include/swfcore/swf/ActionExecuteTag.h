#pragma once

#include "swfcore/script/DoActionTag.h"
#include "swfcore/swf/ExecuteTag.h"

namespace swfcore {

// A DoAction (12) or DoInitAction (59) tag in a playlist: it queues its
// buffer on the sprite whose frame is shown (never on a state-only pass).
class ActionExecuteTag : public ExecuteTag {
public:
    explicit ActionExecuteTag(int code) : mCode(code) {}

    void execute(SpriteInstance* sprite) override;
    bool isActionTag() const override { return true; }
    int getCode() const override { return mCode; }
    DoActionTag& getTag() { return mTag; }

private:
    DoActionTag mTag;
    int mCode;
};

}  // namespace swfcore
