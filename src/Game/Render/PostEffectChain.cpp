/*
 * Captures the scene off screen, halves it repeatedly into smaller textures and mixes those back
 * over it as a blur or tilt-shift. After Init, a frame runs BeginCapture, the scene's drawing,
 * then Apply, which ends the capture, downsamples and chooses a path by the number of levels.
 * Downsample, Blur and Composite are also separate steps, with Blur's result serving as an amount
 * for Composite. The static draws share one set of materials across chains, built on first use and
 * kept until ReleaseShaders, which Release does not call.
 */
#include "Game/Render/PostEffectChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Game/Render/RenderUtils.h"
#include "tessel/core/rect.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SScopedDriverOption.h"
#include "tessel/video/SScopedTextureManagerFlag.h"
#include "tessel/video/STextureDesc.h"

namespace {

using namespace tessel::video;
using tessel::core::vector2di;

constexpr tessel::u32 kChainTextureOption = 1;
// LevelSizes and ComputeBlurTable both stop halving at this side, so they arrive at the same
// number of levels; keep them on one constant.
constexpr int32_t kSmallestLevelSide = 8;
// Bounds the weight array on the stack in ComputeBlurTable. A radius of 127 reaches it exactly;
// anything larger yields zero weights, hence no blur.
constexpr uint32_t kMaxKernel = 128;

struct SharedMaterialSpec {
    const char* renderer;
    const char* file;
    bool blend;
};

// An entry's position here is also its position in SharedMaterials::materials. Each blit has a
// copy and a blend entry on the same shader file, so that choosing between them changes the blend
// state and not the shader.
constexpr SharedMaterialSpec kSharedMaterials[] = {
    {"bitblit_copy", "bitblit_copy.glsl", false},           {"bitblit_blend", "bitblit_copy.glsl", true},
    {"bitblit_down2_copy", "bitblit_down2.glsl", false},    {"bitblit_down2_blend", "bitblit_down2.glsl", true},
    {"bitblit_up2_copy", "bitblit_up2.glsl", false},        {"bitblit_up2_blend", "bitblit_up2.glsl", true},
    {"tiltshift_varblur", "tiltshift_varblur.glsl", false}, {"tiltshift_uniblur", "tiltshift_uniblur.glsl", false},
};
constexpr size_t kSharedMaterialCount = sizeof(kSharedMaterials) / sizeof(kSharedMaterials[0]);

struct SharedMaterials {
    bool made = false;
    boost::intrusive_ptr<CMaterial> materials[kSharedMaterialCount];
};

SharedMaterials& sharedMaterials()
{
    static SharedMaterials shared;
    return shared;
}

uint32_t g_TargetTextureCounter = 0;

// The size a draw will cover: the given target, else the one now bound on the driver, else the
// screen. The driver must not be null when there is no target.
vector2di destinationSize(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target)
{
    const IRenderTarget* destination = target ? target.get() : driver->getCurrentRenderTarget();
    if (destination == nullptr) {
        return driver->getScreenSize();
    }
    return vector2di(destination->getSize().Width, destination->getSize().Height);
}

// A name the shader lacks is skipped, which lets several shaders go through the same setup code.
void setFloat(CMaterial* material, const char* name, float value)
{
    const tessel::u16 id = material->getParameterID(name);
    if (id != CMaterialRenderer::INVALID_ID) {
        material->setParameter(id, value);
    }
}

void setSampler(CMaterial* material, const char* name, ITexture* texture)
{
    const tessel::u16 id = material->getParameterID(name);
    if (id != CMaterialRenderer::INVALID_ID) {
        material->setParameterTexture(id, 0, texture);
    }
}

// Clamping keeps filtering at the borders from picking up the opposite edge. These settings stay
// on the texture after the draw, so each draw sets them anew.
void prepareSource(ITexture* texture, tessel::u32 filter)
{
    if (texture == nullptr) {
        return;
    }
    texture->setWrapAll(ETW_CLAMP_TO_EDGE);
    texture->setMinFilter(static_cast<E_TEXTURE_FILTER>(filter));
    texture->setMagFilter(static_cast<E_TEXTURE_FILTER>(filter));
}

// One quad over `area` through `material`, whose first sampler is `first`
// (the texture coordinates run over that texture from 0 to 1).
void drawQuad(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target, CMaterial* material,
              ITexture* first, const tessel::core::recti& area)
{
    if (material == nullptr || first == nullptr) {
        return;
    }
    const tessel::core::dimension2di size = first->getSize();
    const tessel::core::recti source(0, 0, size.Width, size.Height);
    const SColor white[4] = {SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu)};
    // Without a target the quad goes to whatever is bound already. The early return above comes
    // before the push, so the stack stays balanced.
    if (target) {
        driver->pushRenderTarget(target);
    }
    driver->begin2DMode();
    driver->setMaterial(boost::intrusive_ptr<CMaterial>(material));
    driver->draw2DImageImpl(area, source, white, nullptr);
    driver->end2DMode();
    if (target) {
        driver->popRenderTarget();
    }
}

// Common body of the blits: sets up the source, picks the copy or blend material from `alpha`,
// fills its parameters and draws. The materials are shared, so the parameters must be set before
// every draw; values from the previous blit would otherwise remain.
void alphaBlit(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target, ITexture* texture, float alpha,
               const char* copyName, const char* blendName, tessel::u32 filter, bool sourceSize,
               const tessel::core::recti& area)
{
    if (driver == nullptr || texture == nullptr) {
        return;
    }
    PostEffectChain::InitShaders(driver);
    prepareSource(texture, filter);
    CMaterial* material = PostEffectChain::GetSharedMaterial(PostEffectChain::BlitBlends(alpha) ? blendName : copyName);
    if (material == nullptr) {
        return;
    }
    setFloat(material, "alpha", alpha);
    if (sourceSize) {
        setFloat(material, "srcWidth", static_cast<float>(texture->getSize().Width));
        setFloat(material, "srcHeight", static_cast<float>(texture->getSize().Height));
    }
    setSampler(material, "srcSampler", texture);
    drawQuad(driver, target, material, texture, area);
}

tessel::core::recti fullArea(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target)
{
    const vector2di size = destinationSize(driver, target);
    return tessel::core::recti(0, 0, size.X, size.Y);
}

}  // namespace

PostEffectChain::PostEffectChain() = default;

PostEffectChain::~PostEffectChain() = default;

void PostEffectChain::InitShaders(IVideoDriver* driver)
{
    SharedMaterials& shared = sharedMaterials();
    if (shared.made || driver == nullptr) {
        return;
    }
    // Set before the loop, so a shader that fails to build is not tried again on every draw; only
    // ReleaseShaders allows another attempt.
    shared.made = true;
    for (size_t i = 0; i < kSharedMaterialCount; ++i) {
        const SharedMaterialSpec& spec = kSharedMaterials[i];
        boost::intrusive_ptr<CMaterialRenderer> renderer = RenderUtils::CreateGlslRenderer(
            driver, spec.renderer, spec.file, "#define _VERTEX\n", "#define _FRAGMENT\n");
        if (!renderer) {
            // The entry stays null, GetSharedMaterial then returns null, and draws that need it do
            // nothing.
            continue;
        }
        SRenderState state;
        state.setDefaults();
        // The quads neither test nor write depth, so they cover their whole area and leave a
        // target's depth as it was.
        state.setDepthTestEnable(false);
        state.setDepthMask(false);
        if (spec.blend) {
            state.setBlendEnable(true);
            // The quad's own alpha decides how much of it replaces what the target already holds,
            // which is what lets Blur mix one level into another.
            state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
        }
        renderer->setRenderState(0, 0, state);
        shared.materials[i] = RenderUtils::CreateMaterialFromRenderer(renderer.get());
    }
}

void PostEffectChain::ReleaseShaders()
{
    SharedMaterials& shared = sharedMaterials();
    for (auto& material : shared.materials) {
        material = nullptr;
    }
    shared.made = false;
}

// Finds a material by the text of its name, which must not be null. The result is null for an
// unknown name, before InitShaders has run and after ReleaseShaders. The shared set keeps
// ownership.
CMaterial* PostEffectChain::GetSharedMaterial(const char* rendererName)
{
    for (size_t i = 0; i < kSharedMaterialCount; ++i) {
        if (std::string(kSharedMaterials[i].renderer) == rendererName) {
            return sharedMaterials().materials[i].get();
        }
    }
    return nullptr;
}

void PostEffectChain::BlitAt(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target, ITexture* texture,
                             float alpha, const vector2di& position)
{
    // The area needs the texture's size, so null is caught here; a null driver is caught in
    // alphaBlit. One texel lands on one pixel, hence the nearest filter.
    if (texture == nullptr) {
        return;
    }
    const tessel::core::dimension2di size = texture->getSize();
    const tessel::core::recti area(position.X, position.Y, position.X + size.Width, position.Y + size.Height);
    alphaBlit(driver, target, texture, alpha, "bitblit_copy", "bitblit_blend", ETF_NEAREST, false, area);
}

void PostEffectChain::Blit(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target, ITexture* texture,
                           float alpha)
{
    // Checked here as well as in alphaBlit, because fullArea uses the driver while the arguments
    // are being evaluated.
    if (driver == nullptr) {
        return;
    }
    alphaBlit(driver, target, texture, alpha, "bitblit_copy", "bitblit_blend", ETF_LINEAR, false,
              fullArea(driver, target));
}

void PostEffectChain::BlitDown2(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target,
                                ITexture* texture, float alpha)
{
    if (driver == nullptr) {
        return;
    }
    alphaBlit(driver, target, texture, alpha, "bitblit_down2_copy", "bitblit_down2_blend", ETF_LINEAR, true,
              fullArea(driver, target));
}

void PostEffectChain::BlitUp2(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target,
                              ITexture* texture, float alpha)
{
    if (driver == nullptr) {
        return;
    }
    alphaBlit(driver, target, texture, alpha, "bitblit_up2_copy", "bitblit_up2_blend", ETF_LINEAR, false,
              fullArea(driver, target));
}

void PostEffectChain::TiltShiftVariable(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target,
                                        ITexture* base, ITexture* blend, ITexture* blur0, ITexture* blur1,
                                        ITexture* blur2, float scale)
{
    if (driver == nullptr || base == nullptr) {
        return;
    }
    InitShaders(driver);
    CMaterial* material = GetSharedMaterial("tiltshift_varblur");
    if (material == nullptr) {
        return;
    }
    // The base sets the quad's source size and is sampled without smoothing; the other textures
    // may be smaller than the area and are smoothed as they are stretched.
    prepareSource(base, ETF_NEAREST);
    for (ITexture* texture : {blend, blur0, blur1, blur2}) {
        prepareSource(texture, ETF_LINEAR);
    }
    setFloat(material, "scale", scale);
    setSampler(material, "baseSampler", base);
    setSampler(material, "blendSampler", blend);
    setSampler(material, "blur0Sampler", blur0);
    setSampler(material, "blur1Sampler", blur1);
    setSampler(material, "blur2Sampler", blur2);
    drawQuad(driver, target, material, base, fullArea(driver, target));
}

void PostEffectChain::TiltShiftUniform(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target,
                                       ITexture* base, ITexture* blend, ITexture* blur, float scale)
{
    if (driver == nullptr || base == nullptr) {
        return;
    }
    InitShaders(driver);
    CMaterial* material = GetSharedMaterial("tiltshift_uniblur");
    if (material == nullptr) {
        return;
    }
    prepareSource(base, ETF_NEAREST);
    prepareSource(blend, ETF_LINEAR);
    prepareSource(blur, ETF_LINEAR);
    setFloat(material, "scale", scale);
    setSampler(material, "baseSampler", base);
    setSampler(material, "blendSampler", blend);
    setSampler(material, "blurSampler", blur);
    drawQuad(driver, target, material, base, fullArea(driver, target));
}

boost::intrusive_ptr<ITexture> PostEffectChain::CreateTargetTexture(IVideoDriver* driver, uint32_t pixelFormat,
                                                                    const vector2di& size, const char* prefix)
{
    if (driver == nullptr || driver->getTextureManager() == nullptr) {
        return nullptr;
    }
    char name[64];
    // The counter is shared by all callers, so names differ even with equal prefixes: "ibr_bmap_"
    // at count 5 gives "ibr_bmap_rt_tex_5". The buffer holds 63 characters, and a prefix that
    // fills it would cut the number off.
    std::snprintf(name, sizeof(name), "%srt_tex_%u", prefix != nullptr ? prefix : "", g_TargetTextureCounter++);
    STextureDesc desc;
    desc.type = ETT_2D;
    desc.pixelFormat = pixelFormat;
    desc.width = size.X;
    desc.height = size.Y;
    desc.depth = 1;
    desc.hasMipmaps = false;
    desc.isRenderTarget = true;
    desc.listed = 1;
    // Both scoped objects live until the function returns, so the texture is created while they
    // are in effect.
    const SScopedTextureManagerFlag textureOption(driver->getTextureManager(), kChainTextureOption, false);
    const SScopedDriverOption driverOption(driver, kChainTextureOption, false);
    boost::intrusive_ptr<ITexture> texture = driver->getTextureManager()->addTexture(name, desc);
    if (texture) {
        texture->setWrapAll(ETW_CLAMP_TO_EDGE);
        texture->setMinFilter(ETF_NEAREST);
        texture->setMagFilter(ETF_NEAREST);
    }
    return texture;
}

boost::intrusive_ptr<IRenderTarget> PostEffectChain::CreateTextureTarget(IVideoDriver* driver, ITexture* texture)
{
    if (driver == nullptr || texture == nullptr) {
        return nullptr;
    }
    return driver->createTextureRenderTargetChecked(texture, 0, 6);
}

void PostEffectChain::ClearTarget(IVideoDriver* driver, bool color, bool depth)
{
    if (driver == nullptr) {
        return;
    }
    // The clear colour is transparent black and is set on the driver even when neither buffer is
    // cleared.
    driver->setClearColor(SColor(0, 0, 0, 0));
    const tessel::u32 flags = (color ? 1u : 0u) | (depth ? 2u : 0u);
    if (flags != 0) {
        driver->clearBuffers(flags);
    }
}

void PostEffectChain::Init(IVideoDriver* driver, bool createLevels)
{
    m_Driver = driver;
    if (driver == nullptr) {
        return;
    }
    const vector2di screen = driver->getScreenSize();
    m_Width = screen.X;
    m_Height = screen.Y;
    m_SceneTarget.Init(driver, screen);
    if (createLevels) {
        CreateLevels();
    }
}

// Halves the size until the smaller side would drop below 8; the full size itself is not in the
// list. For 1024x768 the levels run from 512x384 down to 16x12, six in all, since the next would
// be 8x6. The limit on `i` keeps the shift below the width of a 32-bit integer.
std::vector<vector2di> PostEffectChain::LevelSizes(int32_t width, int32_t height)
{
    std::vector<vector2di> sizes;
    for (int i = 1; i < 31; ++i) {
        const vector2di size(width >> i, height >> i);
        if (std::min(size.X, size.Y) < kSmallestLevelSide) {
            break;
        }
        sizes.push_back(size);
    }
    return sizes;
}

void PostEffectChain::CreateLevels()
{
    if (m_Driver == nullptr) {
        return;
    }
    // Levels are appended, so the list must be empty on entry, as it is after Release.
    for (const vector2di& size : LevelSizes(m_Width, m_Height)) {
        Level level;
        level.size = size;
        level.texture = CreateTargetTexture(m_Driver, EPF_R8G8B8A8, size, "ibr_bmap_");
        level.renderTarget = CreateTextureTarget(m_Driver, level.texture.get());
        m_Levels.push_back(level);
    }
}

void PostEffectChain::Release()
{
    // The textures and targets go while the driver is still known. Forgetting the driver last
    // makes later blits through this chain do nothing.
    m_Levels.clear();
    m_SceneTarget.Release();
    if (m_Driver != nullptr) {
        m_Driver->onEndFrame();
    }
    m_Driver = nullptr;
}

void PostEffectChain::BeginCapture(bool clear)
{
    m_SceneTarget.Begin(clear);
}

void PostEffectChain::EndCapture()
{
    m_SceneTarget.End();
}

void PostEffectChain::Downsample()
{
    // The order matters: level 0 reads the captured scene and each later level reads the one just
    // written.
    for (size_t i = 0; i < m_Levels.size(); ++i) {
        ITexture* source = i == 0 ? m_SceneTarget.GetColorTexture() : m_Levels[i - 1].texture.get();
        BlitDown2(m_Driver, m_Levels[i].renderTarget, source, 1.0f);
    }
}

// Mixes the levels into each other, coarsest first, and returns the share that the result should
// have in Composite. Needs Downsample before it, and overwrites the levels it blends into. With a
// table of zero weights the levels stay untouched and 0 is returned.
float PostEffectChain::Blur(float radius)
{
    BlurTable table;
    ComputeBlurTable(table, m_Width, m_Height, radius);
    // Runs from the last index down to 1, and not at all with fewer than two levels. Going
    // downwards means that level q already contains the coarser ones when it is drawn onto q - 1.
    for (size_t q = m_Levels.size(); q-- > 1;) {
        if (q >= 16) {
            // Entries 17 to 31 hold the weights for q from 1 to 15; a larger q would index beyond
            // them.
            continue;
        }
        const float weight = static_cast<float>(table[16 + q].weight) / 128.0f;
        if (weight != 0.0f) {
            BlitUp2(m_Driver, m_Levels[q - 1].renderTarget, m_Levels[q].texture.get(), weight);
        }
    }
    return static_cast<float>(table[16].weight) / 128.0f;
}

// Draws the finest level over the scene texture, then copies the scene to the bound target. The
// capture must have ended, otherwise the copy would go into the very target it reads from.
void PostEffectChain::Composite(float amount)
{
    if (amount > 0.0f && !m_Levels.empty()) {
        BlitUp2(m_Driver, m_SceneTarget.GetRenderTarget(), m_Levels[0].texture.get(), amount);
    }
    BlitAt(m_Driver, nullptr, m_SceneTarget.GetColorTexture(), 1.0f, vector2di(0, 0));
}

void PostEffectChain::Apply(ITexture* blend, float scale, float radius, bool variable)
{
    // Pops the scene target first, so that the draws below with a null target reach the one that
    // was bound before BeginCapture.
    EndCapture();
    Downsample();
    ITexture* scene = m_SceneTarget.GetColorTexture();
    const ApplyMode mode = ChooseApplyMode(m_Levels.size(), variable);
    if (mode == ApplyMode::CopyScene) {
        BlitAt(m_Driver, nullptr, scene, 1.0f, vector2di(0, 0));
        return;
    }
    if (mode == ApplyMode::VariableBlur) {
        // Takes the levels straight from Downsample; `radius` plays no part on this path.
        TiltShiftVariable(m_Driver, nullptr, scene, blend, m_Levels[0].texture.get(), m_Levels[1].texture.get(),
                          m_Levels[2].texture.get(), scale);
        return;
    }
    // Gathers the coarser levels into level 0, the only one the uniform shader receives.
    Blur(radius);
    TiltShiftUniform(m_Driver, nullptr, scene, blend, m_Levels[0].texture.get(), scale);
}

void PostEffectChain::DrawLevels()
{
    if (m_Levels.empty()) {
        return;
    }
    // Lays the levels side by side, top edges at the height of level 0. Each is half as wide as
    // the one before, so the row never exceeds the screen width: at 1024 the six levels of a
    // 768-high screen end at 1008.
    int32_t x = 0;
    const int32_t y = m_Levels[0].size.Y;
    for (const Level& level : m_Levels) {
        BlitAt(m_Driver, nullptr, level.texture.get(), 1.0f, vector2di(x, y));
        x += level.size.X;
    }
}

PostEffectChain::ApplyMode PostEffectChain::ChooseApplyMode(size_t levelCount, bool variable)
{
    // Only levels that exist are read: a small screen, or a chain made
    // without levels, takes the simpler paths.
    if (levelCount == 0) {
        return ApplyMode::CopyScene;
    }
    // Three matches the highest level Apply reads, m_Levels[2]. A 40x32 screen has only 20x16 and
    // 10x8, so it gets the uniform blur even when `variable` is set.
    return variable && levelCount >= 3 ? ApplyMode::VariableBlur : ApplyMode::UniformBlur;
}

// The kernel reaches four sigmas, which works out as the radius plus one, rounded up: 3 gives 4,
// 2.5 also gives 4. A radius of -1 or less gives 0.
uint32_t PostEffectChain::BlurKernelSize(float radius)
{
    const float sigma = (radius + 1.0f) * 0.25f;
    return sigma > 0.0f ? static_cast<uint32_t>(std::ceil(4.0f * sigma)) : 0;
}

// Approximates one side of a Gaussian by a sum of boxes whose widths are powers of two, one per
// halving. Entries from 0 receive each box's share; entry 16 receives the total and entries 16 + q
// the blend weights, with 128 standing for 1. For radius 3 at 64x64, sigma is 1, the kernel 4 and
// there are three halvings; the shares for p = 2, 1, 0 are about 0.167, 0.608 and 0.224.
void PostEffectChain::ComputeBlurTable(BlurTable& table, int32_t width, int32_t height, float radius)
{
    for (BlurEntry& entry : table) {
        entry.weight = 0;
    }
    const float sigma = (radius + 1.0f) * 0.25f;
    const uint32_t kernel = BlurKernelSize(radius);
    // A kernel of one sample is no blur, so radius 0 ends here with the weights still zero.
    if (kernel < 2 || kernel > kMaxKernel) {
        return;
    }
    float weights[kMaxKernel];
    float sum = 0.0f;
    for (uint32_t i = 0; i < kernel; ++i) {
        const float x = static_cast<float>(i);
        weights[i] = std::exp(-(x * x) / (2.0f * sigma * sigma));
        sum += weights[i];
    }
    for (uint32_t i = 0; i < kernel; ++i) {
        // Sample 0 is always 1 before this, so the sum cannot be zero.
        weights[i] *= 1.0f / sum;
    }
    const int32_t smaller = std::min(width, height);
    int32_t levels = 0;
    while (levels < 30 && (smaller >> (levels + 1)) >= kSmallestLevelSide) {
        ++levels;
    }
    // A smaller side under 16 allows no halving. The upper limit keeps p + 1 within `accumulated`
    // and 16 + q at 31 or less.
    if (levels == 0 || levels >= 16) {
        return;
    }
    float accumulated[17] = {};
    float previous = 0.0f;
    // From the widest box to the narrowest, because each share depends on the average found for
    // the next wider one. Box p covers samples span / 2 up to span: 0, then 1, then 2 to 3, then 4
    // to 7, cut off at the kernel.
    for (int32_t p = levels; p >= 0; --p) {
        const uint32_t span = 1u << p;
        const uint32_t hi = std::min(span, kernel);
        const uint32_t lo = std::min(span / 2, kernel);
        float average = 0.0f;
        if (lo < hi) {
            for (uint32_t i = lo; i < hi; ++i) {
                average += weights[i];
            }
            average /= static_cast<float>(hi - lo);
        }
        // A box of this width has height 1 / span, so the rise over the wider box's average,
        // divided by that height, is its share. In the example p = 1 gives (0.346 - 0.042) * 2 =
        // 0.608.
        const float factor = std::clamp((average - previous) / (1.0f / static_cast<float>(span)), 0.0f, 1.0f);
        previous = average;
        accumulated[p] = accumulated[p + 1] + factor;
        table[p].factor = factor;
    }
    table[16].weight = static_cast<int32_t>(accumulated[0] * 128.0f);
    for (int32_t q = levels; q >= 1; --q) {
        // The part of the sum from q - 1 upwards that comes from q and wider. Blending by it at
        // each step keeps the mix in proportion. In the example, q = 1 gives 0.776, stored as 99,
        // and q = 2 gives 0.215, stored as 27. A zero sum gives 0, which Blur skips.
        const float ratio =
            accumulated[q] != 0.0f && accumulated[q - 1] != 0.0f ? accumulated[q] / accumulated[q - 1] : 0.0f;
        const auto weight = static_cast<int32_t>(ratio * 128.0f);
        if (weight != 0) {
            table[16 + q].weight = weight;
        }
    }
}
