/*
 * Reads a sprite id and then an action buffer from a stream, and later queues that buffer on a
 * given sprite.
 */
#include "swfcore/script/DoActionTag.h"

#include "swfcore/core/Stream.h"
#include "swfcore/script/SpriteControl.h"

namespace swfcore {

int32_t DoActionTag::readInit(Stream& stream)
{
    const int32_t spriteId = stream.readU16();
    mBuffer.read(stream);
    return spriteId;
}

void DoActionTag::execute(SpriteControl* sprite)
{
    if (sprite != nullptr) {
        sprite->queueActions(mBuffer);
    }
}

}  // namespace swfcore
