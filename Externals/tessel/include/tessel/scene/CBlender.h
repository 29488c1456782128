#pragma once

#include "tessel/collada/animation/CAnimatorBlendWeights.h"

namespace tessel::scene {

// The weights with which animations are blended, under the name the scene
// code and the Flash player's 3D models use.
using CBlender = collada::CAnimatorBlendWeights;

}  // namespace tessel::scene
