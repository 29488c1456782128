// The town glow on Mesa, read back from the window: a small yellow cube in
// front of a dark blue wall. Registered as glowing, the cube gets a halo
// that reaches a few pixels past its edges and no further; with nothing
// registered, the frame is the scene texture as it is; with "Bloom On" off
// the scene is drawn straight to the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Device/DeviceProfile.h"
#include "Game/Game.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/Render/RenderUtils.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/TycoonBloomEffect.h"
#include "Game/Town/TycoonObject.h"
#include "GameOptions/GameOptions.h"
#include "GameWindowTest.h"
#include "PostShaderFile.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IRenderBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderState.h"

namespace tycoonbloomwindowtest {

using tessel::u8;
using tessel::core::vector3df;
using tessel::video::SColor;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
// Two taps of the blur each way, one pixel apart: the halo reaches two
// pixels past the cube, and up to two more where the linear sampling of the
// three passes and the multisampled edge spread it.
constexpr int kHaloReach = 4;

constexpr char kUnlitShader[] =
    "#ifdef _VERTEX\n"
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n"
    "#endif\n"
    "#ifdef _FRAGMENT\n"
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n"
    "#endif\n";

// Lets the test give the builder its driver, scene, chain and glow.
class TownProbe : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Driver;
    using GS_TycoonMode::m_PostEffects;
    using GS_TycoonMode::m_SceneManager;
    using GS_TycoonMode::m_ScreenEffects;
};

// A town object whose model is the given node.
class GlowObject : public TycoonObject {
public:
    explicit GlowObject(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node) { SetSceneNode(node); }
};

struct Picture {
    std::vector<u8> rgba;

    const u8* At(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * kWidth + x) * 4; }
    int MaxChannelDifference(const Picture& other, int x, int y) const
    {
        int most = 0;
        for (int c = 0; c < 3; ++c) {
            most = std::max(most, std::abs(At(x, y)[c] - other.At(x, y)[c]));
        }
        return most;
    }
};

class TycoonBloomWindowTest : public gamewindowtest::GameWindowTest {
protected:
    TycoonBloomWindowTest() : GameWindowTest("game_tycoon_bloom", kWidth, kHeight) {}

    void SetUp() override
    {
        PostEffectChain::ReleaseShaders();
        // The effect opens its shaders from the working folder, as the game
        // does from its data folder.
        for (const char* shader :
             {"BloomP1_var.glsl", "BloomP2_var.glsl", "BloomB.glsl", "bitblit_copy.glsl", "bitblit_down2.glsl",
              "bitblit_up2.glsl", "tiltshift_varblur.glsl", "tiltshift_uniblur.glsl"}) {
            folder.Write(shader, postshaderfile::ReadPostShader(shader));
        }
        folder.Write("bloom_test_unlit.glsl", kUnlitShader);
        GameWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        cartestoptions::SetBool("Bloom On", true);
        cartestoptions::SetFloat("BloomFactor", 1.0f);
        cartestoptions::SetFloat("BlurOffsetX", 1.0f / kWidth);
        cartestoptions::SetFloat("BlurOffsetY", 1.0f / kHeight);
        cartestoptions::SetFloat("WhiteThreshold", 0.5f);

        scenes = window.device->getSceneManager();
        camera = new tessel::scene::CCameraSceneNode(-1, vector3df(0, 0, 10), vector3df(0, 0, 0));
        camera->setAspectRatio(static_cast<float>(kWidth) / kHeight);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        wall =
            AddCube(scenes->getRootSceneNode().get(), vector3df(40, 40, 1), vector3df(0, 0, -5), SColor(255, 0, 0, 96));
        // A town object's node is the root of its model: the glow pass draws
        // what is below it.
        coinRoot = new tessel::scene::CEmptySceneNode();
        scenes->getRootSceneNode()->addChild(coinRoot.get());
        cube = AddCube(coinRoot.get(), vector3df(3, 3, 3), vector3df(0, 0, 0), SColor(255, 220, 220, 40));
        ASSERT_TRUE(wall && cube);
        coin = std::make_unique<GlowObject>(coinRoot);
    }
    void TearDown() override
    {
        if (coin) {
            TycoonBloomEffect::RemoveGlowObject(coin.get());
        }
        coin.reset();
        cartestoptions::SetBool("Bloom On", true);
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        wall = nullptr;
        cube = nullptr;
        coinRoot = nullptr;
        camera = nullptr;
        PostEffectChain::ReleaseShaders();
        GameWindowTest::TearDown();
    }

    boost::intrusive_ptr<tessel::scene::ISceneNode> AddCube(tessel::scene::ISceneNode* parent, const vector3df& size,
                                                            const vector3df& centre, SColor colour)
    {
        const auto renderer = RenderUtils::CreateGlslRenderer(driver, "bloom_test_unlit", "bloom_test_unlit.glsl",
                                                              "#define _VERTEX\n", "#define _FRAGMENT\n");
        if (!renderer) {
            return nullptr;
        }
        const auto material = RenderUtils::CreateMaterialFromRenderer(renderer.get());
        material->setParameterColor(material->getParameterID("DiffuseColor"), 0, colour);
        boost::intrusive_ptr<tessel::scene::IMesh> mesh = tessel::scene::CPrimitiveMeshBuilder::buildCubeMesh(
            1u << tessel::video::EVA_POSITION, driver, size, centre, tessel::video::EBU_NONE, SColor(0xFFFFFFFFu));
        if (!mesh) {
            return nullptr;
        }
        mesh->setMaterial(0, material, nullptr);
        boost::intrusive_ptr<tessel::scene::ISceneNode> node(new tessel::scene::CMeshSceneNode(mesh.get()));
        parent->addChild(node.get());
        return node;
    }

    // One frame as the builder draws it around its scene, or the scene
    // alone without an effect.
    Picture Frame(TycoonBloomEffect* effect)
    {
        Picture picture;
        picture.rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        scenes->update(0.0f);
        if (effect != nullptr) {
            effect->BeginFrame();
            effect->RenderGlowObjects(scenes);
        }
        scenes->drawAll();
        if (effect != nullptr) {
            effect->EndFrame();
        }
        ReadBack(picture);
        driver->endScene();
        return picture;
    }
    // The effect's scene texture copied onto the window.
    Picture SceneTexture(const TycoonBloomEffect& effect)
    {
        Picture picture;
        picture.rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        PostEffectChain::BlitAt(driver, nullptr, effect.GetSceneTexture(), 1.0f, tessel::core::vector2di(0, 0));
        ReadBack(picture);
        driver->endScene();
        return picture;
    }
    void ReadBack(Picture& picture)
    {
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        EXPECT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kWidth, kHeight), tessel::video::EPF_R8G8B8A8,
                                              0, picture.rgba.data(), 0, 0, false));
    }

    // The box of the pixels in the cube's colour; false when there are none.
    static bool CubeBox(const Picture& picture, int (&box)[4])
    {
        box[0] = kWidth;
        box[1] = kHeight;
        box[2] = -1;
        box[3] = -1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const u8* p = picture.At(x, y);
                if (p[0] > 200 && p[1] > 200 && p[2] < 60) {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
            }
        }
        return box[2] >= 0;
    }

    tessel::scene::CSceneManager* scenes = nullptr;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
    boost::intrusive_ptr<tessel::scene::ISceneNode> wall;
    boost::intrusive_ptr<tessel::scene::ISceneNode> coinRoot;
    boost::intrusive_ptr<tessel::scene::ISceneNode> cube;
    std::unique_ptr<GlowObject> coin;
};

// "WhiteThreshold" becomes a grey of that many 255ths (truncated); the
// other options and the four textures reach the parameters of the pass
// that reads them. The passes draw without depth; only the blend pass has
// blending on, with the default factors.
TEST_F(TycoonBloomWindowTest, ThePassMaterialsTakeTheOptionsAndTheTextures)
{
    TycoonBloomEffect effect(driver);
    tessel::video::CMaterial* pass1 = effect.GetPass1Material();
    tessel::video::CMaterial* pass2 = effect.GetPass2Material();
    tessel::video::CMaterial* blend = effect.GetBlendMaterial();
    ASSERT_TRUE(pass1 != nullptr && pass2 != nullptr && blend != nullptr);

    struct Row {
        float threshold;
        int grey;
    };
    const Row rows[] = {{0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {0.25f, 63}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.threshold);
        cartestoptions::SetFloat("WhiteThreshold", row.threshold);
        effect.ApplyOptions();
        tessel::core::vector4df value;
        ASSERT_TRUE(pass1->getParameter(pass1->getParameterID("bloomThreshold"), 0, value));
        for (const float channel : {value.X, value.Y, value.Z}) {
            EXPECT_NEAR(channel * 255.0f, static_cast<float>(row.grey), 0.01f);
        }
        EXPECT_NEAR(value.W, 1.0f, 1e-6f);
    }

    cartestoptions::SetFloat("BloomFactor", 2.5f);
    cartestoptions::SetFloat("BlurOffsetX", 0.125f);
    cartestoptions::SetFloat("BlurOffsetY", 0.0625f);
    effect.ApplyOptions();
    struct FloatRow {
        tessel::video::CMaterial* material;
        const char* name;
        float value;
    };
    const FloatRow floats[] = {
        {blend, "bloomFactor", 2.5f}, {pass1, "blurOffsetX", 0.125f}, {pass2, "blurOffsetY", 0.0625f}};
    for (const FloatRow& row : floats) {
        float value = 0.0f;
        EXPECT_TRUE(row.material->getParameter(row.material->getParameterID(row.name), 0, value)) << row.name;
        EXPECT_EQ(value, row.value) << row.name;
    }

    struct TextureRow {
        tessel::video::CMaterial* material;
        const char* name;
        tessel::video::ITexture* texture;
    };
    const TextureRow textures[] = {
        {pass1, "framebuffercolorAA", effect.GetGlowTexture()},
        {pass2, "framebuffercolorAA", effect.GetBlurHTexture()},
        {blend, "framebuffercolorAA", effect.GetBlurVTexture()},
        {blend, "sourceSampler", effect.GetSceneTexture()},
    };
    for (const TextureRow& row : textures) {
        tessel::video::ITexture* bound = nullptr;
        EXPECT_TRUE(row.material->getParameter(row.material->getParameterID(row.name), 0, bound)) << row.name;
        EXPECT_EQ(bound, row.texture) << row.name;
    }

    for (tessel::video::CMaterial* material : {pass1, pass2, blend}) {
        const tessel::video::SRenderState& state = material->getMaterialRenderer()->getRenderState(0, 0);
        EXPECT_EQ(state.getBlendEnable(), material == blend);
        EXPECT_FALSE(state.getDepthTestEnable());
        EXPECT_FALSE(state.getDepthMask());
    }
}

// The scene target multisamples as far as the driver allows mode 6 and
// holds the scene texture as its colour and the DEPTH24_STENCIL8 buffer as
// its depth and stencil, all at the window's size.
TEST_F(TycoonBloomWindowTest, TheSceneTargetHoldsTheSceneTextureAndTheDepthBuffer)
{
    const TycoonBloomEffect effect(driver);
    const tessel::u32 mode = driver->checkRenderTargetMultisampling(6);
    for (tessel::video::IRenderTarget* target :
         {effect.GetSceneTarget(), effect.GetGlowTarget(), effect.GetBlurHTarget(), effect.GetBlurVTarget()}) {
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->getAntialiasingMode(), mode);
        EXPECT_EQ(target->getSize(), tessel::core::dimension2di(kWidth, kHeight));
    }
    const auto* scene = dynamic_cast<const tessel::video::CFrameBufferRenderTarget*>(effect.GetSceneTarget());
    ASSERT_NE(scene, nullptr);
    const tessel::video::SRenderTargetAttachment* colour = scene->getAttachment(tessel::video::EAT_COLOR, 0);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->Texture.get(), effect.GetSceneTexture());
    const tessel::video::SRenderTargetAttachment* depth = scene->getAttachment(tessel::video::EAT_DEPTH_STENCIL, 0);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->RenderBuffer.get(), effect.GetDepthBuffer());
    ASSERT_NE(effect.GetDepthBuffer(), nullptr);
    EXPECT_EQ(effect.GetDepthBuffer()->getRequestedPixelFormat(), 50u);
}

// The same frame with and without the cube in the glow list: the cube
// lights up and so do the pixels just past its edges; nothing further away
// changes.
TEST_F(TycoonBloomWindowTest, AGlowingObjectChangesTheFrameOnlyAroundItself)
{
    TycoonBloomEffect effect(driver);
    const Picture plain = Frame(&effect);
    TycoonBloomEffect::AddGlowObject(coin.get());
    const Picture glowing = Frame(&effect);

    int box[4];
    ASSERT_TRUE(CubeBox(plain, box));
    ASSERT_GT(box[2] - box[0], 4);
    int changedInside = 0;
    int changedJustOutside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int difference = glowing.MaxChannelDifference(plain, x, y);
            const int away = std::max({box[0] - x, x - box[2], box[1] - y, y - box[3], 0});
            if (away > kHaloReach) {
                EXPECT_LE(difference, 1) << x << "," << y;
            } else if (away == 1 && difference > 8) {
                ++changedJustOutside;
            } else if (away == 0 && difference > 8) {
                ++changedInside;
            }
        }
    }
    EXPECT_GT(changedInside, 0);
    EXPECT_GT(changedJustOutside, 0) << "the halo reaches past the cube";
    // Outside the halo the blend shows the wall as it is.
    const u8* corner = glowing.At(2, 2);
    EXPECT_LE(corner[0], 1);
    EXPECT_LE(corner[1], 1);
    EXPECT_NEAR(corner[2], 96, 1);
}

// An object without a model in the glow list adds nothing: the glow pass
// would otherwise draw the whole scene for it.
TEST_F(TycoonBloomWindowTest, AGlowingObjectWithoutAModelAddsNothing)
{
    TycoonBloomEffect effect(driver);
    const Picture plain = Frame(&effect);
    GlowObject bare(nullptr);
    TycoonBloomEffect::AddGlowObject(&bare);
    const Picture listed = Frame(&effect);
    TycoonBloomEffect::RemoveGlowObject(&bare);
    EXPECT_EQ(listed.rgba, plain.rgba);
}

// The blend shader missing from the data: the effect draws nothing, and
// the scene goes straight to the window as if "Bloom On" were off.
TEST_F(TycoonBloomWindowTest, AMissingBlendShaderLeavesTheScenePlain)
{
    std::filesystem::remove(folder / "BloomB.glsl");
    TycoonBloomEffect effect(driver);
    EXPECT_EQ(effect.GetBlendMaterial(), nullptr);
    TycoonBloomEffect::AddGlowObject(coin.get());
    const Picture straight = Frame(nullptr);
    const Picture frame = Frame(&effect);
    EXPECT_EQ(frame.rgba, straight.rgba);
}

// The builder's render runs the glow around its tilt-shift only when
// "TY_TSFX_Enable" is on and the device allows post effects: then, and
// only then, listing the cube makes a halo beside it.
TEST_F(TycoonBloomWindowTest, TheBuilderGlowsOnlyWithItsScreenEffectsOnAndAllowed)
{
    struct Row {
        const char* name;
        bool screenEffects;
        int32_t deviceType;
        bool glows;
    };
    const Row rows[] = {
        {"on, desktop", true, 2, true},
        {"off, desktop", false, 2, false},
        {"on, a device without post effects", true, 5, false},
    };
    const bool savedEnable = GameOptions::GetBool("TY_TSFX_Enable");
    const bool savedDebug = GameOptions::GetBool("TY_TSFX_Debug");
    const int32_t savedType = DeviceProfile::GetInstance()->GetDeviceType();
    cartestoptions::SetBool("TY_TSFX_Debug", false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cartestoptions::SetBool("TY_TSFX_Enable", row.screenEffects);
        DeviceProfile::GetInstance()->SetDeviceType(row.deviceType);
        TownProbe town;
        town.m_Driver = driver;
        town.m_SceneManager = scenes;
        town.m_PostEffects.Init(driver, true);
        town.m_ScreenEffects = std::make_unique<TycoonBloomEffect>(driver);
        const auto render = [&] {
            Picture picture;
            picture.rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
            EXPECT_TRUE(driver->beginScene());
            driver->setClearColor(SColor(255, 0, 0, 0));
            driver->clearBuffers(3);
            scenes->update(0.0f);
            town.Render();
            ReadBack(picture);
            driver->endScene();
            return picture;
        };
        const Picture unlisted = render();
        TycoonBloomEffect::AddGlowObject(coin.get());
        const Picture listed = render();
        TycoonBloomEffect::RemoveGlowObject(coin.get());
        int box[4];
        ASSERT_TRUE(CubeBox(unlisted, box));
        const int besideX = box[2] + 1;
        const int besideY = (box[1] + box[3]) / 2;
        EXPECT_EQ(listed.MaxChannelDifference(unlisted, besideX, besideY) > 8, row.glows);
        town.m_PostEffects.Release();
    }
    cartestoptions::SetBool("TY_TSFX_Enable", savedEnable);
    cartestoptions::SetBool("TY_TSFX_Debug", savedDebug);
    DeviceProfile::GetInstance()->SetDeviceType(savedType);
}

// With nothing glowing the glow texture stays black and the blend pass
// puts the scene texture on the window unchanged.
TEST_F(TycoonBloomWindowTest, WithoutGlowObjectsTheFrameIsTheSceneTexture)
{
    TycoonBloomEffect effect(driver);
    ASSERT_TRUE(TycoonBloomEffect::GetGlowObjects().empty());
    const Picture frame = Frame(&effect);
    const Picture scene = SceneTexture(effect);
    int box[4];
    ASSERT_TRUE(CubeBox(scene, box)) << "the scene texture holds the cube";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_LE(frame.MaxChannelDifference(scene, x, y), 1) << x << "," << y;
        }
    }
}

// "Bloom On" false: the frame is the scene drawn straight, even with the
// cube in the glow list; switched on, the very next frame glows again.
TEST_F(TycoonBloomWindowTest, BloomOffDrawsTheScenePlainAndOnGlowsFromTheNextFrame)
{
    TycoonBloomEffect effect(driver);
    TycoonBloomEffect::AddGlowObject(coin.get());
    const Picture straight = Frame(nullptr);
    int box[4];
    ASSERT_TRUE(CubeBox(straight, box));
    const int nearX = box[2] + 1;
    const int nearY = (box[1] + box[3]) / 2;
    struct Row {
        const char* name;
        bool bloomOn;
    };
    const Row rows[] = {{"off", false}, {"on", true}, {"off again", false}, {"on again", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cartestoptions::SetBool("Bloom On", row.bloomOn);
        const Picture frame = Frame(&effect);
        if (!row.bloomOn) {
            EXPECT_EQ(frame.rgba, straight.rgba);
            continue;
        }
        EXPECT_GT(frame.MaxChannelDifference(straight, nearX, nearY), 8) << "the halo beside the cube";
        EXPECT_LE(frame.MaxChannelDifference(straight, 2, 2), 1) << "the wall far from it";
    }
}

// A window made smaller after the effect was built: the targets keep their
// size and every pass covers its own target, so the blend fits the whole
// scene texture into the new area, the cube still in its middle, the wall at
// its corners, and the cube's halo beside it.
TEST_F(TycoonBloomWindowTest, AResizedWindowKeepsTheTargetsAndShowsTheWholeScene)
{
    TycoonBloomEffect effect(driver);
    constexpr int kSmallWidth = kWidth / 2;
    constexpr int kSmallHeight = kHeight / 2;
    driver->onResize(tessel::core::dimension2di(kSmallWidth, kSmallHeight));
    ASSERT_NE(driver->getCurrentRenderTarget(), nullptr);
    EXPECT_EQ(driver->getCurrentRenderTarget()->getSize(), tessel::core::dimension2di(kSmallWidth, kSmallHeight));
    const auto render = [&] {
        std::vector<u8> rows(static_cast<size_t>(kSmallWidth) * kSmallHeight * 4);
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        scenes->update(0.0f);
        effect.BeginFrame();
        effect.RenderGlowObjects(scenes);
        scenes->drawAll();
        effect.EndFrame();
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        EXPECT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kSmallWidth, kSmallHeight),
                                              tessel::video::EPF_R8G8B8A8, 0, rows.data(), 0, 0, false));
        driver->endScene();
        return rows;
    };
    const std::vector<u8> plain = render();
    TycoonBloomEffect::AddGlowObject(coin.get());
    const std::vector<u8> glowing = render();

    for (tessel::video::ITexture* texture :
         {effect.GetSceneTexture(), effect.GetGlowTexture(), effect.GetBlurHTexture(), effect.GetBlurVTexture()}) {
        EXPECT_EQ(texture->getSize(), tessel::core::dimension2di(kWidth, kHeight)) << texture->getName();
    }
    EXPECT_EQ(effect.GetSceneTarget()->getSize(), tessel::core::dimension2di(kWidth, kHeight));
    const auto at = [](const std::vector<u8>& rows, int x, int y) {
        return rows.data() + (static_cast<size_t>(y) * kSmallWidth + x) * 4;
    };
    struct Row {
        const char* name;
        int x;
        int y;
        int rgb[3];
    };
    const Row probes[] = {
        {"middle", kSmallWidth / 2, kSmallHeight / 2, {220, 220, 40}},
        {"upper left", 1, 1, {0, 0, 96}},
        {"lower right", kSmallWidth - 2, kSmallHeight - 2, {0, 0, 96}},
    };
    for (const Row& probe : probes) {
        const u8* p = at(plain, probe.x, probe.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], probe.rgb[c], 2) << probe.name << " channel " << c;
        }
    }
    // The cube's right edge in the small picture, and the halo just past it.
    int edge = kSmallWidth / 2;
    while (edge + 1 < kSmallWidth && at(plain, edge + 1, kSmallHeight / 2)[0] > 200) {
        ++edge;
    }
    const u8* beside = at(glowing, edge + 1, kSmallHeight / 2);
    const u8* besidePlain = at(plain, edge + 1, kSmallHeight / 2);
    EXPECT_GT(beside[0], besidePlain[0] + 8) << "the halo beside the cube";
    for (const Row& probe : {probes[1], probes[2]}) {
        const u8* p = at(glowing, probe.x, probe.y);
        EXPECT_NEAR(p[0], 0, 1) << probe.name;
        EXPECT_NEAR(p[2], 96, 1) << probe.name;
    }
}

}  // namespace tycoonbloomwindowtest
