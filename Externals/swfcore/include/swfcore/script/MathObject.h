#pragma once

#include "swfcore/core/StrongRef.h"

namespace swfcore {

class ASObject;
class Player;

// The Math object both script runtimes share: the eight constants, then the
// eighteen natives, each a dont-enumerate member. The AS2 global object
// holds it as "math"; the AS3 registry copies its members onto the class
// "Math". Missing arguments read as undefined, so they compute as NaN.
StrongRef<ASObject> createMathObject(Player* player);
// The name the player core knew it by.
inline StrongRef<ASObject> make_math_object(Player* player)
{
    return createMathObject(player);
}

}  // namespace swfcore
