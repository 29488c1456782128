// Hostile response bodies of the online services through the reader every
// service operation hands its list results with, and the entries it makes
// read back member by member.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolmar/ServiceFacade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<tolmar::ServiceResponse> entries;
    const int32_t length = size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size);
    size_t sum = static_cast<size_t>(tolmar::ParseResponseEntries(entries, data, length, 8));
    for (const tolmar::ServiceResponse& entry : entries) {
        const Json::Value& credentials = entry.value.isObject() ? entry.value["credentials"] : entry.value;
        if (credentials.isArray()) {
            for (const Json::Value& element : credentials) {
                sum += element.isString() ? element.asString().size() : 0;
            }
        }
        sum += static_cast<size_t>(entry.type) + entry.value.size();
    }
    return sum == 1 ? 1 : 0;
}
