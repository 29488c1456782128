#pragma once

#include <cstdint>

namespace zkwebtools {

// The library's result codes: 0 is success, failures have the top bit set.
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultError = static_cast<int32_t>(0x80000000u);
constexpr int32_t kResultInvalidArgument = static_cast<int32_t>(0x80000002u);
constexpr int32_t kResultInvalidState = static_cast<int32_t>(0x80000003u);

inline bool IsOperationSuccess(int32_t result)
{
    return result == kResultOk;
}

}  // namespace zkwebtools
