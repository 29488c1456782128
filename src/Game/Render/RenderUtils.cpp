/*
 * Builds the pieces of off-screen drawing: targets with colour and depth textures, shader
 * programs, renderers and materials with their parameters. The usual path runs from a program
 * through a renderer to a material, whose parameters are then set by name. Programs and renderers
 * are looked up by name before they are built, so equal names share one object. Failures travel as
 * null pointers that the next step accepts, which lets callers chain the steps and test the result
 * once.
 */
#include "Game/Render/RenderUtils.h"

#include <string>

#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SScopedDriverOption.h"
#include "tessel/video/SScopedTextureManagerFlag.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"

namespace RenderUtils {

namespace {

using namespace tessel::video;

// The option of the driver and of the texture manager that is off while
// render-target textures are made.
constexpr tessel::u32 kTargetTextureOption = 1;

// Makes one texture that can be drawn into, without mipmaps; null when the texture manager gives
// none.
boost::intrusive_ptr<ITexture> createTargetTexture(IVideoDriver* driver, const std::string& name, tessel::u32 format,
                                                   int32_t width, int32_t height)
{
    STextureDesc desc;
    desc.type = ETT_2D;
    desc.pixelFormat = format;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.hasMipmaps = false;
    desc.isRenderTarget = true;
    desc.listed = 1;
    boost::intrusive_ptr<ITexture> texture = driver->getTextureManager()->addTexture(name.c_str(), desc);
    if (texture) {
        // Reads past the border repeat the edge texel, which matters for drawings that start one
        // pixel outside, as RenderTargetEffect::Draw does. Nearest filtering returns stored values
        // unmixed, so depths are not averaged across an edge.
        texture->setWrapAll(ETW_CLAMP_TO_EDGE);
        texture->setMinFilter(ETF_NEAREST);
        texture->setMagFilter(ETF_NEAREST);
    }
    return texture;
}

// Null for a missing driver and also for a shader manager of another kind, so callers need a
// single test.
CGLSLShaderManager* glslManager(IVideoDriver* driver)
{
    return driver != nullptr ? dynamic_cast<CGLSLShaderManager*>(driver->getShaderManager()) : nullptr;
}

}  // namespace

// Fills `target` in place and reports no failure: without a driver or texture manager it stays as
// it was, and later failures leave single members null. Callers have to test the members they use.
void CreateRenderTargetWithDepth(IVideoDriver* driver, RenderTargetWithDepth& target, const char* baseName,
                                 int32_t width, int32_t height)
{
    if (driver == nullptr || driver->getTextureManager() == nullptr) {
        return;
    }
    target.renderTarget = driver->createRenderTarget(0);
    {
        const SScopedTextureManagerFlag textureOption(driver->getTextureManager(), kTargetTextureOption, false);
        const SScopedDriverOption driverOption(driver, kTargetTextureOption, false);
        const std::string base = baseName != nullptr ? baseName : "";
        // The names are joined without a separator: base "race" gives "racedepthSampler" and
        // "racecolorSampler".
        target.depthTexture = createTargetTexture(driver, base + "depthSampler", EPF_DEPTH32, width, height);
        target.colorTexture = createTargetTexture(driver, base + "colorSampler", EPF_A8R8G8B8, width, height);
    }
    // For any other kind of render target the two textures exist but stay unattached.
    auto* frameBuffer = dynamic_cast<CFrameBufferRenderTarget*>(target.renderTarget.get());
    if (frameBuffer == nullptr) {
        return;
    }
    if (target.colorTexture) {
        frameBuffer->attachTexture(EAT_COLOR, target.colorTexture.get(), 0);
    }
    if (target.depthTexture) {
        frameBuffer->attachTexture(EAT_DEPTH, target.depthTexture.get(), 0);
    }
}

void BeginRenderTarget(IVideoDriver* driver, const boost::intrusive_ptr<IRenderTarget>& target)
{
    if (driver == nullptr) {
        return;
    }
    driver->pushRenderTarget(target);
    // The clear must follow the push, or it would wipe the target that was current before. The
    // clear colour is not put back here.
    driver->setClearColor(SColor(0, 0, 0, 0));
    driver->clearBuffers(3);
}

void EndRenderTarget(IVideoDriver* driver)
{
    if (driver != nullptr) {
        driver->popRenderTarget();
    }
}

boost::intrusive_ptr<IShaderProgram> GetShaderProgram(IVideoDriver* driver, const char* programName, const char* file,
                                                      const char* vertexDefines, const char* fragmentDefines)
{
    CGLSLShaderManager* manager = glslManager(driver);
    if (manager == nullptr) {
        return nullptr;
    }
    // The name alone decides a match: `file` and the defines are ignored when the program exists,
    // so each variant of a shader needs a name of its own.
    if (boost::intrusive_ptr<CGLSLProgram> existing = manager->findProgram(programName)) {
        return existing;
    }
    return manager->getShaderProgram(programName, file, vertexDefines, file, fragmentDefines, nullptr, nullptr);
}

boost::intrusive_ptr<CMaterialRenderer> CreateMaterialRenderer(IVideoDriver* driver, const char* rendererName,
                                                               uint32_t programCount, IShaderProgram* const* programs)
{
    if (driver == nullptr || driver->getMaterialRendererManager() == nullptr) {
        return nullptr;
    }
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    // An existing renderer comes back as it is. The programs passed in are not used, and render
    // states set on it by earlier users remain.
    if (boost::intrusive_ptr<CMaterialRenderer> existing = manager.getRenderer(rendererName)) {
        return existing;
    }
    CMaterialRendererManager::SCreationContext context;
    // The manager may still answer with a renderer here; only when it returns null is the context
    // ready to be filled and handed to endMaterialRenderer.
    if (boost::intrusive_ptr<CMaterialRenderer> existing =
            manager.beginMaterialRenderer(driver, rendererName, nullptr, true, context)) {
        return existing;
    }
    context.beginTechnique("opaque", true);
    // Programs become passes in list order. The loop stops at programCount, so the null that the
    // template overload appends to its list is not read.
    for (uint32_t i = 0; i < programCount; ++i) {
        SRenderState state;
        state.setDefaults();
        context.beginPass(programs[i], state);
    }
    context.endTechnique(true, 0);
    return manager.endMaterialRenderer(context);
}

// The name "glow" gives a program "glow_glsl" and a renderer "glow". The program is fetched first,
// so a failed program yields null even if a renderer of that name exists.
boost::intrusive_ptr<CMaterialRenderer> CreateGlslRenderer(IVideoDriver* driver, const char* name, const char* file,
                                                           const char* vertexDefines, const char* fragmentDefines)
{
    const std::string programName = std::string(name != nullptr ? name : "") + "_glsl";
    boost::intrusive_ptr<IShaderProgram> program =
        GetShaderProgram(driver, programName.c_str(), file, vertexDefines, fragmentDefines);
    if (!program) {
        return nullptr;
    }
    // A single pointer picks the template overload, which wraps it in a list with a count of 1.
    return CreateMaterialRenderer(driver, name, program.get());
}

boost::intrusive_ptr<CMaterial> CreateMaterialFromRenderer(CMaterialRenderer* renderer)
{
    return renderer != nullptr ? CMaterial::allocate(renderer) : nullptr;
}

// Resolves the name to the renderer's parameter id, then sets the texture on this material only.
// An unknown name is skipped silently, so a shader without "DepthSampler" still works with
// RenderTargetEffect::Setup.
void SetMaterialParameter(IVideoDriver* /*driver*/, CMaterial* material, const char* parameterName, ITexture* texture)
{
    if (material == nullptr || material->getMaterialRenderer() == nullptr) {
        return;
    }
    const tessel::u16 id = material->getMaterialRenderer()->getParameterID(parameterName);
    if (id == CMaterialRenderer::INVALID_ID) {
        return;
    }
    material->setParameterTexture(id, 0, texture);
}

bool SetMaterialParameter(CMaterial* material, const char* parameterName, const tessel::core::matrix4& matrix)
{
    if (material == nullptr || material->getMaterialRenderer() == nullptr) {
        return false;
    }
    const tessel::u16 id = material->getMaterialRenderer()->getParameterID(parameterName);
    if (id == CMaterialRenderer::INVALID_ID) {
        return false;
    }
    // A known name can still fail here, when the material refuses the matrix for that parameter.
    return material->setParameterMatrix(id, 0, matrix);
}

void SetMaterialTexture(IVideoDriver* driver, CMaterial* material, const char* parameterName,
                        const char* textureFileName)
{
    if (driver == nullptr || driver->getTextureManager() == nullptr) {
        return;
    }
    boost::intrusive_ptr<ITexture> texture = driver->getTextureManager()->getTexture(textureFileName);
    // A texture that cannot be had leaves the earlier binding in place.
    if (!texture) {
        return;
    }
    // The wrap mode belongs to the manager's texture and not to this binding, so other users of
    // the same texture get it too.
    texture->setWrapAll(ETW_CLAMP);
    SetMaterialParameter(driver, material, parameterName, texture.get());
}

// Shares names with CreateGlslRenderer: a renderer made through either one is found by the other.
boost::intrusive_ptr<CMaterialRenderer> CreateShaderMaterial(IVideoDriver* driver, const char* name, const char* file,
                                                             const char* vertexDefines, const char* fragmentDefines)
{
    return CreateGlslRenderer(driver, name, file, vertexDefines, fragmentDefines);
}

}  // namespace RenderUtils
