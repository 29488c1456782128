#pragma once

#include <string>

namespace zkwebtools::platform {

// The running executable's file name (after the last "/"); empty when unknown.
std::string ExecutableName();
// The kernel's release as "major.minor.patch" (missing numbers read 0).
std::string KernelVersion();

}  // namespace zkwebtools::platform
