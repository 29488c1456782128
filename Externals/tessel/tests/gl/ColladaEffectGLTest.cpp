/*
 * Builds an effect in memory, writes it and its two small GLSL shaders into a temporary folder and
 * loads it back through the Collada database with a live OpenGL driver. The shader paths go into
 * the effect, so the shaders are written first and the package after them. One technique with two
 * passes and one modifier goes in, and the checks then walk the two techniques that come out, the
 * default value of the parameter and the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/SRenderPass.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "zktest/TempFolder.h"

using namespace tessel;

namespace {

constexpr char kColourVertex[] =
    "attribute vec4 position;\n"
    "uniform mat4 WorldViewProjection;\n"
    "void main() { gl_Position = WorldViewProjection * position; }\n";
// The HALF branch gives the modifier something to switch. Both branches are compiled and linked,
// but nothing is drawn with them.
constexpr char kColourFragment[] =
    "uniform vec4 colour;\n"
    "void main() {\n"
    "#ifdef HALF\n"
    "  gl_FragColor = colour * 0.5;\n"
    "#else\n"
    "  gl_FragColor = colour;\n"
    "#endif\n"
    "}\n";

class ColladaEffectGLTest : public gltest::GLWindowTest {
protected:
    std::string put(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    zktest::TempFolder folder{"collada_effect_gl"};
};

// Every pass program of an effect compiles and links on Mesa, variants
// included; a pass whose shader file is missing is reported and keeps its
// place.
TEST_F(ColladaEffectGLTest, PassProgramsCompileAndAMissingShaderKeepsItsPass)
{
    const std::string vertex = put("colour.vs", kColourVertex);
    const std::string fragment = put("colour.fs", kColourFragment);
    bdae::Effect fx("coloured");
    const f32 colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The effect keeps values as 32-bit words, so the floats are copied bit for bit and not
    // converted. The memcmp at the end relies on this.
    std::vector<u32> colourWords(4);
    std::memcpy(colourWords.data(), colour, sizeof colour);
    fx.parameters.push_back({"colour", 7, video::ESPT_FLOAT4, 1, 1, colourWords});
    bdae::EffectPass good;
    good.vertex.file = vertex;
    good.fragment.file = fragment;
    good.fragment.bindings = {{"colour", 0}};
    // This copy differs from the good pass in its fragment file alone, so a failure can only come
    // from that file.
    bdae::EffectPass missing = good;
    missing.fragment.file = folder / "missing.fs";
    fx.techniques.push_back({"main", {good, missing}, 0});
    fx.modifierNames = {"HALF"};
    bdae::Modifier half;
    // The modifier doubles the techniques: \"main\" stays as it is and \"main|HALF\" joins it with
    // the define set.
    half.fragment.defines = {{"HALF", ""}};
    fx.modifiers = {half};
    bdae::Scene scene;
    scene.effects = {fx};
    const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(scene));
    put("coloured.bdae", std::string(bytes.begin(), bytes.end()));

    collada::CColladaDatabase db((folder / "coloured.bdae").c_str());
    ASSERT_TRUE(db.getResFile());
    // A renderer is expected even though one pass cannot be built.
    boost::intrusive_ptr<video::CMaterialRenderer> renderer = db.constructEffect(driver, "coloured", nullptr);
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(renderer->getName(), "coloured");
    ASSERT_EQ(renderer->getTechniqueCount(), 2);
    EXPECT_STREQ(renderer->getTechnique(1)->text, "main|HALF");
    for (u8 t = 0; t < 2; ++t) {
        ASSERT_EQ(renderer->getPassCount(t), 2);
        // Only the first pass is looked at, since the second is the one without a fragment shader.
        // The cast gives null if the program is not a GLSL one.
        auto* program = dynamic_cast<const video::CGLSLProgram*>(renderer->getTechnique(t)->passes[0].program);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->isLinked());
    }
    // The define is part of the program's name, which keeps the variant apart from the plain
    // program built from the same two files.
    EXPECT_EQ(renderer->getTechnique(1)->passes[0].program->getName(), vertex + fragment + ";HALF");
    // The parameter's default is the effect's value.
    const u16 id = renderer->getParameterID("colour");
    ASSERT_NE(id, 0xFFFF);
    const video::SShaderParameterDef* definition = renderer->getParameterDef(id);
    EXPECT_EQ(std::memcmp(renderer->getDefaultValues() + definition->index, colour, sizeof colour), 0);
    // The log names the file, the effect, the technique and the pass. Passes count from 0, so
    // pass_1 is the second.
    EXPECT_NE(findLogged(db.getFileName() + std::string("/coloured/main/pass_1: shader creation failed")), nullptr);
}

}  // namespace
