#pragma once

#include <string>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// The external tool that rebuilds a ".bdae" package from its Collada source:
// named by ZK_COLLADA_CONVERTER, else by the "ColladaConverter = path" line
// of settings.ini in the home directory. Found once and kept; empty when
// none is configured, and a failed lookup is tried again at the next call.
std::string getColladaConverterPath();
// Drops the kept path, so that the next lookup sees changed settings.
void forgetColladaConverterPath();

// Runs the converter from `input` to `output` and waits for it: 0 when it ran
// and exited with status 0, -1 otherwise (logged).
s32 runColladaConverter(const char* input, const char* output);

}  // namespace tessel::collada
