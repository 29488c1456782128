#include "aulo/vs/VSEnvelope.h"

#include <cstring>

namespace aulo::vs {

VSEnvelope::VSEnvelope(const char* name, int32_t input, int32_t output) : mInput(input), mOutput(output)
{
    std::strncpy(mName, name, sizeof(mName) - 1);
}

}  // namespace aulo::vs
