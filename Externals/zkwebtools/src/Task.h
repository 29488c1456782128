#pragma once

#include <cstdint>

namespace zkwebtools {

// A unit of work for a worker thread: function(user, argument).
struct Task {
    using Function = void (*)(void* user, int32_t argument);

    Function function = nullptr;
    void* user = nullptr;
    int32_t argument = 0;
    uint32_t identifier = 0;
    int32_t priority = 0;
};

}  // namespace zkwebtools
