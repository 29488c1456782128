#include "bdae/ShadowProjection.h"

#include <cstring>
#include <vector>

#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace bdae {

namespace {

using tessel::video::SRenderState;

// The stencil value the shadow node clears to: pixels still holding it have
// not been shaded yet.
constexpr uint8_t kShadowStencilClear = 127;

SRenderState shadowBlend()
{
    using namespace tessel::video;
    SRenderState state;
    state.setBlendEnable(true);
    state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    state.setDepthMask(false);
    // Flattened triangles lie on the receiver: a little offset keeps them in
    // front of it.
    state.setPolygonOffsetFillEnable(true);
    state.PolygonOffsetFactor = -1.0f;
    state.PolygonOffsetUnits = -1.0f;
    return state;
}

EffectTechnique shadowTechnique(const std::string& name, const SRenderState& state, const std::string& folder)
{
    EffectPass pass;
    pass.vertex.file = folder + "ShadowProjection.vsh";
    pass.fragment.file = folder + "ShadowProjection.fsh";
    pass.renderState = state;
    return {name, {pass}, 0};
}

}  // namespace

Scene shadowProjection(const std::string& shaderFolder)
{
    using namespace tessel::video;
    const std::string folder = shaderFolder.empty() || shaderFolder.back() == '/' ? shaderFolder : shaderFolder + "/";

    // Shaded once per pixel: the first fragment moves the stencil off its
    // clear value, so overlapping triangles do not darken twice.
    SRenderState stencil = shadowBlend();
    stencil.setStencilTestEnable(true);
    stencil.setStencilFunc(ECFN_EQUAL);
    stencil.setStencilFuncRef(kShadowStencilClear);
    stencil.setStencilFuncMask(0xFF);
    stencil.setStencilOpZPass(ESO_INCR);

    // Plain blending: the render state holds one pair of blend factors, so
    // keeping coverage in the framebuffer's alpha apart from the colour is
    // left to drivers that can; the technique keeps its number.
    const SRenderState framebufferAlpha = shadowBlend();

    // Depth only (colour writes are the node's to switch off), then shading
    // where that depth is.
    SRenderState depth;
    depth.setPolygonOffsetFillEnable(true);
    depth.PolygonOffsetFactor = -1.0f;
    depth.PolygonOffsetUnits = -1.0f;
    SRenderState shade = shadowBlend();
    shade.setDepthFunc(ECFN_EQUAL);

    Effect effect("ShadowProjection");
    effect.closeValue = 1;
    const float halfBlack[4] = {0.f, 0.f, 0.f, 0.5f};
    std::vector<uint32_t> words(4);
    std::memcpy(words.data(), halfBlack, sizeof halfBlack);
    effect.parameters.push_back({"shadowcolor", tessel::collada::ECVT_COLORF, ESPT_FLOAT4, 1, 1, words});
    effect.techniques.push_back(shadowTechnique("stencil", stencil, folder));
    effect.techniques.push_back(shadowTechnique("framebufferAlpha", framebufferAlpha, folder));
    effect.techniques.push_back(shadowTechnique("twoPassDepth", depth, folder));
    effect.techniques.push_back(shadowTechnique("twoPassShade", shade, folder));
    Scene scene;
    scene.effects.push_back(effect);
    return scene;
}

}  // namespace bdae
