// The builder's strips on Mesa, drawn by the builder's own render through
// the sample data's shaders: the guides along their paths in their colour
// and opacity, the tar up to its level, the shader parameters the builder
// sets, and the reveal flash whitening the screen over them. The strips'
// textures are flat colours written by the test, so that a pixel over a
// strip takes a known colour and one away from it keeps the clear colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameWindowTest.h"
#include "PostShaderFile.h"
#include "SolidTga.h"
#include "StripPathFixture.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/RgbFrame.h"

namespace tycoonstripswindowtest {

using tessel::core::vector2di;
using tessel::core::vector3df;
using zktest::RgbFrame;

constexpr int kWidth = 96;
constexpr int kHeight = 96;
constexpr int kTolerance = 6;
// The clear colour: red.
constexpr int kClear[3] = {255, 0, 0};
// The path: 1500 units along +z from z = -150.
constexpr float kPathLength = 1500.0f;

class StripTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_ArrowTexture;
    using GS_TycoonMode::m_AsphaltTexture;
    using GS_TycoonMode::m_Driver;
    using GS_TycoonMode::m_ExpansionFlashLevel;
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_SceneManager;
    using GS_TycoonMode::m_TarLevel;
    using GS_TycoonMode::m_TarStripNode;
    using GS_TycoonMode::m_TrackGuideNode;
    using GS_TycoonMode::m_TrackLoopPath;
    using GS_TycoonMode::m_WhiteTexture;
};

float FloatParameter(tessel::scene::ISceneNode* node, const char* name)
{
    float value = -1.0f;
    if (node == nullptr || node->getMaterial(0) == nullptr) {
        ADD_FAILURE() << "no material";
        return value;
    }
    tessel::video::CMaterial* material = node->getMaterial(0);
    const tessel::u16 id = material->getParameterID(name);
    EXPECT_NE(id, tessel::video::CMaterialRenderer::INVALID_ID) << name;
    EXPECT_TRUE(material->getParameter(id, 0, value)) << name;
    return value;
}

class TycoonStripsWindowTest : public gamewindowtest::GameSceneWindowTest {
protected:
    TycoonStripsWindowTest() : GameSceneWindowTest("game_tycoon_strips", kWidth, kHeight) {}
    void SetUp() override
    {
        // Shared blit materials an earlier window left behind belong to its
        // driver; this window builds its own.
        PostEffectChain::ReleaseShaders();
        // The shaders load from the working folder, as the game's do from
        // its data folder.
        for (const char* shader : {"guide_effect.glsl", "fx_expansiontar.glsl", "bitblit_copy.glsl"}) {
            folder.Write(shader, postshaderfile::ReadPostShader(shader));
        }
        folder.Write("arrow_blue.tga", solidtga::SolidTga(4, 4, 255, 255, 255, 255));
        folder.Write("asphalt_green.tga", solidtga::SolidTga(4, 4, 0, 255, 0, 255));
        folder.Write("white_clear.tga", solidtga::SolidTga(4, 4, 255, 255, 255, 0));
        GameSceneWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Looking down the path at a slant from behind its start.
        LookFrom(vector3df(0, 2600, -900), vector3df(0, 0, 600));
        strippathfixture::SetGuideOptions(10, 4);
        strippathfixture::SetTarOptions(10, 4);
        // Blue guides, wide enough to cover a few pixels.
        cartestoptions::SetFloat("TY_EXP_guide_width", 1.0f);
        cartestoptions::SetInt("TY_EXP_guide_red", 0);
        cartestoptions::SetInt("TY_EXP_guide_green", 0);
        cartestoptions::SetInt("TY_EXP_guide_blue", 255);
        cartestoptions::SetInt("TY_TRK_guide_red", 0);
        cartestoptions::SetInt("TY_TRK_guide_green", 0);
        cartestoptions::SetInt("TY_TRK_guide_blue", 255);
        cartestoptions::SetFloat("TY_EXP_tar_width", 1.0f);
        cartestoptions::SetBool("TY_TSFX_Enable", false);
        cartestoptions::SetBool("TY_TSFX_Debug", false);

        town = std::make_unique<StripTown>();
        town->m_Driver = driver;
        town->m_SceneManager = scenes;
        tessel::video::CTextureManager* textures = driver->getTextureManager();
        town->m_ArrowTexture = textures->getTexture("arrow_blue.tga");
        town->m_AsphaltTexture = textures->getTexture("asphalt_green.tga");
        town->m_WhiteTexture = textures->getTexture("white_clear.tga");
        ASSERT_TRUE(town->m_ArrowTexture && town->m_AsphaltTexture && town->m_WhiteTexture);
        town->m_Expansions.resize(2);
        town->m_Expansions[1].Path = strippathfixture::StraightPath(kPathLength);
        // The builder's own camera made itself the active one.
        scenes->setActiveCamera(camera.get());
    }
    void TearDown() override
    {
        town.reset();
        PostEffectChain::ReleaseShaders();
        TycoonMapManager::DestroyInstance();
        GameSceneWindowTest::TearDown();
    }

    // The builder's render over the clear colour, read back.
    RgbFrame Draw()
    {
        return DrawScene(tessel::video::SColor(255, kClear[0], kClear[1], kClear[2]), [this] { town->Render(); });
    }
    // The pixel where the path's point at fraction t shows, moved `side`
    // world units across it (+x).
    vector2di Project(float t, float side = 0.0f) const
    {
        const vector3df world(side, 0.0f, -150.0f + t * kPathLength);
        return GameSceneWindowTest::Project(world);
    }
    // The colour at the path's fraction t (or beside it), checked against
    // `rgb`.
    static void ExpectColour(const RgbFrame& pixels, const vector2di& point, const int rgb[3])
    {
        ASSERT_TRUE(pixels.Whole().Contains(point.X, point.Y)) << point.X << "," << point.Y;
        ASSERT_TRUE(pixels.Complete());
        const uint8_t* pixel = pixels.At(point.X, point.Y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pixel[c], rgb[c], kTolerance) << "channel " << c << " at " << point.X << "," << point.Y << ": "
                                                      << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
        }
    }

    std::unique_ptr<StripTown> town;
};

// The expansion guide, full at opacity 1, is blue over the path and leaves
// the red beside it; the fading one blends towards red along the path and
// is gone past its zero (at 3000 / 4500 of a path of 1500). The circuit
// guide after a flash draws at the material's "opacity": at 0.5 half blue
// over red.
TEST_F(TycoonStripsWindowTest, TheGuidesAreDrawnAlongTheirPathsInTheirColourAndOpacity)
{
    const int blue[3] = {0, 0, 255};
    const int halfBlue[3] = {128, 0, 128};
    town->ShowExpansionGuide(1, true);
    ASSERT_TRUE(town->m_Expansions[1].GuideNode);
    EXPECT_FLOAT_EQ(FloatParameter(town->m_Expansions[1].GuideNode.get(), "opacity"), 1.0f);
    RgbFrame pixels = Draw();
    for (const float t : {0.1f, 0.5f, 0.9f}) {
        SCOPED_TRACE(t);
        ExpectColour(pixels, Project(t), blue);
        ExpectColour(pixels, Project(t, 600.0f), kClear);
        ExpectColour(pixels, Project(t, -600.0f), kClear);
    }

    town->ShowExpansionGuide(1, false);
    pixels = Draw();
    // Alpha 1 - 1.5 t: 0.85 at t = 0.1, none past t = 2 / 3.
    const int mostlyBlue[3] = {38, 0, 217};
    ExpectColour(pixels, Project(0.1f), mostlyBlue);
    ExpectColour(pixels, Project(0.8f), kClear);
    town->RemoveExpansionGuide(1);

    cartestoptions::SetFloat("TY_TRK_guide_swt_opa", 0.5f);
    cartestoptions::SetFloat("TY_TRK_guide_opa", 0.2f);
    town->m_TrackLoopPath = strippathfixture::StraightPath(kPathLength);
    town->FlashTrackGuide();
    ASSERT_TRUE(town->m_TrackGuideNode);
    pixels = Draw();
    {
        SCOPED_TRACE("hidden until the first update");
        ExpectColour(pixels, Project(0.5f), kClear);
    }
    town->UpdateTrackGuide(16.0f);
    EXPECT_FLOAT_EQ(FloatParameter(town->m_TrackGuideNode.get(), "opacity"), 0.5f);
    pixels = Draw();
    ExpectColour(pixels, Project(0.5f), halfBlue);
    ExpectColour(pixels, Project(0.5f, 600.0f), kClear);
}

// The tar is drawn with the asphalt up to its level: none at first, all of
// it at level 1, the first half at level 0.5 (attack and sustain there).
TEST_F(TycoonStripsWindowTest, TheTarIsDrawnAlongItsPathUpToItsLevel)
{
    const int green[3] = {0, 255, 0};
    town->BuildTarStrip(1);
    ASSERT_TRUE(town->m_TarStripNode);
    struct Row {
        const char* name;
        float attack, sustain, release;
        bool drawnAt[3];  // t = 0.25, 0.5 + a little, 0.75
    };
    const Row rows[] = {
        {"just built", 0.0f, 0.0f, 0.0f, {false, false, false}},
        {"laid to the end", 1.0f, 1.0f, 1.0f, {true, true, true}},
        {"laid half way", 0.5f, 0.5f, 0.5f, {true, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.attack > 0.0f) {
            town->SetTarParameters(row.attack, row.sustain, row.release);
        }
        const RgbFrame pixels = Draw();
        const float probes[3] = {0.25f, 0.55f, 0.75f};
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(probes[p]);
            ExpectColour(pixels, Project(probes[p]), row.drawnAt[p] ? green : kClear);
        }
        ExpectColour(pixels, Project(0.25f, 700.0f), kClear);
    }
}

// The follow step hands the shader the level less the attack band (no
// more than the level's distance to 1), the level, and the vehicle's
// fraction less 0.01, each clamped to 0..1, with the shading options.
TEST_F(TycoonStripsWindowTest, TheTarParametersFollowTheLevelAndTheOptions)
{
    cartestoptions::SetFloat("TY_EXP_tar_speed", 0.0f);
    cartestoptions::SetFloat("TY_EXP_tar_shd_level", 0.25f);
    cartestoptions::SetFloat("TY_EXP_tar_shd_morph", 0.5f);
    cartestoptions::SetFloat("TY_EXP_tar_shd_brighness", 1.5f);
    town->UpdateTarStrip(1, 1.0f, 0.3f);
    ASSERT_TRUE(town->m_TarStripNode);
    struct Row {
        const char* name;
        float level;
        float attackOption;
        float t;
        float attack, sustain, release;
    };
    const Row rows[] = {
        {"level 0.9, attack 0.3: 0.9 - min(0.3, 0.1)", 0.9f, 0.3f, 0.5f, 0.8f, 0.9f, 0.49f},
        {"a band wider than the level: clamped to 0", 0.2f, 0.3f, 0.005f, 0.0f, 0.2f, 0.0f},
        {"at the end", 1.0f, 0.3f, 1.0f, 1.0f, 1.0f, 0.99f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cartestoptions::SetFloat("TY_EXP_tar_attack", row.attackOption);
        town->m_TarLevel = row.level;
        town->UpdateTarStrip(1, 1.0f, row.t);
        tessel::scene::ISceneNode* node = town->m_TarStripNode.get();
        EXPECT_NEAR(FloatParameter(node, "pAttack"), row.attack, 1e-6f);
        EXPECT_NEAR(FloatParameter(node, "pSustain"), row.sustain, 1e-6f);
        EXPECT_NEAR(FloatParameter(node, "pRelease"), row.release, 1e-6f);
        EXPECT_FLOAT_EQ(FloatParameter(node, "level"), 0.25f);
        EXPECT_FLOAT_EQ(FloatParameter(node, "morph"), 0.5f);
        EXPECT_FLOAT_EQ(FloatParameter(node, "brighness"), 1.5f);
    }
}

// The reveal flash at level 1 whitens the whole screen, the strips
// included; at 0 the strips show again.
TEST_F(TycoonStripsWindowTest, TheRevealFlashWhitensTheScreenOverTheStrips)
{
    const int white[3] = {255, 255, 255};
    const int green[3] = {0, 255, 0};
    town->BuildTarStrip(1);
    town->SetTarParameters(1.0f, 1.0f, 1.0f);
    town->m_ExpansionFlashLevel = 1.0f;
    RgbFrame pixels = Draw();
    for (const vector2di& point : {Project(0.5f), Project(0.5f, 700.0f), vector2di(0, 0), vector2di(95, 95)}) {
        ExpectColour(pixels, point, white);
    }
    town->m_ExpansionFlashLevel = 0.0f;
    pixels = Draw();
    ExpectColour(pixels, Project(0.5f), green);
    ExpectColour(pixels, Project(0.5f, 700.0f), kClear);
}

}  // namespace tycoonstripswindowtest
