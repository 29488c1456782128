#pragma once

#include "swfcore/script/DoActionTag.h"
#include "swfcore/swf/ExecuteTag.h"

namespace swfcore {

// A DoAction (12) or DoInitAction (59) tag in a playlist.
class ActionExecuteTag : public ExecuteTag {
public:
    explicit ActionExecuteTag(int code) : mCode(code) {}

    void execute(SpriteStandIn* sprite) override { mTag.execute(sprite); }
    bool isActionTag() const override { return true; }
    int getCode() const override { return mCode; }
    DoActionTag& getTag() { return mTag; }

private:
    DoActionTag mTag;
    int mCode;
};

}  // namespace swfcore
