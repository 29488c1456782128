/*
 * Hands the tag's action buffer to a sprite; a null sprite is ignored.
 */
#include "swfcore/swf/ActionExecuteTag.h"

#include "swfcore/display/SpriteInstance.h"

namespace swfcore {

void ActionExecuteTag::execute(SpriteInstance* sprite)
{
    if (sprite != nullptr) {
        sprite->addActionBuffer(mTag.getBuffer());
    }
}

}  // namespace swfcore
