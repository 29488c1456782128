// The car's dust and skid-mark materials on Mesa: the game's own shader,
// blended by source alpha, depth tested without writing, each with its
// image where the shader samples it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Racing/CarEffects.h"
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

namespace careffectswindowtest {

// Reads the shader from the source folder at run time, so the test draws with the text the game
// uses. A file that does not open gives an empty string here, not a failure.
std::string ReadShader()
{
    std::ifstream in(std::string(POST_SHADER_DIR) + "/car_dust_ps.glsl");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CarEffectsWindowTest : public gamewindowtest::GameMaterialWindowTest {
protected:
    CarEffectsWindowTest() : GameMaterialWindowTest("game_car_effects") {}

    // An image of one colour in `format` ("PNG32", "TGA").
    void Draw(const char* colour, const char* format, const char* file)
    {
        // The single quotes keep the shell from parsing the brackets of rgba(). The prefix before
        // the colon sets the format whatever the file's extension, and 2>&1 puts error text into
        // the output that the assert prints.
        const zktest::CommandOutcome outcome = zktest::RunCommand(std::string("convert -size 8x8 xc:'") + colour +
                                                                  "' '" + format + ":" + (folder / file) + "' 2>&1");
        // A failed assert leaves only this helper; the calling test carries on.
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }
};

TEST_F(CarEffectsWindowTest, DustAndStreaksDrawBlendedWithTheirImages)
{
    // The shader and both images have to be in the folder before the effects are created, since
    // creation looks them up.
    folder.Write("car_dust_ps.glsl", ReadShader());
    Draw("rgba(200,200,200,0.5)", "PNG32", "Smoke.png");
    // Written before the footer, which is appended to the end of this file. The footer's 26 bytes
    // are 8 zeros, the 16 letters of the signature, the dot and the literal's own terminating
    // null.
    Draw("rgba(20,20,20,0.7)", "TGA", "skid_marks.tga");
    // The engine takes a TGA file by its version 2 footer, which convert
    // does not write.
    std::ofstream(folder / "skid_marks.tga", std::ios::binary | std::ios::app)
        .write("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.", 26);
    CarEffects effects;
    // Four null tires: the materials are made from the driver alone.
    tessel::scene::ISceneNode* const noTires[4] = {};
    effects.CreateTireDust(nullptr, driver, noTires);
    effects.CreateSkidStreaks(nullptr, driver, noTires);
    // Filled after both create calls, because the getters return the pointers as they stand now.
    const struct {
        const char* what;
        tessel::video::CMaterial* material;
        const char* image;
    } rows[] = {{"dust", effects.GetDustMaterial(), "Smoke.png"},
                {"streaks", effects.GetStreakMaterial(), "skid_marks.tga"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.material, nullptr);
        tessel::video::CMaterialRenderer* renderer = row.material->getMaterialRenderer();
        ASSERT_NE(renderer, nullptr);
        EXPECT_STREQ(renderer->getName(), "car_dust_effect");
        EXPECT_TRUE(row.material->isBlendEnabled());
        const tessel::video::SRenderPass* pass = renderer->getPass(0, 0);
        ASSERT_NE(pass, nullptr);
        EXPECT_TRUE(pass->renderState.getBlendEnable());
        EXPECT_EQ(pass->renderState.getBlendFactorSrc(), 4);
        EXPECT_EQ(pass->renderState.getBlendFactorDest(), 5);
        // With the test on and the mask off, nearer solid things hide the dust, but the dust does
        // not block what is drawn behind it later.
        EXPECT_FALSE(pass->renderState.getDepthMask());
        EXPECT_TRUE(pass->renderState.getDepthTestEnable());
        const tessel::u16 sampler = row.material->getParameterID("DiffuseSampler");
        ASSERT_NE(sampler, tessel::video::CMaterialRenderer::INVALID_ID);
        tessel::video::ITexture* bound = nullptr;
        ASSERT_TRUE(row.material->getParameter(sampler, 0, bound));
        ASSERT_NE(bound, nullptr);
        // Matched as a substring, so a texture name with a folder in front still passes.
        EXPECT_NE(std::string(bound->getName()).find(row.image), std::string::npos) << bound->getName();
    }
    // Both materials share one renderer, so a change to its pass state reaches dust and streaks
    // alike; the image is set per material.
    EXPECT_EQ(effects.GetDustMaterial()->getMaterialRenderer(), effects.GetStreakMaterial()->getMaterialRenderer())
        << "one renderer by name";
}

TEST_F(CarEffectsWindowTest, AMissingShaderLeavesTheEffectsWithoutMaterials)
{
    // Nothing is written to the folder first, so creation finds no shader.
    CarEffects effects;
    tessel::scene::ISceneNode* const noTires[4] = {};
    effects.CreateTireDust(nullptr, driver, noTires);
    effects.CreateSkidStreaks(nullptr, driver, noTires);
    EXPECT_EQ(effects.GetDustMaterial(), nullptr);
    EXPECT_EQ(effects.GetStreakMaterial(), nullptr);
    // Starting and stopping must both run through with null materials; the flag is read after
    // StopAll.
    effects.StartDust();
    effects.StopAll();
    EXPECT_FALSE(effects.IsDustOn());
}

}  // namespace careffectswindowtest
