#include "JsonText.h"

#include <json/writer.h>

namespace zkwebtools {

std::string CompactJson(const Json::Value& value)
{
    // The compact writer is deprecated, but its text (a final line feed
    // included) is the one every reader of our documents expects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::FastWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

}  // namespace zkwebtools
