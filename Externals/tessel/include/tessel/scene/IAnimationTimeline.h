#pragma once

#include "tessel/collada/animation/ITimeline.h"

namespace tessel::scene {

// The animation timeline's interface under the scene graph's name.
using IAnimationTimeline = collada::ITimeline;

}  // namespace tessel::scene
