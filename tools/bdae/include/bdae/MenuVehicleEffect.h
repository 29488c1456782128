#pragma once

#include <string>

#include "bdae/Scene.h"

namespace bdae {

// The effect of the menus' high-detail vehicles ("MenuVehicle.bdae"): the
// effect "MenuVehicle" with the techniques "Korvale_PIXEL_REFLECT" (0) and
// "Korvale_NO_REFLECTION" (1) and the parameters "materialColor" (white),
// "darknessParameter" (1, full brightness), "BRDFTexture" (2D sampler) and
// "EnvTexture" (cube sampler), bound to the shaders by name. Both
// techniques draw vertex colour x materialColor x BRDFTexture (read at its
// centre) x darknessParameter, with the alpha of materialColor; the
// reflecting one adds a fifth of EnvTexture before the darkening. Every
// pass runs "MenuVehicle.vsh" and "MenuVehicle.fsh" (under `shaderFolder`
// when given).
Scene menuVehicleEffect(const std::string& shaderFolder = "");

// The names the game looks the effect's pieces up by.
inline constexpr const char* kMenuVehicleEffectFile = "MenuVehicle.bdae";
inline constexpr const char* kMenuVehicleReflectTechnique = "Korvale_PIXEL_REFLECT";
inline constexpr const char* kMenuVehicleNoReflectionTechnique = "Korvale_NO_REFLECTION";

}  // namespace bdae
