#pragma once

#include "swfcore/core/StrongRef.h"

namespace swfcore {

class ASObject;
class ASValue;
class Player;

// Arrays that natives make ("arguments", the parts of "split") until the
// Array class exists: plain objects of the Player with members "0", "1"...
// and a "length" member.
StrongRef<ASObject> new_array_stand_in(Player* player);
// Appends one element and raises "length".
void array_stand_in_push(ASObject* array, const ASValue& value);

}  // namespace swfcore
