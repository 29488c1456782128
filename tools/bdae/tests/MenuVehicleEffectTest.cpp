// The menu vehicles' effect as our tools write it.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "bdae/MenuVehicleEffect.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace menuvehicleeffecttest {

// Checks by position, because the expected tables below are walked with the same index as the
// effect's parameters and techniques. The size assertions come before each loop so that a short
// list ends the test instead of being read past its end.
TEST(MenuVehicleEffectTest, TwoTechniquesInOrderAndFourParameters)
{
    const bdae::Scene scene = bdae::menuVehicleEffect("shaders");
    ASSERT_EQ(scene.effects.size(), 1u);
    const bdae::Effect& effect = scene.effects[0];
    EXPECT_EQ(effect.id, "MenuVehicle");
    EXPECT_NE(effect.closeValue, 0) << "bound by name";

    using namespace tessel::collada;
    using namespace tessel::video;
    // The words column counts the 32-bit values stored for a parameter: four for the colour, one
    // for the single float and none for the samplers. For a sampler the first column is therefore
    // not compared.
    const struct {
        const char* name;
        int32_t colladaType;
        int32_t engineType;
        size_t words;
        float first;
    } parameters[] = {
        {"materialColor", ECVT_FLOAT4, ESPT_FLOAT4, 4, 1.0f},
        {"darknessParameter", ECVT_FLOAT, ESPT_FLOAT, 1, 1.0f},
        {"BRDFTexture", ECVT_SAMPLER2D, ESPT_SAMPLER2D, 0, 0.0f},
        {"EnvTexture", ECVT_SAMPLERCUBE, ESPT_SAMPLERCUBE, 0, 0.0f},
    };
    ASSERT_EQ(effect.parameters.size(), 4u);
    for (size_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(parameters[p].name);
        const bdae::EffectParameter& parameter = effect.parameters[p];
        EXPECT_EQ(parameter.name, parameters[p].name);
        EXPECT_EQ(parameter.colladaType, parameters[p].colladaType);
        EXPECT_EQ(parameter.engineType, parameters[p].engineType);
        ASSERT_EQ(parameter.values.size(), parameters[p].words);
        if (!parameter.values.empty()) {
            float value = 0;
            // Values are kept as raw words, so the bits are copied into a float rather than
            // converted. The word 0x3F800000 reads as 1.0 this way, where a numeric conversion
            // would give 1065353216.
            std::memcpy(&value, parameter.values.data(), sizeof value);
            EXPECT_FLOAT_EQ(value, parameters[p].first);
        }
    }

    // Both techniques use the same two shader files and differ only in their defines. The text
    // must match exactly, including the line end after REFLECT, and it must be the same in the
    // vertex and fragment stages.
    const struct {
        const char* name;
        const char* defines;
    } techniques[] = {
        {"Korvale_PIXEL_REFLECT", "#define REFLECT\n"},
        {"Korvale_NO_REFLECTION", ""},
    };
    ASSERT_EQ(effect.techniques.size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(techniques[t].name);
        const bdae::EffectTechnique& technique = effect.techniques[t];
        EXPECT_EQ(technique.name, techniques[t].name);
        ASSERT_EQ(technique.passes.size(), 1u);
        const bdae::EffectPass& pass = technique.passes[0];
        EXPECT_EQ(pass.vertex.file, "shaders/MenuVehicle.vsh");
        EXPECT_EQ(pass.fragment.file, "shaders/MenuVehicle.fsh");
        EXPECT_EQ(pass.vertex.defines, techniques[t].defines);
        EXPECT_EQ(pass.fragment.defines, techniques[t].defines);
        EXPECT_FALSE(pass.renderState.getBlendEnable());
        EXPECT_TRUE(pass.renderState.getDepthMask());
    }
}

}  // namespace menuvehicleeffecttest
