#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"

namespace swfcore {

class ASEnvironment;
class ASObject;
class ASValue;
class as_3_function;

// Runs the bytecode of one method over a frame its call built: the
// registers (register 0 the this value), an empty operand stack and scope
// stack (both grow on demand) and the value that receives the result. An
// exception no handler catches becomes the environment's pending one.
//
// Bytecode is not trusted: a register, slot, scope or pool index outside its
// array, a pop from an empty stack, a branch outside the code and an operand
// cut by the end of the code each end the call with a log line, the result
// as it stood. An instruction this player leaves out ends it the same way,
// and so does the Player's instruction budget once spent.
void avm2_execute(as_3_function* function, Array<ASValue>& registers, Array<ASValue>& stack,
                  Array<StrongRef<ASObject>>& scopes, ASValue& result, ASEnvironment* env);

}  // namespace swfcore
