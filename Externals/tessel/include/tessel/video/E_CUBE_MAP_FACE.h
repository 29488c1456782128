#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The faces of a cube map in the order its storage and its files keep them.
enum E_CUBE_MAP_FACE : u32 {
    ECMF_POSITIVE_X = 0,
    ECMF_NEGATIVE_X = 1,
    ECMF_POSITIVE_Y = 2,
    ECMF_NEGATIVE_Y = 3,
    ECMF_POSITIVE_Z = 4,
    ECMF_NEGATIVE_Z = 5,
};

}  // namespace tessel::video
