// The town glow on the null driver: what it builds (textures, targets, the
// depth buffer) and that without its passes it stays out of the render
// target stack. What it draws is read back under Mesa (the gl tests).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Town/TycoonBloomEffect.h"
#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IRenderBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tycoonbloomeffecttest {

using tessel::u32;
using tessel::core::dimension2di;
using namespace tessel::video;

constexpr int kWidth = 96;
constexpr int kHeight = 48;

// A target that binds nothing: the null driver keeps its stack all the same.
class PlainTarget : public CFrameBufferRenderTarget {
public:
    PlainTarget(IVideoDriver* driver, u32 mode) : CFrameBufferRenderTarget(driver, mode) {}
    void bind() override {}
    void unbind() override {}
};

class TextureTarget : public IRenderTarget {
public:
    TextureTarget(IVideoDriver* driver, const dimension2di& size, u32 mode) : IRenderTarget(driver, size, mode) {}
    void bind() override {}
    void unbind() override {}
};

// The null driver with render targets and render buffers, writing down what
// it was asked to make.
class RecordingDriver : public CNullDriver {
public:
    struct Texture {
        std::string name;
        STextureDesc desc;
        bool mipmapsOption;
    };
    struct TextureTargetRequest {
        ITexture* texture;
        u32 level;
        u32 mode;
    };

    RecordingDriver() : CNullDriver(nullptr) {}

    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc) override
    {
        textures.push_back({name, desc, getOption(EDO_MIPMAPS)});
        return CNullDriver::createTexture(name, desc);
    }
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(u32 mode) override
    {
        targetModes.push_back(mode);
        return new PlainTarget(this, mode);
    }
    boost::intrusive_ptr<IRenderTarget> createTextureRenderTarget(ITexture* texture, u32 level, u32 mode) override
    {
        textureTargets.push_back({texture, level, mode});
        return new TextureTarget(this, texture->getSize(), mode);
    }
    boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(u32 format, const dimension2di& size, u32 internal) override
    {
        return new IRenderBuffer(this, format, format, size, internal != 0);
    }

    const Texture* Made(const std::string& name) const
    {
        for (const Texture& texture : textures) {
            if (texture.name == name) {
                return &texture;
            }
        }
        return nullptr;
    }

    std::vector<Texture> textures;
    std::vector<u32> targetModes;
    std::vector<TextureTargetRequest> textureTargets;
};

class TycoonBloomEffectTest : public ::testing::Test {
protected:
    TycoonBloomEffectTest()
    {
        driver->onResize(dimension2di(kWidth, kHeight));
        cartestoptions::SetBool("Bloom On", true);
        cartestoptions::SetFloat("BloomFactor", 1.0f);
        cartestoptions::SetFloat("BlurOffsetX", 0.01f);
        cartestoptions::SetFloat("BlurOffsetY", 0.01f);
        cartestoptions::SetFloat("WhiteThreshold", 0.5f);
    }
    ~TycoonBloomEffectTest() override { cartestoptions::SetBool("Bloom On", true); }

    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<RecordingDriver> driver{new RecordingDriver()};
};

// Three screen-sized textures the glow draws and blurs into, filtered
// linearly and listed with the manager, and the scene's texture, sampled
// one to one; all of R8G8B8A8 without mipmaps, clamped at their edges.
TEST_F(TycoonBloomEffectTest, BuildsItsScreenSizedTexturesAsTheyAreSampled)
{
    const TycoonBloomEffect effect(driver.get());
    EXPECT_TRUE(effect.IsEnabled());
    EXPECT_EQ(effect.GetScreenWidth(), kWidth);
    EXPECT_EQ(effect.GetScreenHeight(), kHeight);
    struct Row {
        const char* name;
        ITexture* texture;
        E_TEXTURE_FILTER filter;
        tessel::u8 listed;
    };
    const Row rows[] = {
        {"RT_COINS_TEX", effect.GetGlowTexture(), ETF_LINEAR, 1},
        {"RT_BLUR_TEX_H", effect.GetBlurHTexture(), ETF_LINEAR, 1},
        {"RT_BLUR_TEX_V", effect.GetBlurVTexture(), ETF_LINEAR, 1},
        {"RT_BLOOM_TEX", effect.GetSceneTexture(), ETF_NEAREST, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RecordingDriver::Texture* made = driver->Made(row.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->desc.type, static_cast<u32>(ETT_2D));
        EXPECT_EQ(made->desc.pixelFormat, 15u);
        EXPECT_EQ(made->desc.width, kWidth);
        EXPECT_EQ(made->desc.height, kHeight);
        EXPECT_FALSE(made->desc.hasMipmaps);
        EXPECT_TRUE(made->desc.isRenderTarget);
        EXPECT_EQ(made->desc.listed, row.listed);
        ASSERT_NE(row.texture, nullptr);
        EXPECT_STREQ(row.texture->getName(), row.name);
        EXPECT_EQ(row.texture->getSize(), dimension2di(kWidth, kHeight));
        for (u32 axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(row.texture->getWrap(axis), ETW_CLAMP_TO_EDGE) << axis;
        }
        EXPECT_EQ(row.texture->getMagFilter(), row.filter);
        EXPECT_EQ(row.texture->getMinFilter(), row.filter);
    }
}

// Each blur texture renders through a target of its own at level 0; the
// scene draws into an empty target with the depth buffer beside it. All ask
// for multisampling mode 6 as far as the driver has it (the null driver has
// none).
TEST_F(TycoonBloomEffectTest, MakesATargetForEachTextureAndADepthBufferForTheScene)
{
    const TycoonBloomEffect effect(driver.get());
    const u32 mode = driver->checkRenderTargetMultisampling(6);
    struct Row {
        const char* name;
        ITexture* texture;
        IRenderTarget* target;
    };
    const Row rows[] = {
        {"glow", effect.GetGlowTexture(), effect.GetGlowTarget()},
        {"horizontal blur", effect.GetBlurHTexture(), effect.GetBlurHTarget()},
        {"vertical blur", effect.GetBlurVTexture(), effect.GetBlurVTarget()},
    };
    ASSERT_EQ(driver->textureTargets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(driver->textureTargets[i].texture, rows[i].texture);
        EXPECT_EQ(driver->textureTargets[i].level, 0u);
        EXPECT_EQ(driver->textureTargets[i].mode, mode);
        ASSERT_NE(rows[i].target, nullptr);
        EXPECT_EQ(rows[i].target->getSize(), dimension2di(kWidth, kHeight));
    }
    ASSERT_EQ(driver->targetModes.size(), 1u);
    EXPECT_EQ(driver->targetModes[0], mode);
    EXPECT_NE(effect.GetSceneTarget(), nullptr);
    ASSERT_NE(effect.GetDepthBuffer(), nullptr);
    EXPECT_EQ(effect.GetDepthBuffer()->getRequestedPixelFormat(), 50u);
    EXPECT_EQ(effect.GetDepthBuffer()->getSize(), dimension2di(kWidth, kHeight));
}

// The scene's texture is made with the driver's mipmap option (flag 1) off;
// the option is as it was afterwards, whichever way it was.
TEST_F(TycoonBloomEffectTest, TheSceneTextureIsMadeWithDriverOptionOneOffAndTheOptionRestored)
{
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "option on" : "option off");
        boost::intrusive_ptr<RecordingDriver> fresh(new RecordingDriver());
        fresh->onResize(dimension2di(kWidth, kHeight));
        fresh->setOption(1, before);
        {
            const TycoonBloomEffect effect(fresh.get());
            EXPECT_EQ(fresh->getOption(1), before);
        }
        const RecordingDriver::Texture* scene = fresh->Made("RT_BLOOM_TEX");
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->mipmapsOption);
        for (const char* name : {"RT_COINS_TEX", "RT_BLUR_TEX_H", "RT_BLUR_TEX_V"}) {
            const RecordingDriver::Texture* made = fresh->Made(name);
            ASSERT_NE(made, nullptr) << name;
            EXPECT_EQ(made->mipmapsOption, before) << name;
        }
    }
}

// The null driver compiles no shaders: without its passes the effect leaves
// the render target stack alone whatever "Bloom On" says, so the scene still
// reaches the frame buffer; the targets stay.
TEST_F(TycoonBloomEffectTest, WithoutItsPassesTheEffectLeavesTheTargetStackAlone)
{
    TycoonBloomEffect effect(driver.get());
    ASSERT_EQ(effect.GetBlendMaterial(), nullptr);
    IRenderTarget* const window = driver->getCurrentRenderTarget();
    for (const bool bloomOn : {true, false, true}) {
        SCOPED_TRACE(bloomOn ? "on" : "off");
        cartestoptions::SetBool("Bloom On", bloomOn);
        effect.BeginFrame();
        EXPECT_EQ(effect.IsEnabled(), bloomOn);
        EXPECT_EQ(driver->getCurrentRenderTarget(), window);
        effect.RenderGlowObjects(nullptr);
        EXPECT_EQ(driver->getCurrentRenderTarget(), window);
        effect.EndFrame();
        EXPECT_EQ(driver->getCurrentRenderTarget(), window);
        EXPECT_NE(effect.GetSceneTarget(), nullptr);
    }
}

// The textures leave the registry with the effect, so that a later effect
// makes them at its own size.
TEST_F(TycoonBloomEffectTest, TheTexturesLeaveTheRegistryWithTheEffect)
{
    {
        const TycoonBloomEffect effect(driver.get());
        ASSERT_TRUE(driver->getTextureManager()->findTexture("RT_COINS_TEX"));
    }
    for (const char* name : {"RT_COINS_TEX", "RT_BLUR_TEX_H", "RT_BLUR_TEX_V", "RT_BLOOM_TEX"}) {
        EXPECT_FALSE(driver->getTextureManager()->findTexture(name)) << name;
    }
    driver->onResize(dimension2di(kWidth / 2, kHeight / 2));
    const TycoonBloomEffect later(driver.get());
    ASSERT_NE(later.GetGlowTexture(), nullptr);
    EXPECT_EQ(later.GetGlowTexture()->getSize(), dimension2di(kWidth / 2, kHeight / 2));
}

// "WhiteThreshold" times 255, truncated, its low byte; a value out of every
// range gives 0 rather than an undefined conversion.
TEST_F(TycoonBloomEffectTest, TheThresholdLevelIsTheLowByteOfTheTruncatedValue)
{
    struct Row {
        float value;
        int level;
    };
    const Row rows[] = {
        {0.5f, 127}, {1.0f, 255},  {0.0f, 0},  {0.999f, 254},
        {2.0f, 254}, {-0.5f, 129}, {1e20f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TycoonBloomEffect::ThresholdLevel(row.value), row.level) << row.value;
    }
}

// A window resized after the effect was built keeps the effect's targets
// at the size they were built with.
TEST_F(TycoonBloomEffectTest, AResizedWindowKeepsTheTargetsSize)
{
    const TycoonBloomEffect effect(driver.get());
    driver->onResize(dimension2di(kWidth * 2, kHeight + 10));
    for (ITexture* texture :
         {effect.GetGlowTexture(), effect.GetBlurHTexture(), effect.GetBlurVTexture(), effect.GetSceneTexture()}) {
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getSize(), dimension2di(kWidth, kHeight)) << texture->getName();
    }
    EXPECT_EQ(effect.GetScreenWidth(), kWidth);
    EXPECT_EQ(effect.GetScreenHeight(), kHeight);
}

}  // namespace tycoonbloomeffecttest
