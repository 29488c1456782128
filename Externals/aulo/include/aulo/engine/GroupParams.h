#pragma once

#include <cstdint>

namespace aulo {

// A sound group's settings as AddGroup and SetGroup take them.
struct GroupParams {
    const char* name = nullptr;
    int32_t parent = 0;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool enabled = true;
};

}  // namespace aulo
