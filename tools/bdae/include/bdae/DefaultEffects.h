#pragma once

#include <string>

#include "bdae/Scene.h"

namespace bdae {

// The engine's built-in effects ("./DefaultEffects.bdae"): the 17 unlit
// effects by default renderer number, each over the shader files
// "Unlit.vsh" and "Unlit.fsh" (under `shaderFolder` when given) with the
// defines and render states their names say.
Scene defaultEffects(const std::string& shaderFolder = "");

}  // namespace bdae
