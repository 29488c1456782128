#pragma once

#include <string>

#include "bdae/Scene.h"

namespace bdae {

// The Flash player's effect file ("swfcore_effects.bdae"): the effect
// "swfcore-fx" with the techniques "default", "multiply", "screen" and
// "overlay" and a "-split" variant of each (alpha from a separate texture),
// and "swfcore-video-fx" with the same four names drawing video planes. The
// shader files ("SwfcoreFx.vsh", "SwfcoreFx.fsh", "SwfcoreVideoFx.fsh") are
// read from `shaderFolder` when given, else next to where the file is used.
Scene swfcoreEffects(const std::string& shaderFolder = "");

}  // namespace bdae
