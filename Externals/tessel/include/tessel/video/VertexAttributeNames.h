#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The engine vertex attribute a shader attribute name stands for ("pos",
// "Position", "TEXCOORD3", "tangents"...), compared ignoring letter case;
// 255 for any other name.
u8 getVertexAttributeFromName(const char* name);

}  // namespace tessel::video
