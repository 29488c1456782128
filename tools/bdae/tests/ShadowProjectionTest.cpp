// The planar-shadow effect as our tools write it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdae/ShadowProjection.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace {

// Techniques are matched by index, so their order is part of what is checked, along with their
// names. For the colour parameter the test checks the type and the count of four values, not the
// values themselves.
TEST(ShadowProjectionTest, FourTechniquesInTheNodesOrderAndTheShadowColour)
{
    const bdae::Scene scene = bdae::shadowProjection("shaders");
    ASSERT_EQ(scene.effects.size(), 1u);
    const bdae::Effect& effect = scene.effects[0];
    EXPECT_EQ(effect.id, "ShadowProjection");
    ASSERT_EQ(effect.parameters.size(), 1u);
    EXPECT_EQ(effect.parameters[0].name, "shadowcolor");
    EXPECT_EQ(effect.parameters[0].colladaType, tessel::collada::ECVT_COLORF);
    EXPECT_EQ(effect.parameters[0].values.size(), 4u);

    struct Expected {
        const char* name;
        bool stencil;
        bool depthWrite;
        bool blend;
        tessel::video::E_COMPARE_FUNC depthFunc;
    };
    // The last two rows work as a pair. twoPassDepth writes depth without blending, then
    // twoPassShade blends with depth writes off and an EQUAL test, so it draws only where its
    // depth matches what is already stored. Changing the order or either depth function would
    // break that pairing.
    const Expected expected[] = {
        {"stencil", true, false, true, tessel::video::ECFN_LEQUAL},
        {"framebufferAlpha", false, false, true, tessel::video::ECFN_LEQUAL},
        {"twoPassDepth", false, true, false, tessel::video::ECFN_LEQUAL},
        {"twoPassShade", false, false, true, tessel::video::ECFN_EQUAL},
    };
    ASSERT_EQ(effect.techniques.size(), 4u);
    for (size_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(expected[t].name);
        const bdae::EffectTechnique& technique = effect.techniques[t];
        EXPECT_EQ(technique.name, expected[t].name);
        ASSERT_EQ(technique.passes.size(), 1u);
        const bdae::EffectPass& pass = technique.passes[0];
        EXPECT_EQ(pass.vertex.file, "shaders/ShadowProjection.vsh");
        EXPECT_EQ(pass.fragment.file, "shaders/ShadowProjection.fsh");
        const tessel::video::SRenderState& state = pass.renderState;
        EXPECT_EQ(state.getStencilTestEnable(), expected[t].stencil);
        EXPECT_EQ(state.getDepthMask(), expected[t].depthWrite);
        EXPECT_EQ(state.getBlendEnable(), expected[t].blend);
        EXPECT_EQ(state.getDepthFunc(), expected[t].depthFunc);
    }
    // The reference value is checked for the stencil technique alone, since the other three have
    // the stencil test off.
    EXPECT_EQ(effect.techniques[0].passes[0].renderState.getStencilFuncRef(), 127);
}

}  // namespace
