#pragma once

#include <string>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// The external tool that rebuilds a ".bdae" package from its Collada source:
// named by ZK_COLLADA_CONVERTER. Empty when none is configured; a failed
// lookup is tried again at the next call.
std::string getColladaConverterPath();

// Runs the converter from `input` to `output` and waits for it: 0 when it ran
// and exited with status 0, -1 otherwise (logged).
s32 runColladaConverter(const char* input, const char* output);

}  // namespace tessel::collada
