/*
 * Captures the scene in an off-screen colour and depth target, then draws that picture over
 * another target through a blending shader material. Setup comes first: it makes the target, the
 * renderer and the material and binds the target's textures. RenderScene then fills the target and
 * Draw reads its colour texture back; both return without drawing while a part they need is
 * missing.
 */
#include "Game/Render/RenderTargetEffect.h"

#include "tessel/core/rect.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SScopedDriverOption.h"

namespace {

constexpr tessel::u32 kEffectDriverOption = 1;

}  // namespace

RenderTargetEffect::RenderTargetEffect() = default;

RenderTargetEffect::~RenderTargetEffect()
{
    // Users go before what they use: the material was made from the renderer and has the target's
    // textures bound.
    m_Material = nullptr;
    m_Renderer = nullptr;
    m_Target = RenderTargetWithDepth();
}

void RenderTargetEffect::Setup(tessel::video::IVideoDriver* driver, const char* targetName, const char* rendererName,
                               const char* file, const char* vertexDefines, const char* fragmentDefines,
                               tessel::video::SColor color)
{
    if (driver == nullptr) {
        return;
    }
    m_Driver = driver;
    const tessel::core::vector2di screen = driver->getScreenSize();
    m_Width = screen.X;
    m_Height = screen.Y;
    {
        const tessel::video::SScopedDriverOption option(driver, kEffectDriverOption, false);
        RenderUtils::CreateRenderTargetWithDepth(driver, m_Target, targetName, m_Width, m_Height);
        m_Renderer = RenderUtils::CreateGlslRenderer(driver, rendererName, file, vertexDefines, fragmentDefines);
        // A failed build leaves the renderer null. The material is then null too, the two bindings
        // below do nothing and Draw returns early, while RenderScene can still fill the target.
        if (m_Renderer) {
            tessel::video::SRenderState state;
            state.setDefaults();
            // A shader alpha of 0.25 gives a quarter of the effect and three quarters of what lies
            // below. Renderers are shared by name, so this state reaches every user of
            // rendererName.
            state.setBlendEnable(true);
            state.setBlendFactors(tessel::video::EBF_SRC_ALPHA, tessel::video::EBF_ONE_MINUS_SRC_ALPHA);
            state.setDepthMask(false);
            state.setDepthTestEnable(true);
            m_Renderer->setRenderState(0, 0, state);
        }
        m_Material = RenderUtils::CreateMaterialFromRenderer(m_Renderer.get());
        RenderUtils::SetMaterialParameter(driver, m_Material.get(), "DiffuseSampler", m_Target.colorTexture.get());
        RenderUtils::SetMaterialParameter(driver, m_Material.get(), "DepthSampler", m_Target.depthTexture.get());
    }
    for (tessel::video::SColor& corner : m_Colors) {
        corner = color;
    }
}

void RenderTargetEffect::RenderScene(tessel::scene::CSceneManager* sceneManager)
{
    if (m_Driver == nullptr || sceneManager == nullptr || !m_Target.renderTarget) {
        return;
    }
    RenderUtils::BeginRenderTarget(m_Driver, m_Target.renderTarget);
    sceneManager->drawAll(nullptr, false, true);
    m_Driver->popRenderTarget();
}

void RenderTargetEffect::Draw(const boost::intrusive_ptr<tessel::video::IRenderTarget>& target)
{
    if (m_Driver == nullptr || !m_Material || !m_Target.colorTexture) {
        return;
    }
    tessel::video::IRenderTarget* destination = target ? target.get() : m_Driver->getCurrentRenderTarget();
    if (destination == nullptr) {
        return;
    }
    const tessel::core::dimension2di destinationSize = destination->getSize();
    const tessel::core::dimension2di sourceSize = m_Target.colorTexture->getSize();
    // Both one pixel larger than the surface on the upper and left side.
    const tessel::core::recti destinationRect(-1, -1, destinationSize.Width, destinationSize.Height);
    // With source and destination both 1280x720, each rectangle spans 1281x721 and texels still
    // map one to one; growing only one of them would scale the picture.
    const tessel::core::recti sourceRect(-1, -1, sourceSize.Width, sourceSize.Height);
    if (target) {
        m_Driver->pushRenderTarget(target);
    }
    m_Driver->begin2DMode();
    m_Driver->setMaterial(m_Material);
    m_Driver->draw2DImageImpl(destinationRect, sourceRect, m_Colors, nullptr);
    m_Driver->end2DMode();
    // Pops only what was pushed above; without a given target the stack was not touched.
    if (target) {
        m_Driver->popRenderTarget();
    }
}
