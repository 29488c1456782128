#pragma once

#include "tessel/debugger/CVideoDriverTweakable.h"

namespace tessel::debugger {

// The name the option mirror had before it grew into the driver tweakable.
using CVideoDriverTweakables = CVideoDriverTweakable;

}  // namespace tessel::debugger
