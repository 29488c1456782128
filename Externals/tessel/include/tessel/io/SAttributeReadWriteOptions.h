#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::io {

// Bits of SAttributeReadWriteOptions::Flags.
enum E_ATTRIBUTE_READ_WRITE_FLAG : u32 {
    // Material passes also write their shader program ("VertexShader",
    // "FragmentShader") in a group "Shader".
    EARWF_WRITE_SHADERS = 2,
};

// What the caller of an attribute exchange wants written or read.
struct SAttributeReadWriteOptions {
    u32 Flags = 0;
};

}  // namespace tessel::io
