#pragma once

#include <cstdint>

namespace zkf {

// A position of the input primitives, in window pixels.
struct InputPoint {
    int16_t x = 0;
    int16_t y = 0;

    friend bool operator==(const InputPoint&, const InputPoint&) = default;
};

}  // namespace zkf
