// The engine's built-in effects as our tools write them.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdae/DefaultEffects.h"
#include "bdae/Writer.h"
#include "tessel/collada/ColladaMaterialRenderers.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// The name at each index decides what is expected of the effect at the same index, so the two
// lists must stay in step. Only the first pass of the first technique is looked into.
TEST(DefaultEffectsTest, SeventeenEffectsInRendererOrderWithTheStatesTheirNamesSay)
{
    const bdae::Scene scene = bdae::defaultEffects("shaders");
    const char* const* names = tessel::collada::getDefaultEffectNames();
    ASSERT_EQ(scene.effects.size(), 17u);
    // The size assertion above stops the test on a mismatch, which keeps names[i] inside the
    // table's 17 entries.
    for (size_t i = 0; i < scene.effects.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const bdae::Effect& effect = scene.effects[i];
        const std::string name = names[i];
        EXPECT_EQ(effect.id, name);
        ASSERT_FALSE(effect.techniques.empty());
        const bdae::EffectPass& pass = effect.techniques[0].passes.at(0);
        EXPECT_EQ(pass.vertex.file, "shaders/Unlit.vsh");
        EXPECT_EQ(pass.fragment.file, "shaders/Unlit.fsh");
        // Comparing with 0 makes this a prefix test, while the Blend and No Depth checks accept
        // the words anywhere in the name. "Force Commit Texture" fits neither pattern and is
        // spelled out here and in the depth check.
        const bool textured = name.find("Unlit Textured") == 0 || name == "Force Commit Texture";
        EXPECT_EQ(pass.vertex.defines.find("#define TEXTURED") != std::string::npos, textured);
        EXPECT_EQ(pass.renderState.getBlendEnable(), name.find("Blend") != std::string::npos);
        EXPECT_EQ(pass.renderState.getDepthTestEnable(),
                  name.find("No Depth") == std::string::npos && name != "Force Commit Texture");
        EXPECT_EQ(effect.techniques.size(), i == 7 || i == 10 ? 2u : 1u);
    }
    // The name table ends with a null pointer after its 17 names, so code can walk it without a
    // count.
    EXPECT_EQ(names[17], nullptr);
}

// Runs the real program in its own process and compares its output file byte for byte with the
// package built here by the library. Without an output path the program has to exit with a nonzero
// code.
TEST(DefaultEffectsTest, TheProgramWritesThePackage)
{
    zktest::TempFolder folder("bdae_default_effects");
    const std::string out = folder / "DefaultEffects.bdae";
    const zktest::CommandOutcome outcome = zktest::RunCommand(std::string(BDAE_DEFAULT_EFFECTS_PROGRAM) + " " + out);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    std::ifstream in(out, std::ios::binary);
    const std::vector<char> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> expected = bdae::writePackage(bdae::buildResource(bdae::defaultEffects()));
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
    EXPECT_NE(zktest::RunCommand(std::string(BDAE_DEFAULT_EFFECTS_PROGRAM)).exitCode, 0);
}

}  // namespace
