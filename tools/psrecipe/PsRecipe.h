#pragma once

#include <string>
#include <vector>

#include "tessel/collada/ps/IColladaParticleSystem.h"

// Particle effect recipes: small text files that set a particle system's
// parameters by id, for tests and sample effects.
//
//   # a comment
//   11 40            parameter 11 (a float) = 40
//   16 0.5 0.5 0.5   parameter 16 (three floats)
//   27 255 128 0 255 parameter 27 (a colour: red, green, blue, alpha)
//   curve 21 0:1 1000:0   parameter 21 (a curve): keys at milliseconds
//
// Every value is checked against the kind of its parameter.
namespace psrecipe {

enum class EKind { None, Float, Float2, Int, Byte, Vec3, Vec4, Colour, Track };

// The kind of parameter `id`; None for ids a recipe cannot set.
EKind kindOf(tessel::u32 id);

struct SValue {
    tessel::u32 id = 0;
    std::vector<double> values;
};

struct SCurveKey {
    tessel::s32 timeMs = 0;
    float value = 0.0f;
};

struct SCurve {
    tessel::u32 id = 0;
    std::vector<SCurveKey> keys;  // times strictly increasing
};

struct SRecipe {
    std::vector<SValue> values;
    std::vector<SCurve> curves;
};

// Reads a recipe; false with a message naming the line on bad input.
bool parse(const std::string& text, SRecipe& out, std::string& error);
bool load(const std::string& path, SRecipe& out, std::string& error);

// Writes every value of `recipe` into `system` through its parameter
// lookup. Curves need tracks of the system's curve data and are left to the
// caller.
bool apply(const SRecipe& recipe, tessel::collada::ps::IColladaParticleSystem& system, std::string& error);

}  // namespace psrecipe
