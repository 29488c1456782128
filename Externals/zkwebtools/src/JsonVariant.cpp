/*
 * Hands out a variant's text for strings only; other kinds are refused and leave out unchanged.
 */
#include "zkwebtools/JsonVariant.h"

#include "zkwebtools/Result.h"

namespace zkwebtools {

int32_t GetString(const JsonVariant& variant, std::string& out)
{
    if (variant.kind != JsonVariant::kString) {
        return kResultInvalidArgument;
    }
    out = variant.text;
    return kResultOk;
}

}  // namespace zkwebtools
