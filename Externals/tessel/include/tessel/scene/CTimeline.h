#pragma once

#include "tessel/collada/animation/CTimeline.h"

namespace tessel::scene {

// The animation timeline under the scene graph's name.
using CTimeline = collada::CTimeline;

}  // namespace tessel::scene
