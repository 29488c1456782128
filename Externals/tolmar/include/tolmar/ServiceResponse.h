#pragma once

#include <cstdint>

#include <json/value.h>

namespace tolmar {

// One parsed answer of a service: its JSON value and the code of the kind of
// answer (0 when made; the operation sets it, 20 for a profile for example).
struct ServiceResponse {
    ServiceResponse() = default;
    explicit ServiceResponse(Json::Value answer) : value(std::move(answer)) {}

    Json::Value value;
    int32_t type = 0;
};

}  // namespace tolmar
