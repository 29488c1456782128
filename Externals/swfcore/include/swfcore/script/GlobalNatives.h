#pragma once

#include "swfcore/script/FunctionCall.h"

namespace swfcore {

// The name of the platform movies see through getVersion: "WIN" on every
// system, since movies may test for it.
const char* get_platform_name();

// trace (value): toString of the value and a line break through the
// message log, and the text to the Player's debugger; no result.
void as_global_trace(const FunctionCall& call);
// setInterval (function, milliseconds, arguments...) or (object, method
// name, milliseconds, arguments...): the new timer as an object value; a
// missing function or interval gives null.
void as_global_setInterval(const FunctionCall& call);
// clearInterval (timer): stops a timer given as the only argument; anything
// else does nothing.
void as_global_clearInterval(const FunctionCall& call);
// getVersion (): get_platform_name.
void as_global_getVersion(const FunctionCall& call);
// int (value): the first argument's toInt (NaN gives 0) as a number.
void as_global_int(const FunctionCall& call);
// isNaN (value) of the AS3 top level: whether the first argument's number
// is NaN (a missing argument reads undefined, so true).
void as_global_isNaN(const FunctionCall& call);

}  // namespace swfcore
