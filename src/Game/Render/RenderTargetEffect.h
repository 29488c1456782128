#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Game/Render/RenderUtils.h"
#include "tessel/video/SColor.h"

namespace tessel::scene {
class CSceneManager;
}

// A screen-sized render target with a colour and a depth texture, and one
// shader material that draws the colour texture back over a target (the
// race's motion blur and its quick-time effect).
class RenderTargetEffect {
public:
    RenderTargetEffect();
    ~RenderTargetEffect();

    RenderTargetEffect(const RenderTargetEffect&) = delete;
    RenderTargetEffect& operator=(const RenderTargetEffect&) = delete;

    // The target at screen size, and the renderer built from `file`
    // blending over what is below it, its "DiffuseSampler" and
    // "DepthSampler" bound to the target's textures.
    void Setup(tessel::video::IVideoDriver* driver, const char* targetName, const char* rendererName, const char* file,
               const char* vertexDefines, const char* fragmentDefines, tessel::video::SColor color);
    // Draws the scene into the effect's target.
    void RenderScene(tessel::scene::CSceneManager* sceneManager);
    // The colour texture over the whole destination: `target`, or the
    // driver's current target when none is given.
    void Draw(const boost::intrusive_ptr<tessel::video::IRenderTarget>& target = nullptr);

    tessel::video::IVideoDriver* GetDriver() const { return m_Driver; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    const RenderTargetWithDepth& GetTarget() const { return m_Target; }
    tessel::video::CMaterial* GetMaterial() const { return m_Material.get(); }
    tessel::video::CMaterialRenderer* GetRenderer() const { return m_Renderer.get(); }

private:
    tessel::video::IVideoDriver* m_Driver = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    RenderTargetWithDepth m_Target;
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> m_Renderer;
    boost::intrusive_ptr<tessel::video::CMaterial> m_Material;
    tessel::video::SColor m_Colors[4];
};
