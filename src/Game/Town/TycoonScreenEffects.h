#pragma once

#include "Game/Town/TycoonBloomEffect.h"

// The builder's screen effects around the tilt-shift capture are the town's
// glow.
using TycoonScreenEffects = TycoonBloomEffect;
