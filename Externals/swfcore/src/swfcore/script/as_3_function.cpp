#include "swfcore/script/as_3_function.h"

#include "swfcore/script/FunctionCall.h"

namespace swfcore {

as_3_function::as_3_function(abc_def* abc, int32_t methodIndex, Player* player)
    : ASFunction(player), mAbc(abc), mMethodIndex(methodIndex)
{
}

void as_3_function::call(FunctionCall& /*call*/) {}

}  // namespace swfcore
