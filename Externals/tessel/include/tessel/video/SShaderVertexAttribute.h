#pragma once

#include "tessel/core/SSharedString.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

// One vertex attribute a linked program reads: which engine attribute
// feeds which GL attribute location.
struct SShaderVertexAttribute {
    // As GL reports it.
    core::SSharedString name;
    // E_VERTEX_ATTRIBUTE
    u8 type = 255;
    // E_COMPONENT_TYPE: Int or Float.
    u8 componentType = 255;
    u16 componentCount = 0;
    u16 location = 0xFFFF;
    // The parameter that scales or transforms this attribute; 0xFFFF none.
    u16 parameterLink = 0xFFFF;
};

}  // namespace tessel::video
