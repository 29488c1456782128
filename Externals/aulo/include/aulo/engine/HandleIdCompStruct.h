#pragma once

#include <cstdint>

namespace aulo {

// The order of the object maps: ascending id, high 32 bits compared signed,
// then the low 32 bits unsigned.
struct HandleIdCompStruct {
    bool operator()(int64_t a, int64_t b) const
    {
        const int32_t highA = static_cast<int32_t>(a >> 32);
        const int32_t highB = static_cast<int32_t>(b >> 32);
        if (highA != highB) {
            return highA < highB;
        }
        return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
    }
};

}  // namespace aulo
