/*
 * Owns a screen-style render target with its own colour and depth textures, so that a scene can be
 * drawn into textures and read afterwards. Init builds it, Begin and End bracket the drawing on
 * the driver's target stack, and Release drops it.
 */
#include "Game/Render/DepthRenderTarget.h"

#include "Game/Render/PostEffectChain.h"
#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

DepthRenderTarget::DepthRenderTarget() = default;

DepthRenderTarget::~DepthRenderTarget() = default;

void DepthRenderTarget::Init(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& size)
{
    m_Driver = driver;
    if (driver == nullptr) {
        return;
    }
    m_RenderTarget = driver->createRenderTarget(0);
    m_ColorTexture = PostEffectChain::CreateTargetTexture(driver, tessel::video::EPF_A8R8G8B8, size, "");
    m_DepthTexture = PostEffectChain::CreateTargetTexture(driver, tessel::video::EPF_DEPTH32F, size, "");
    // Only a frame buffer target takes attachments; a texture that could not be created is left
    // out.
    if (auto* frameBuffer = dynamic_cast<tessel::video::CFrameBufferRenderTarget*>(m_RenderTarget.get())) {
        if (m_ColorTexture) {
            frameBuffer->attachTexture(tessel::video::EAT_COLOR, m_ColorTexture.get(), 0);
        }
        if (m_DepthTexture) {
            frameBuffer->attachTexture(tessel::video::EAT_DEPTH, m_DepthTexture.get(), 0);
        }
    }
}

void DepthRenderTarget::Release()
{
    // The target goes first, while the textures attached to it are still held.
    m_RenderTarget = nullptr;
    m_ColorTexture = nullptr;
    m_DepthTexture = nullptr;
    if (m_Driver != nullptr) {
        m_Driver->onEndFrame();
    }
    m_Driver = nullptr;
}

void DepthRenderTarget::Begin(bool clear)
{
    if (m_Driver == nullptr || !m_RenderTarget) {
        return;
    }
    m_Driver->pushRenderTarget(m_RenderTarget);
    if (clear) {
        PostEffectChain::ClearTarget(m_Driver, true, true);
    }
}

void DepthRenderTarget::End()
{
    // Tests the same conditions as Begin, so pushes and pops balance as long as neither Init nor
    // Release comes between the two.
    if (m_Driver != nullptr && m_RenderTarget) {
        m_Driver->popRenderTarget();
    }
}
