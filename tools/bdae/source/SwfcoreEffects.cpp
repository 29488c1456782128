/*
 * Builds a scene with two effects, one for ordinary drawing and one for video, from a shared
 * parameter table. Both declare the same parameters in the same order and differ in which ones a
 * shader symbol reads. Each effect then gets one technique per blend name, and the ordinary one a
 * split variant of each as well. Shader variants come from preprocessor defines, and the blend
 * itself from the render state.
 */
#include "bdae/SwfcoreEffects.h"

#include <cstring>
#include <vector>

#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace bdae {

namespace {

using tessel::video::SRenderState;

// A parameter of the player's effects: its name (what the render handler
// looks up), the symbol of the shaders that reads it (none: declared for the
// handler's lookups only), its types and its default value.
struct ParameterSpec {
    const char* name;
    const char* symbol;
    int32_t colladaType;
    int32_t engineType;
    std::vector<float> value;
};

// Order matters, because shader bindings refer to parameters by index. Without video the bound
// indices are 0, 1 and 2; with video they are 0, 12 and 13. New entries are least disruptive at
// the end.
std::vector<ParameterSpec> parameterSpecs(bool video)
{
    using namespace tessel::collada;
    using namespace tessel::video;
    std::vector<ParameterSpec> specs = {
        {"Texture", "Texture", ECVT_SAMPLER2D, ESPT_SAMPLER2D, {}},
        // 1 for alpha-only textures: colour from the vertex, coverage from
        // the texture.
        {"Diffuse Color", video ? nullptr : "coverage", ECVT_FLOAT4, ESPT_FLOAT4, {0, 0, 0, 0}},
        {"additive-color", video ? nullptr : "additiveColor", ECVT_FLOAT4, ESPT_FLOAT4, {0, 0, 0, 0}},
        {"blur-size", nullptr, ECVT_FLOAT, ESPT_FLOAT, {0}},
        {"color-matrix", nullptr, ECVT_FLOAT4X4, ESPT_FLOAT4X4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"color-matrix2", nullptr, ECVT_FLOAT4, ESPT_FLOAT4, {0, 0, 0, 0}},
        {"texture-map", nullptr, ECVT_SAMPLER2D, ESPT_SAMPLER2D, {}},
        {"component", nullptr, ECVT_FLOAT, ESPT_FLOAT, {0}},
        {"scale", nullptr, ECVT_FLOAT2, ESPT_FLOAT2, {0, 0}},
        {"map-point", nullptr, ECVT_FLOAT2, ESPT_FLOAT2, {0, 0}},
        {"map-scale", nullptr, ECVT_FLOAT2, ESPT_FLOAT2, {0, 0}},
        {"uv-matrix", nullptr, ECVT_FLOAT4X4, ESPT_FLOAT4X4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"texture-cb", video ? "textureCb" : nullptr, ECVT_SAMPLER2D, ESPT_SAMPLER2D, {}},
        {"texture-cr", video ? "textureCr" : nullptr, ECVT_SAMPLER2D, ESPT_SAMPLER2D, {}},
    };
    return specs;
}

// The blend of each technique (see SwfcoreFx.fsh for the formulas).
SRenderState blendFor(const std::string& technique)
{
    using namespace tessel::video;
    SRenderState state;
    state.setBlendEnable(true);
    state.setDepthTestEnable(false);
    state.setDepthMask(false);
    // With additive blending, a source s and a destination d of 0.5 each give s + d * (1 - s) =
    // 0.75 for screen and 2 * s * d = 0.5 for overlay. Any other name, "default" included, gets
    // ordinary alpha blending.
    if (technique == "multiply") {
        state.setBlendFactors(EBF_DST_COLOR, EBF_ONE_MINUS_SRC_ALPHA);
    } else if (technique == "screen") {
        state.setBlendFactors(EBF_ONE, EBF_ONE_MINUS_SRC_COLOR);
    } else if (technique == "overlay") {
        state.setBlendFactors(EBF_DST_COLOR, EBF_SRC_COLOR);
    } else {
        state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    }
    return state;
}

Effect effect(const char* id, bool video, const std::string& folder)
{
    Effect fx(id);
    std::vector<EffectBinding> bindings;
    for (const ParameterSpec& spec : parameterSpecs(video)) {
        // Defaults are kept as the raw bits of the floats, one 32-bit word each. Samplers have no
        // default and end up with no words.
        std::vector<uint32_t> words(spec.value.size());
        if (!spec.value.empty()) {
            std::memcpy(words.data(), spec.value.data(), spec.value.size() * sizeof(float));
        }
        // The index has to be taken before the push_back below, while the size still equals the
        // position this parameter will get.
        if (spec.symbol != nullptr) {
            bindings.push_back({spec.symbol, uint16_t(fx.parameters.size())});
        }
        fx.parameters.push_back({spec.name, spec.colladaType, spec.engineType, 1, 1, words});
    }
    for (const char* name : {"default", "multiply", "screen", "overlay"}) {
        for (bool split : {false, true}) {
            // Video has no split variants, so it ends with 4 techniques against 8 for the ordinary
            // effect.
            if (video && split) {
                continue;
            }
            EffectPass pass;
            pass.vertex.file = folder + "SwfcoreFx.vsh";
            pass.fragment.file = folder + (video ? "SwfcoreVideoFx.fsh" : "SwfcoreFx.fsh");
            std::string defines;
            if (std::string(name) != "default") {
                defines += "#define PREMULTIPLY\n";
            }
            if (split) {
                defines += "#define SPLIT\n";
            }
            pass.vertex.defines = defines;
            pass.fragment.defines = defines;
            pass.fragment.bindings = bindings;
            // The blend is looked up by the plain name, so "multiply" and "multiply-split" share
            // one state; passing the suffixed name would fall through to alpha blending.
            pass.renderState = blendFor(name);
            fx.techniques.push_back({std::string(name) + (split ? "-split" : ""), {pass}, 0});
        }
    }
    return fx;
}

}  // namespace

Scene swfcoreEffects(const std::string& shaderFolder)
{
    // An empty folder stays empty, since adding a slash would turn the shader paths into absolute
    // ones. "shaders" and "shaders/" give the same result.
    const std::string folder = shaderFolder.empty() || shaderFolder.back() == '/' ? shaderFolder : shaderFolder + "/";
    Scene scene;
    scene.effects.push_back(effect("swfcore-fx", false, folder));
    scene.effects.push_back(effect("swfcore-video-fx", true, folder));
    return scene;
}

}  // namespace bdae
