#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/vector2d.h"

namespace tessel::video {
class IRenderTarget;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

// The post chain's scene target: a colour texture (A8R8G8B8) and a depth
// texture (DEPTH32F) of one size on one render target.
class DepthRenderTarget {
public:
    DepthRenderTarget();
    ~DepthRenderTarget();

    DepthRenderTarget(const DepthRenderTarget&) = delete;
    DepthRenderTarget& operator=(const DepthRenderTarget&) = delete;

    void Init(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& size);
    // Lets go of the target and its textures and ends the driver's frame
    // state; the driver is forgotten.
    void Release();
    // Pushes the target, clearing colour and depth when asked.
    void Begin(bool clear);
    void End();

    tessel::video::ITexture* GetColorTexture() const { return m_ColorTexture.get(); }
    tessel::video::ITexture* GetDepthTexture() const { return m_DepthTexture.get(); }
    const boost::intrusive_ptr<tessel::video::IRenderTarget>& GetRenderTarget() const { return m_RenderTarget; }

private:
    tessel::video::IVideoDriver* m_Driver = nullptr;
    boost::intrusive_ptr<tessel::video::IRenderTarget> m_RenderTarget;
    boost::intrusive_ptr<tessel::video::ITexture> m_ColorTexture;
    boost::intrusive_ptr<tessel::video::ITexture> m_DepthTexture;
};
