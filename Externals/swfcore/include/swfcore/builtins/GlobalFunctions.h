#pragma once

#include "swfcore/script/FunctionCall.h"

namespace swfcore {

// ASSetPropFlags (object, names, setFlags, clearFlags): changes the three
// flag bits of the object's own members (bit 0 hides a member from
// enumeration). names is null for every member, else an object whose
// string-valued members name the members to change; missing flags are 0,
// and with exactly three arguments clearFlags is 7 in a SWF 5 movie and 0
// otherwise. No set and no clear hides every member. A first argument that
// is no object is logged as an error.
void as_global_ASSetPropFlags(const FunctionCall& call);
// getActiveController (): the index 0..3 of the cursor the host reported
// last to the root movie, as a number (0 before any report).
void as_global_getActiveController(const FunctionCall& call);

}  // namespace swfcore
