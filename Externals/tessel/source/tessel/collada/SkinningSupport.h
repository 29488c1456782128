#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {
class CMaterial;
}

namespace tessel::collada {

// The vertex attributes that the passes of `material`'s current technique
// read (every attribute when there is no material, renderer or program to
// ask: nothing is then left out of processing).
u32 techniqueVertexAttributes(const video::CMaterial* material);
// Whether some pass of technique `technique` of `material`'s renderer has a
// program written for hardware skinning.
bool techniqueHasSkinningShader(const video::CMaterial* material, u8 technique);

}  // namespace tessel::collada
