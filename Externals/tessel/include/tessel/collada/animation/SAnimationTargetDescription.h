#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// The target an animation binding looks for: the animated object's id in
// the file, the target type code, and the sub-index byte or, for a material
// parameter (type 114), the parameter's name.
struct SAnimationTargetDescription {
    const char* Id = nullptr;
    s32 Type = 0;
    u8 SubIndex = 0;
    const char* ParameterName = nullptr;
};

}  // namespace tessel::collada
