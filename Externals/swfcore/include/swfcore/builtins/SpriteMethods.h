#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

class ASObject;
class SpriteInstance;

// Scripts number depths from the first script depth of the display list:
// timeline objects sit at negative script depths.
constexpr int32_t AS2_DEPTH_OFFSET = 16384;

// The sprite a MovieClip method works on: this when it is a sprite, else
// the environment's target when that is one, else null.
SpriteInstance* getTargetSprite(const FunctionCall& call);

// The ActionScript 2 MovieClip methods (timeline, depths, creation and
// removal, coordinates, hit tests, dragging, loading) in the sprite method
// table; the drawing methods are registered beside them.
void registerSpriteMethods();

// The global MovieClip: a sprite of a new empty definition whose root and
// parent are the root movie's top-level sprite, on no display list.
void as_global_movieclip_ctor(const FunctionCall& call);

// The global object flash, whose one member geom holds the geometry
// constructors.
StrongRef<ASObject> registerFlashObject(Player* player);

// The names the player core knew these by.
inline void sprite_builtin_methods()
{
    registerSpriteMethods();
}
inline StrongRef<ASObject> make_flash_package_object(Player* player)
{
    return registerFlashObject(player);
}

}  // namespace swfcore
