#include "Game/Town/TycoonBloomEffect.h"

#include <algorithm>
#include <cstdint>

#include "Game/Render/PostEffectChain.h"
#include "Game/Render/RenderUtils.h"
#include "Game/Town/TycoonObject.h"
#include "GameOptions/GameOptions.h"
#include "tessel/core/rect.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IRenderBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SScopedDriverOption.h"
#include "tessel/video/STextureDesc.h"

using namespace tessel::video;

std::vector<TycoonObject*> TycoonBloomEffect::glowObjects;

namespace {

// Driver option 1 makes mipmaps for new textures; the scene texture is
// sampled one to one and must not get any.
constexpr tessel::u32 kMipmapOption = EDO_MIPMAPS;
// Multisampling asked of every target; the driver lowers it to what it has.
constexpr tessel::u32 kTargetMultisampling = 6;
constexpr tessel::u32 kClearColorAndDepth = 3;

boost::intrusive_ptr<ITexture> createScreenTexture(IVideoDriver* driver, const char* name, int32_t width,
                                                   int32_t height, bool listed)
{
    CTextureManager* textures = driver->getTextureManager();
    if (textures == nullptr) {
        return nullptr;
    }
    STextureDesc desc;
    desc.pixelFormat = EPF_R8G8B8A8;
    desc.width = width;
    desc.height = height;
    desc.hasMipmaps = false;
    desc.isRenderTarget = true;
    desc.listed = listed ? 1 : 0;
    return textures->addTexture(name, desc);
}

void setSampling(ITexture* texture, E_TEXTURE_FILTER filter)
{
    if (texture == nullptr) {
        return;
    }
    texture->setWrapAll(ETW_CLAMP_TO_EDGE);
    texture->setMagFilter(filter);
    texture->setMinFilter(filter);
}

boost::intrusive_ptr<CMaterial> createPassMaterial(IVideoDriver* driver, const char* name, const char* file, bool blend)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        RenderUtils::CreateShaderMaterial(driver, name, file, "#define _VERTEX\n", "#define _FRAGMENT\n");
    if (!renderer) {
        return nullptr;
    }
    // Screen quads: nothing to test against; the blend pass replaces what
    // is below it (the default factors one and zero) with its own sum.
    SRenderState state;
    state.setDefaults();
    state.setBlendEnable(blend);
    state.setDepthTestEnable(false);
    state.setDepthMask(false);
    renderer->setRenderState(0, 0, state);
    return RenderUtils::CreateMaterialFromRenderer(renderer.get());
}

// Parameters are set only where the material's shader declares them: the
// shaders are data and may leave any of them out.
void setTexture(CMaterial* material, const char* name, ITexture* texture)
{
    if (material == nullptr) {
        return;
    }
    const tessel::u16 id = material->getParameterID(name);
    if (id != CMaterialRenderer::INVALID_ID) {
        material->setParameterTexture(id, 0, texture);
    }
}

void setFloat(CMaterial* material, const char* name, float value)
{
    if (material == nullptr) {
        return;
    }
    const tessel::u16 id = material->getParameterID(name);
    if (id != CMaterialRenderer::INVALID_ID) {
        material->setParameter(id, value);
    }
}

void setColor(CMaterial* material, const char* name, SColor value)
{
    if (material == nullptr) {
        return;
    }
    const tessel::u16 id = material->getParameterID(name);
    if (id != CMaterialRenderer::INVALID_ID) {
        material->setParameterColor(id, 0, value);
    }
}

void clearCurrent(IVideoDriver* driver, SColor color)
{
    driver->setClearColor(color);
    driver->clearBuffers(kClearColorAndDepth);
}

}  // namespace

uint8_t TycoonBloomEffect::ThresholdLevel(float whiteThreshold)
{
    // Truncated, then its low byte. A value the option file holds out of
    // every range (not a number, too large for an integer) must not reach
    // the conversion, whose result would be undefined.
    const double scaled = static_cast<double>(whiteThreshold) * 255.0;
    if (!(scaled > static_cast<double>(INT32_MIN) && scaled < static_cast<double>(INT32_MAX))) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu);
}

TycoonBloomEffect::TycoonBloomEffect(IVideoDriver* videoDriver) : driver(videoDriver)
{
    for (SColor& color : quadColors) {
        color = SColor(255, 255, 255, 255);
    }
    if (driver == nullptr) {
        return;
    }
    const tessel::core::vector2di screen = driver->getScreenSize();
    screenWidth = screen.X;
    screenHeight = screen.Y;

    glowTexture = createScreenTexture(driver, "RT_COINS_TEX", screenWidth, screenHeight, true);
    blurHTexture = createScreenTexture(driver, "RT_BLUR_TEX_H", screenWidth, screenHeight, true);
    blurVTexture = createScreenTexture(driver, "RT_BLUR_TEX_V", screenWidth, screenHeight, true);
    setSampling(glowTexture.get(), ETF_LINEAR);
    setSampling(blurHTexture.get(), ETF_LINEAR);
    setSampling(blurVTexture.get(), ETF_LINEAR);
    glowTarget = PostEffectChain::CreateTextureTarget(driver, glowTexture.get());
    blurHTarget = PostEffectChain::CreateTextureTarget(driver, blurHTexture.get());
    blurVTarget = PostEffectChain::CreateTextureTarget(driver, blurVTexture.get());

    {
        const SScopedDriverOption noMipmaps(driver, kMipmapOption, false);
        sceneTexture = createScreenTexture(driver, "RT_BLOOM_TEX", screenWidth, screenHeight, false);
        setSampling(sceneTexture.get(), ETF_NEAREST);
        sceneTarget = driver->createRenderTarget(driver->checkRenderTargetMultisampling(kTargetMultisampling));
        depthBuffer =
            driver->createRenderBuffer(EPF_DEPTH24_STENCIL8, tessel::core::dimension2di(screenWidth, screenHeight), 0);
        if (auto* frameBuffer = dynamic_cast<CFrameBufferRenderTarget*>(sceneTarget.get())) {
            if (sceneTexture) {
                frameBuffer->attachTexture(EAT_COLOR, sceneTexture.get(), 0);
            }
            // The depth is needed while the scene draws only: a multisampled
            // target may drop it instead of resolving it.
            if (depthBuffer) {
                frameBuffer->setRenderBuffer(EAT_DEPTH_STENCIL, depthBuffer.get(), 0, true);
            }
        }
    }

    pass1Material = createPassMaterial(driver, "BloomPass1", "BloomP1_var.glsl", false);
    pass2Material = createPassMaterial(driver, "BloomPass2", "BloomP2_var.glsl", false);
    blendMaterial = createPassMaterial(driver, "BloomBlend", "BloomB.glsl", true);
    setTexture(pass1Material.get(), "framebuffercolorAA", glowTexture.get());
    setTexture(pass2Material.get(), "framebuffercolorAA", blurHTexture.get());
    setTexture(blendMaterial.get(), "framebuffercolorAA", blurVTexture.get());
    setTexture(blendMaterial.get(), "sourceSampler", sceneTexture.get());

    enabled = true;
    ApplyOptions();
}

TycoonBloomEffect::~TycoonBloomEffect()
{
    // The targets and materials hold the textures as well: they go first, so
    // that the texture registry lets the textures go with the effect and a
    // later effect makes them again at its own screen size.
    pass1Material = nullptr;
    pass2Material = nullptr;
    blendMaterial = nullptr;
    sceneTarget = nullptr;
    depthBuffer = nullptr;
    glowTarget = nullptr;
    blurHTarget = nullptr;
    blurVTarget = nullptr;
    for (boost::intrusive_ptr<ITexture>* texture : {&sceneTexture, &glowTexture, &blurHTexture, &blurVTexture}) {
        if (*texture) {
            CTextureManager::releaseReference(*texture);
        }
    }
}

void TycoonBloomEffect::ApplyOptions()
{
    setFloat(blendMaterial.get(), "bloomFactor", GameOptions::GetFloat("BloomFactor"));
    setFloat(pass1Material.get(), "blurOffsetX", GameOptions::GetFloat("BlurOffsetX"));
    setFloat(pass2Material.get(), "blurOffsetY", GameOptions::GetFloat("BlurOffsetY"));
    const auto level = static_cast<tessel::u32>(ThresholdLevel(GameOptions::GetFloat("WhiteThreshold")));
    setColor(pass1Material.get(), "bloomThreshold", SColor(255, level, level, level));
    enabled = GameOptions::GetBool("Bloom On");
}

void TycoonBloomEffect::BeginFrame()
{
    ApplyOptions();
    if (!enabled || !CanDraw()) {
        return;
    }
    driver->pushRenderTarget(sceneTarget);
    clearCurrent(driver, SColor(0, 255, 255, 255));
}

void TycoonBloomEffect::RenderGlowObjects(tessel::scene::CSceneManager* sceneManager)
{
    if (!enabled || !CanDraw()) {
        return;
    }
    driver->pushRenderTarget(glowTarget);
    clearCurrent(driver, SColor(0, 0, 0, 0));
    if (sceneManager != nullptr) {
        for (TycoonObject* object : glowObjects) {
            // No node would mean the whole scene.
            if (tessel::scene::ISceneNode* node = object->GetSceneNode()) {
                sceneManager->drawAll(node, false, true);
            }
        }
    }
    driver->popRenderTarget();
    // The scene is drawn after the glow: the target below starts it afresh
    // from the scene's clear colour.
    clearCurrent(driver, SColor(0, 255, 255, 255));
}

void TycoonBloomEffect::EndFrame()
{
    if (!enabled || !CanDraw()) {
        return;
    }
    driver->popRenderTarget();
    DrawPass(blurHTarget, pass1Material);
    DrawPass(blurVTarget, pass2Material);
    DrawPass(nullptr, blendMaterial);
}

bool TycoonBloomEffect::CanDraw() const
{
    return driver != nullptr && sceneTarget && sceneTexture && glowTarget && blurHTarget && blurVTarget &&
           pass1Material && pass2Material && blendMaterial;
}

void TycoonBloomEffect::DrawPass(const boost::intrusive_ptr<IRenderTarget>& target,
                                 const boost::intrusive_ptr<CMaterial>& material)
{
    if (target) {
        driver->pushRenderTarget(target);
    }
    // The quad covers whatever target is current (the window may have been
    // resized since) and reads the whole scene-sized texture.
    const tessel::core::recti dest = driver->getCurrentRenderTargetArea();
    const tessel::core::dimension2di size = sceneTexture->getSize();
    const tessel::core::recti src(0, 0, size.Width, size.Height);
    driver->begin2DMode();
    driver->setMaterial(material);
    driver->draw2DImageImpl(tessel::core::recti(0, 0, dest.getWidth(), dest.getHeight()), src, quadColors, nullptr);
    driver->end2DMode();
    if (target) {
        driver->popRenderTarget();
    }
}

void TycoonBloomEffect::AddGlowObject(TycoonObject* object)
{
    glowObjects.push_back(object);
}

void TycoonBloomEffect::RemoveGlowObject(TycoonObject* object)
{
    const auto listed = std::find_if(glowObjects.begin(), glowObjects.end(),
                                     [object](const TycoonObject* entry) { return entry->GetId() == object->GetId(); });
    if (listed != glowObjects.end()) {
        glowObjects.erase(listed);
    }
}
