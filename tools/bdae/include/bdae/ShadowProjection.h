#pragma once

#include <string>

#include "bdae/Scene.h"

namespace bdae {

// The effect of planar shadows ("ShadowProjection.bdae"): the effect
// "ShadowProjection" with the colour parameter "shadowcolor" and four
// techniques, numbered as the shadow node picks them: "stencil" (each pixel
// shaded once, where the stencil still holds its clear value of 127),
// "framebufferAlpha" (blended by the shadow colour's alpha), then the two
// passes of the two-pass technique as techniques of their own:
// "twoPassDepth" (lays depth; the node switches colour writes off) and
// "twoPassShade" (shades where that depth is). Every pass runs the shader files
// "ShadowProjection.vsh" and "ShadowProjection.fsh" (under `shaderFolder`
// when given).
Scene shadowProjection(const std::string& shaderFolder = "");

}  // namespace bdae
