/*
 * Takes a character off the display list at a given depth, and when playing backward brings it
 * back by running the state of the place tag that had put it there.
 */
#include "swfcore/swf/RemoveObjectTag.h"

#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

void RemoveObjectTag::execute(SpriteInstance* sprite)
{
    if (sprite != nullptr) {
        sprite->removeDisplayObject(mDepth, mId);
    }
}

void RemoveObjectTag::executeStateReverse(SpriteInstance* sprite, int32_t frame)
{
    if (sprite == nullptr) {
        return;
    }
    // The tag itself stores no matrix or name, so the earlier place tag is the only source for
    // restoring the object.
    if (ExecuteTag* previous = sprite->findPreviousPlaceTag(frame, mDepth, mId)) {
        previous->executeState(sprite);
        return;
    }
    log_error("reverse REMOVE can't find previous replace or add tag(%d, %d)\n", frame, mDepth);
}

void remove_object_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    // Stays -1 when the tag gives just a depth. Code 5 stores the character before the depth, so
    // the order of the two reads matters.
    int32_t id = -1;
    if (tagCode == 5) {
        id = in.readU16();
    }
    const int32_t depth = in.readU16();
    if (auto* tag = make_execute_tag<RemoveObjectTag>(tagCode, depth, id)) {
        definition->addExecuteTag(tag);
    }
}

}  // namespace swfcore
