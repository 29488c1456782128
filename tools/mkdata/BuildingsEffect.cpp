// The town's effect file ("Buildings.bdae"): the effect every placeable
// town model draws with, whose lightmap channel and darkness the town sets
// on its materials, and the plain technique empty slots draw with.
#include <cstring>
#include <string>
#include <vector>

#include "Mkdata.h"
#include "bdae/Scene.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace mkdata {

namespace {

std::vector<uint32_t> FloatWords(const std::vector<float>& values)
{
    std::vector<uint32_t> words(values.size());
    std::memcpy(words.data(), values.data(), values.size() * sizeof(float));
    return words;
}

bdae::EffectTechnique Technique(const std::string& name, const std::string& defines)
{
    bdae::EffectPass pass;
    pass.vertex.file = kBuildingsVertexShader;
    pass.vertex.defines = defines;
    pass.fragment.file = kBuildingsFragmentShader;
    pass.fragment.defines = defines;
    // Opaque boxes: the default state (depth tested and written, no blend).
    return {name, {pass}, 0};
}

}  // namespace

bdae::Scene BuildingsEffect()
{
    using namespace tessel::collada;
    using namespace tessel::video;
    bdae::Effect effect(kBuildingsEffect);
    // Bound to the programs' uniforms by name when each technique closes.
    effect.closeValue = 1;
    effect.parameters.push_back({"materialColor", ECVT_FLOAT4, ESPT_FLOAT4, 1, 1, FloatWords({1, 1, 1, 1})});
    // The lightmap channel of the first rotation, and full brightness.
    effect.parameters.push_back({"Lightmap_Direction", ECVT_FLOAT4, ESPT_FLOAT4, 1, 1, FloatWords({1, 0, 0, 0})});
    effect.parameters.push_back({"darknessParameter", ECVT_FLOAT, ESPT_FLOAT, 1, 1, FloatWords({1})});
    effect.techniques.push_back(Technique(kBuildingsEffect, ""));
    effect.techniques.push_back(Technique(kBuildingsPlainTechnique, "#define NO_LIGHTMAP\n"));
    bdae::Scene scene;
    scene.effects.push_back(effect);
    return scene;
}

}  // namespace mkdata
