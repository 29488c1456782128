// Render utilities and the post-processing chain on Mesa: render targets
// with depth, shared GLSL renderers, and a captured scene blurred along the
// boundary of its two halves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/Render/RenderTargetEffect.h"
#include "Game/Render/RenderUtils.h"
#include "GameWindowTest.h"
#include "PostShaderFile.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderPass.h"

namespace {

// Draws small scenes into a 128 x 64 window and judges them by the bytes read back. The fixture
// puts the shader sources into the working folder before the base class starts. The two drawing
// tests then follow one path: begin the scene, draw into an offscreen target, bring the result to
// the screen, flush, read the pixels, end the scene. Channels are compared with ranges instead of
// exact values, which leaves room for rounding and filtering.
constexpr int kPostWidth = 128;
constexpr int kPostHeight = 64;
// Copied before each test. A shader that the chain or a test opens by file name has to be listed
// here, unless the test writes it itself as the last one does.
const char* const kPostShaders[] = {"bitblit_copy.glsl", "bitblit_down2.glsl", "bitblit_up2.glsl",
                                    "tiltshift_varblur.glsl", "tiltshift_uniblur.glsl"};

class PostEffectWindowTest : public gamewindowtest::GameWindowTest {
protected:
    PostEffectWindowTest() : GameWindowTest("game_post_effects", kPostWidth, kPostHeight) {}

    void SetUp() override
    {
        // The chain opens its shader files from the working folder, as the
        // game does from its data folder.
        for (const char* shader : kPostShaders) {
            // ReadPostShader returns an empty text for a missing source, so a wrong name is not
            // reported at this point.
            folder.Write(shader, postshaderfile::ReadPostShader(shader));
        }
        GameWindowTest::SetUp();
    }
    void TearDown() override
    {
        // Called on the class, not on one chain, and before the base class tears down what its
        // SetUp made.
        PostEffectChain::ReleaseShaders();
        GameWindowTest::TearDown();
    }

    // Call it after a flush and before endScene. A failed read is recorded as a test failure, but
    // the buffer is still returned, so the checks after it run as well.
    std::vector<tessel::u8> ReadScreen()
    {
        // Four bytes a pixel in R, G, B, A order: 128 * 64 * 4 = 32768 bytes, zeroed at first.
        std::vector<tessel::u8> rows(static_cast<size_t>(kPostWidth) * kPostHeight * 4);
        EXPECT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kPostWidth, kPostHeight),
                                              tessel::video::EPF_R8G8B8A8, 0, rows.data(), 0, 0, false));
        return rows;
    }
};

TEST_F(PostEffectWindowTest, RenderUtilitiesBuildTargetsRenderersAndMaterials)
{
    RenderTargetWithDepth target;
    RenderUtils::CreateRenderTargetWithDepth(driver, target, "CarMRT", 64, 32);
    ASSERT_TRUE(target.renderTarget);
    ASSERT_TRUE(target.colorTexture);
    ASSERT_TRUE(target.depthTexture);
    // The texture names are the given name with a suffix added: "CarMRT" gives
    // "CarMRTcolorSampler".
    EXPECT_STREQ(target.colorTexture->getName(), "CarMRTcolorSampler");
    EXPECT_STREQ(target.depthTexture->getName(), "CarMRTdepthSampler");
    // Asked for as A8R8G8B8 (13); the GL driver keeps such textures in its
    // own byte order, R8G8B8A8 (15).
    const tessel::u32 colorFormat = target.colorTexture->getPixelFormat();
    EXPECT_TRUE(colorFormat == 13u || colorFormat == 15u) << colorFormat;
    EXPECT_EQ(target.depthTexture->getPixelFormat(), 48u);
    EXPECT_EQ(target.colorTexture->getSize(), tessel::core::dimension2di(64, 32));

    // One renderer, one program, however often it is asked for.
    const auto first = RenderUtils::CreateGlslRenderer(driver, "copy_test", "bitblit_copy.glsl", "#define _VERTEX\n",
                                                       "#define _FRAGMENT\n");
    ASSERT_TRUE(first);
    // The program is registered under the renderer's name plus "_glsl". The file named here is
    // never written to the folder, so only a lookup by name can succeed.
    const auto program = RenderUtils::GetShaderProgram(driver, "copy_test_glsl", "missing.glsl", "", "");
    ASSERT_TRUE(program) << "found by name, the file is not read again";
    const auto second = RenderUtils::CreateGlslRenderer(driver, "copy_test", "bitblit_copy.glsl", "#define _VERTEX\n",
                                                        "#define _FRAGMENT\n");
    EXPECT_EQ(first, second);
    EXPECT_EQ(RenderUtils::GetShaderProgram(driver, "copy_test_glsl", "bitblit_copy.glsl", "", ""), program);

    // Two programs: one technique "opaque" with their passes in order.
    const auto up = RenderUtils::GetShaderProgram(driver, "up_test_glsl", "bitblit_up2.glsl", "#define _VERTEX\n",
                                                  "#define _FRAGMENT\n");
    ASSERT_TRUE(up);
    const auto both = RenderUtils::CreateMaterialRenderer(driver, "two_pass_test", program.get(), up.get());
    ASSERT_TRUE(both);
    EXPECT_EQ(both->getTechniqueCount(), 1);
    EXPECT_EQ(both->getTechniqueID("opaque"), 0);
    // Fatal on a mismatch, because the lines below dereference pass 1.
    ASSERT_EQ(both->getPassCount(0), 2);
    EXPECT_EQ(both->getPass(0, 0)->program, program.get());
    EXPECT_EQ(both->getPass(0, 1)->program, up.get());

    // Binding by name; an unknown name leaves the material as it is.
    const auto material = RenderUtils::CreateMaterialFromRenderer(first.get());
    ASSERT_TRUE(material);
    // Tried before the real binding, so that the null read back from "srcSampler" below shows that
    // the unknown name did not land in that slot.
    RenderUtils::SetMaterialParameter(driver, material.get(), "noSuchSampler", target.colorTexture.get());
    const tessel::u16 sampler = material->getParameterID("srcSampler");
    ASSERT_NE(sampler, tessel::video::CMaterialRenderer::INVALID_ID);
    tessel::video::ITexture* bound = nullptr;
    EXPECT_TRUE(material->getParameter(sampler, 0, bound));
    EXPECT_EQ(bound, nullptr);
    RenderUtils::SetMaterialParameter(driver, material.get(), "srcSampler", target.colorTexture.get());
    EXPECT_TRUE(material->getParameter(sampler, 0, bound));
    EXPECT_EQ(bound, target.colorTexture.get());
}

TEST_F(PostEffectWindowTest, ABlurredSceneMixesOnlyAlongItsBoundary)
{
    PostEffectChain chain;
    chain.Init(driver, true);
    ASSERT_EQ(chain.GetLevels().size(), 3u);  // 64 x 32, 32 x 16, 16 x 8

    ASSERT_TRUE(driver->beginScene());
    // Green belongs to neither half: any part of the screen left at this clear colour has no red
    // and no blue, and fails the checks on the two sides.
    driver->setClearColor(tessel::video::SColor(255, 0, 255, 0));
    driver->clearBuffers(3);
    chain.BeginCaptureCleared();
    // The last argument is a size, not a corner: red covers x 0 to 63, and the blue one below,
    // with the same size, x 64 to 127.
    GameUtils::DrawRectangle(driver, tessel::core::vector2di(0, 0), tessel::video::SColor(255, 255, 0, 0),
                             tessel::core::vector2di(kPostWidth / 2, kPostHeight));
    GameUtils::DrawRectangle(driver, tessel::core::vector2di(kPostWidth / 2, 0), tessel::video::SColor(255, 0, 0, 255),
                             tessel::core::vector2di(kPostWidth / 2, kPostHeight));
    chain.EndCapture();
    chain.Downsample();
    chain.Blur(3.0f);
    chain.Composite(1.0f);
    // Batched draws have to reach the driver before the pixels are read.
    driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
    const std::vector<tessel::u8> rows = ReadScreen();
    driver->endScene();

    // Points into rows, so rows must outlive it. For example, pixel(4, 32) starts at byte (32 *
    // 128 + 4) * 4 = 16400.
    const auto pixel = [&rows](int x, int y) { return rows.data() + (static_cast<size_t>(y) * kPostWidth + x) * 4; };
    const int y = kPostHeight / 2;
    // x = 4 and x = 123 lie about 60 pixels from the boundary at 64, out of the blur's reach, so
    // each must keep its own half's colour.
    const tessel::u8* left = pixel(4, y);
    const tessel::u8* right = pixel(kPostWidth - 5, y);
    EXPECT_GT(left[0], 240);
    EXPECT_LT(left[2], 15);
    EXPECT_LT(right[0], 15);
    EXPECT_GT(right[2], 240);
    int mixed = 0;
    // Columns 61 to 66, three on each side of the boundary.
    for (int x = kPostWidth / 2 - 3; x <= kPostWidth / 2 + 2; ++x) {
        const tessel::u8* p = pixel(x, y);
        // A sharp edge would leave either red or blue at zero in each pixel, so only blurring can
        // put both above 20.
        mixed += p[0] > 20 && p[2] > 20 ? 1 : 0;
    }
    EXPECT_GT(mixed, 0) << "mixed pixels along the boundary";
    chain.Release();
}

// The effect's shader: its colour texture as it is.
constexpr char kEffectShader[] =
    "varying mediump vec2 vTexCoord;\n"
    "#ifdef _VERTEX\n"
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    vTexCoord = TexCoord0;\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n"
    "#endif\n"
    "#ifdef _FRAGMENT\n"
    "uniform sampler2D DiffuseSampler;\n"
    "void main(void)\n{\n    gl_FragColor = texture2D(DiffuseSampler, vTexCoord);\n}\n"
    "#endif\n";

TEST_F(PostEffectWindowTest, ARenderTargetEffectDrawsItsTextureOverTheScreen)
{
    // Has to be in the folder before Setup, which is given only the file name.
    folder.Write("effect_test.glsl", kEffectShader);
    RenderTargetEffect effect;
    effect.Setup(driver, "MotionBlurMRT", "EffectTest", "effect_test.glsl", "#define _VERTEX\n", "#define _FRAGMENT\n",
                 tessel::video::SColor(255, 255, 255, 255));
    ASSERT_TRUE(effect.GetRenderer());
    ASSERT_TRUE(effect.GetMaterial());
    ASSERT_TRUE(effect.GetTarget().colorTexture);
    EXPECT_STREQ(effect.GetTarget().colorTexture->getName(), "MotionBlurMRTcolorSampler");
    EXPECT_TRUE(effect.GetRenderer()->getRenderState(0, 0).getBlendEnable());

    ASSERT_TRUE(driver->beginScene());
    // Paired with popRenderTarget below; without the pop, the clear and the effect would go to the
    // target instead of the screen.
    RenderUtils::BeginRenderTarget(driver, effect.GetTarget().renderTarget);
    GameUtils::DrawRectangle(driver, tessel::core::vector2di(0, 0), tessel::video::SColor(255, 0, 200, 0),
                             tessel::core::vector2di(kPostWidth, kPostHeight));
    driver->popRenderTarget();
    // The screen is made black after the target is filled, so the green found at the centre can
    // only have come through Draw.
    driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
    driver->clearBuffers(3);
    effect.Draw();
    driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
    const std::vector<tessel::u8> rows = ReadScreen();
    driver->endScene();

    const tessel::u8* centre = rows.data() + (static_cast<size_t>(kPostHeight / 2) * kPostWidth + kPostWidth / 2) * 4;
    EXPECT_LT(centre[0], 10);
    // A value of 200, short of full brightness, also shows that the level is carried over: 190 to
    // 210 passes, a saturated 255 does not.
    EXPECT_NEAR(centre[1], 200, 10);
    EXPECT_LT(centre[2], 10);
}

}  // namespace
