/*
 * Builds a Scene that holds one effect with two techniques, one with REFLECT defined and one
 * without, over the same pair of shader files. Default parameter values are stored as raw 32-bit
 * words, which is why floats pass through floatWords.
 */
#include "bdae/MenuVehicleEffect.h"

#include <cstring>
#include <vector>

#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace bdae {

namespace menuvehicleeffect {

std::vector<uint32_t> floatWords(const std::vector<float>& values)
{
    // Copies the bits unchanged, so 1.0f becomes the word 0x3f800000. An empty list skips memcpy,
    // which must not be given a null pointer.
    std::vector<uint32_t> words(values.size());
    if (!values.empty()) {
        std::memcpy(words.data(), values.data(), values.size() * sizeof(float));
    }
    return words;
}

EffectTechnique technique(const std::string& name, const std::string& defines, const std::string& folder)
{
    EffectPass pass;
    pass.vertex.file = folder + "MenuVehicle.vsh";
    pass.vertex.defines = defines;
    pass.fragment.file = folder + "MenuVehicle.fsh";
    pass.fragment.defines = defines;
    // Opaque bodies: the default state (depth tested and written, no blend).
    return {name, {pass}, 0};
}

}  // namespace menuvehicleeffect

Scene menuVehicleEffect(const std::string& shaderFolder)
{
    using namespace tessel::collada;
    using namespace tessel::video;
    using menuvehicleeffect::floatWords;
    // Shader names are appended directly, so "shaders" becomes "shaders/", while an empty folder
    // stays empty and gives bare file names.
    const std::string folder = shaderFolder.empty() || shaderFolder.back() == '/' ? shaderFolder : shaderFolder + "/";
    Effect effect("MenuVehicle");
    // Bound to the programs' uniforms by name when each technique closes.
    effect.closeValue = 1;
    effect.parameters.push_back({"materialColor", ECVT_FLOAT4, ESPT_FLOAT4, 1, 1, floatWords({1, 1, 1, 1})});
    effect.parameters.push_back({"darknessParameter", ECVT_FLOAT, ESPT_FLOAT, 1, 1, floatWords({1})});
    // The samplers have no default value, hence their empty word lists.
    effect.parameters.push_back({"BRDFTexture", ECVT_SAMPLER2D, ESPT_SAMPLER2D, 1, 1, {}});
    effect.parameters.push_back({"EnvTexture", ECVT_SAMPLERCUBE, ESPT_SAMPLERCUBE, 1, 1, {}});
    effect.techniques.push_back(
        menuvehicleeffect::technique(kMenuVehicleReflectTechnique, "#define REFLECT\n", folder));
    effect.techniques.push_back(menuvehicleeffect::technique(kMenuVehicleNoReflectionTechnique, "", folder));
    Scene scene;
    scene.effects.push_back(effect);
    return scene;
}

}  // namespace bdae
