#pragma once

#include <cstdint>

namespace swfcore {

class SpriteInstance;

// A frame action held in a definition's playlist: executed forward when its
// frame is shown and undone when a goto goes back over its frame. Tags
// belong to the definition that read them and serve every instance of it.
class ExecuteTag {
public:
    ExecuteTag() = default;
    virtual ~ExecuteTag() = default;
    ExecuteTag(const ExecuteTag&) = delete;
    ExecuteTag& operator=(const ExecuteTag&) = delete;

    virtual void execute(SpriteInstance* /*sprite*/) {}
    // The tag's effect on the display list, without running actions.
    virtual void executeState(SpriteInstance* /*sprite*/) {}
    // Undoes the tag while a goto goes back over `frame`.
    virtual void executeStateReverse(SpriteInstance* sprite, int32_t /*frame*/) { executeState(sprite); }
    virtual bool isRemoveTag() const { return false; }
    virtual bool isActionTag() const { return false; }
    // depth * 65536 + id for tags that put a character at a depth, else -1.
    virtual int64_t getDepthIdKey() const { return -1; }
    virtual int32_t getDepth() const { return -1; }
    virtual bool isPlaceTag() const { return false; }
    // The tag code it was read from.
    virtual int getCode() const = 0;
};

}  // namespace swfcore
