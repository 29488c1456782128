// The speed guide's arrow material on Mesa: its shader from the working
// folder, blended, with the arrow image bound where the shader samples it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Racing/SuperGuide.h"
#include "GameMaterialWindowTest.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderPass.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/DefaultEffects.h"

namespace superguidewindowtest {

// Both stages in one file, told apart by the defines the guide adds.
constexpr const char* kArrowShader = R"(varying mediump vec2 vTexCoord;
#ifdef _VERTEX
attribute highp vec4 Vertex;
attribute mediump vec2 TexCoord0;
uniform mediump mat4 WorldViewProjectionMatrix;
void main(void)
{
    vTexCoord = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Vertex;
}
#endif
#ifdef _FRAGMENT
uniform sampler2D DiffuseSampler;
void main(void)
{
    gl_FragColor = texture2D(DiffuseSampler, vTexCoord);
}
#endif
)";

// The same without a sampler.
constexpr const char* kPlainShader = R"(
#ifdef _VERTEX
attribute highp vec4 Vertex;
uniform mediump mat4 WorldViewProjectionMatrix;
void main(void)
{
    gl_Position = WorldViewProjectionMatrix * Vertex;
}
#endif
#ifdef _FRAGMENT
void main(void)
{
    gl_FragColor = vec4(1.0, 0.5, 0.0, 0.5);
}
#endif
)";

// Each test writes its input files into `folder` first and only then calls CreateMaterial, because
// the guide's result depends on which shader is found there.
class SuperGuideWindowTest : public gamewindowtest::GameMaterialWindowTest {
protected:
    SuperGuideWindowTest() : GameMaterialWindowTest("game_super_guide") {}

    // Makes an 8 x 8 half-transparent orange image with ImageMagick's convert. A failed ASSERT
    // leaves only this helper: the calling test is marked failed but runs on.
    void WriteArrow()
    {
        // The single quotes keep the shell from reading the colour's parentheses as syntax; 2>&1
        // puts convert's error text into the output that the assertion prints.
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("convert -size 8x8 xc:'rgba(255,128,0,0.5)' '" + (folder / "arrow.png") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }
};

TEST_F(SuperGuideWindowTest, BuildsABlendedMaterialWithTheArrow)
{
    // One file serves both stages, so the fragment-style name also carries the vertex code.
    folder.Write("car_dust_ps.glsl", kArrowShader);
    WriteArrow();
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    // Without a scene manager the game's driver is used.
    ASSERT_TRUE(guide->CreateMaterial());
    tessel::video::CMaterial* material = guide->GetGuideMaterial();
    ASSERT_NE(material, nullptr);
    tessel::video::CMaterialRenderer* renderer = material->getMaterialRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_STREQ(renderer->getName(), "superGuideEffect");
    EXPECT_TRUE(material->isBlendEnabled());
    const tessel::video::SRenderPass* pass = renderer->getPass(0, 0);
    ASSERT_NE(pass, nullptr);
    // Source alpha blending weighs the arrow by its own alpha: at 0.5, a red of 255 over a red of
    // 0 comes out near 128.
    EXPECT_EQ(pass->renderState.getBlendFactorSrc(), tessel::video::EBF_SRC_ALPHA);
    EXPECT_EQ(pass->renderState.getBlendFactorDest(), tessel::video::EBF_ONE_MINUS_SRC_ALPHA);
    // The depth test stays on, so nearer geometry hides the arrow, while the mask is off, so the
    // translucent arrow leaves no depth to cut out what is drawn behind it later.
    EXPECT_FALSE(pass->renderState.getDepthMask());
    EXPECT_TRUE(pass->renderState.getDepthTestEnable());

    const tessel::u16 sampler = material->getParameterID("DiffuseSampler");
    // An absent parameter is reported as INVALID_ID, so the ID is checked before it is used to
    // read the texture.
    ASSERT_NE(sampler, tessel::video::CMaterialRenderer::INVALID_ID);
    tessel::video::ITexture* bound = nullptr;
    ASSERT_TRUE(material->getParameter(sampler, 0, bound));
    ASSERT_NE(bound, nullptr);
    // A substring match lets the texture's name carry a path around the file name.
    EXPECT_NE(std::string(bound->getName()).find("arrow.png"), std::string::npos) << bound->getName();
}

TEST_F(SuperGuideWindowTest, AShaderWithoutTheSamplerTakesNoTexture)
{
    folder.Write("car_dust_ps.glsl", kPlainShader);
    // The image is there all the same, so the shader's lack of a sampler is what sets this case
    // apart; the material must still be created.
    WriteArrow();
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    ASSERT_TRUE(guide->CreateMaterial(driver));
    ASSERT_NE(guide->GetGuideMaterial(), nullptr);
    EXPECT_EQ(guide->GetGuideMaterial()->getParameterID("DiffuseSampler"),
              tessel::video::CMaterialRenderer::INVALID_ID);
}

TEST_F(SuperGuideWindowTest, AMissingShaderLeavesTheGuideWithoutAMaterial)
{
    // Neither shader nor image is written in this test. Creation reports false and the material
    // stays null, so a caller has to check one of them before using it.
    boost::intrusive_ptr<SuperGuide> guide(new SuperGuide());
    EXPECT_FALSE(guide->CreateMaterial(driver));
    EXPECT_EQ(guide->GetGuideMaterial(), nullptr);
}

}  // namespace superguidewindowtest
