#include "bdae/DefaultEffects.h"

#include <cstring>
#include <vector>

#include "tessel/collada/ColladaMaterialRenderers.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace bdae {

namespace {

using tessel::video::SRenderState;

// What an effect's name says about it.
enum : unsigned {
    Textured = 1,
    Blend = 2,
    NoDepth = 4,
    Additive = 8,
    ColorFilter = 16,
    OnFar = 32,
    Cube = 64,
    Multi = 128,
    // A second base technique takes the alpha from a separate texture (the
    // one the 2D drawer picks for such textures).
    SplitAlpha = 256,
};

// The flags of the default effects, by default renderer number.
constexpr unsigned DefaultEffectFlags[] = {
    0,                                        // Unlit Non Textured
    Blend,                                    // Unlit Non Textured Blend
    Blend,                                    // Unlit Non Textured Blend Material Color
    NoDepth,                                  // Unlit Non Textured No Depth
    Blend | NoDepth,                          // Unlit Non Textured Blend No Depth
    Textured,                                 // Unlit Textured
    Textured | Blend,                         // Unlit Textured Blend
    Textured | Blend | NoDepth | SplitAlpha,  // Unlit Textured Blend No Depth
    Textured | Additive | NoDepth,            // Unlit Textured Additive Blend No Depth No Culling
    Textured | Blend,                         // Unlit Textured Blend Texture Alpha No Culling
    Textured | Blend | NoDepth | SplitAlpha,  // Unlit Textured Blend Texture Alpha No Culling No Depth
    Textured | NoDepth,                       // Unlit Textured No Depth
    Textured | OnFar,                         // Unlit Textured On Far
    Cube | OnFar,                             // Unlit Cube Map On Far
    Textured | ColorFilter,                   // Unlit Textured Blend Color Filter
    Multi | Blend,                            // Unlit Multi Textured Blend
    Textured | NoDepth,                       // Force Commit Texture
};

std::string definesFor(unsigned flags)
{
    std::string text;
    const std::pair<unsigned, const char*> names[] = {
        {Textured, "TEXTURED"}, {OnFar, "ON_FAR"}, {Cube, "CUBE"}, {Multi, "MULTI"}, {SplitAlpha, "SPLIT_ALPHA"}};
    for (const auto& [flag, name] : names) {
        if ((flags & flag) != 0) {
            text += std::string("#define ") + name + "\n";
        }
    }
    return text;
}

SRenderState stateFor(unsigned flags)
{
    using namespace tessel::video;
    SRenderState state;
    if ((flags & (Blend | Additive | ColorFilter)) != 0) {
        state.setBlendEnable(true);
        if ((flags & Additive) != 0) {
            state.setBlendFactors(EBF_ONE, EBF_ONE);
        } else if ((flags & ColorFilter) != 0) {
            state.setBlendFactors(EBF_DST_COLOR, EBF_ZERO);
        } else {
            state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
        }
        state.setDepthMask(false);
    }
    if ((flags & NoDepth) != 0) {
        state.setDepthTestEnable(false);
        state.setDepthMask(false);
    }
    if ((flags & OnFar) != 0) {
        state.setDepthMask(false);
    }
    return state;
}

EffectTechnique technique(const std::string& name, unsigned flags, const std::string& folder)
{
    EffectPass pass;
    pass.vertex.file = folder + "Unlit.vsh";
    pass.vertex.defines = definesFor(flags);
    pass.fragment.file = folder + "Unlit.fsh";
    pass.fragment.defines = pass.vertex.defines;
    pass.renderState = stateFor(flags);
    return {name, {pass}, 0};
}

}  // namespace

Scene defaultEffects(const std::string& shaderFolder)
{
    const std::string folder = shaderFolder.empty() || shaderFolder.back() == '/' ? shaderFolder : shaderFolder + "/";
    Scene scene;
    const char* const* names = tessel::collada::getDefaultEffectNames();
    for (size_t i = 0; names[i] != nullptr; ++i) {
        const unsigned flags = DefaultEffectFlags[i];
        Effect effect(names[i]);
        // Bound to the programs' parameters by name when each technique closes.
        effect.closeValue = 1;
        const float white[4] = {1, 1, 1, 1};
        std::vector<uint32_t> words(4);
        std::memcpy(words.data(), white, sizeof white);
        effect.parameters.push_back(
            {"materialColor", tessel::collada::ECVT_FLOAT4, tessel::video::ESPT_FLOAT4, 1, 1, words});
        effect.techniques.push_back(technique("base", flags & ~SplitAlpha, folder));
        if ((flags & SplitAlpha) != 0) {
            effect.techniques.push_back(technique("splitAlpha", flags, folder));
        }
        scene.effects.push_back(effect);
    }
    return scene;
}

}  // namespace bdae
