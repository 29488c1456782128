#pragma once

namespace swfcore {

class SpriteStandIn;

// A frame action held in a definition's playlist: executed when its frame
// is shown. Tags belong to the definition that read them.
class ExecuteTag {
public:
    ExecuteTag() = default;
    virtual ~ExecuteTag() = default;
    ExecuteTag(const ExecuteTag&) = delete;
    ExecuteTag& operator=(const ExecuteTag&) = delete;

    virtual void execute(SpriteStandIn* sprite) = 0;
    virtual bool isActionTag() const { return false; }
    // The tag code it was read from.
    virtual int getCode() const = 0;
};

}  // namespace swfcore
