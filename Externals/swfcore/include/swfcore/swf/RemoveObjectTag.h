#pragma once

#include <cstdint>

#include "swfcore/swf/ExecuteTag.h"

namespace swfcore {

class MovieDefinition;
class Stream;

// RemoveObject (5, with the character id) or RemoveObject2 (28, id -1):
// removes the character at its depth; going back over it places the
// character again through the latest earlier place tag of that depth.
class RemoveObjectTag : public ExecuteTag {
public:
    RemoveObjectTag(int32_t tagCode, int32_t depth, int32_t id) : mTagCode(tagCode), mDepth(depth), mId(id) {}

    void execute(SpriteInstance* sprite) override;
    void executeState(SpriteInstance* sprite) override { execute(sprite); }
    void executeStateReverse(SpriteInstance* sprite, int32_t frame) override;
    bool isRemoveTag() const override { return true; }
    int32_t getDepth() const override { return mDepth; }
    int getCode() const override { return mTagCode; }
    int32_t getId() const { return mId; }

private:
    int32_t mTagCode;
    int32_t mDepth;
    int32_t mId;
};

void remove_object_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);

}  // namespace swfcore
