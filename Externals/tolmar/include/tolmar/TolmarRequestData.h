#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "tolmar/MessageOptions.h"
#include "tolmar/ServiceResponse.h"

namespace tolmar {

// What every copy of a request handle shares: the named parameters, the
// result and the responses.
struct TolmarRequestData {
    Json::Value parameters;
    // -1000 until an operation stores its result.
    int32_t result = -1000;
    std::unique_ptr<MessageOptions> messageOptions;
    int32_t requestCode = 0;
    // The worker clears it before it runs the operation, so the queued copy
    // always takes the synchronous path.
    bool async = false;
    std::vector<uint8_t> responseData;
    int32_t responseInteger = 0;
    std::string responseText;
    std::vector<ServiceResponse> responseList;
    // Name to text, sorted by name: the extra pairs some operations send.
    std::map<std::string, std::string> additionalFields;
};

}  // namespace tolmar
