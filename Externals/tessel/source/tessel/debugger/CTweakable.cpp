/*
 * Registers a colour variable by passing on the address of its packed 32-bit word.
 */
#include "tessel/debugger/CTweakable.h"

namespace tessel::debugger {

static_assert(sizeof(video::SColor) == sizeof(u32), "a colour variable is its 32-bit word");

void CTweakable::AddVariable(const char* name, video::SColor* value)
{
    AddColorVariable(name, &value->color);
}

}  // namespace tessel::debugger
