#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/SColor.h"

class TycoonObject;
namespace tessel::scene {
class CSceneManager;
}
namespace tessel::video {
class CMaterial;
class IRenderBuffer;
class IRenderTarget;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

// The glow of the town and track builders: the scene is drawn into an
// off-screen target, the objects that glow (the coins) a second time alone,
// that image is blurred along each axis and added back over the scene.
// The objects that glow register themselves in one process-wide list; it
// does not own them.
//
// The render step calls BeginFrame, RenderGlowObjects (before the scene, so
// that the glow pass leaves the scene target current again), the scene, and
// EndFrame. Every target is made once at the screen size of construction.
class TycoonBloomEffect {
public:
    explicit TycoonBloomEffect(tessel::video::IVideoDriver* driver);
    ~TycoonBloomEffect();

    TycoonBloomEffect(const TycoonBloomEffect&) = delete;
    TycoonBloomEffect& operator=(const TycoonBloomEffect&) = delete;

    // The options into the materials; "Bloom On" switches the effect from
    // this frame on.
    void ApplyOptions();
    void BeginFrame();
    void RenderGlowObjects(tessel::scene::CSceneManager* sceneManager);
    void EndFrame();

    // The grey level of the threshold colour for a "WhiteThreshold" value:
    // the value times 255, truncated, its low byte (0.5 gives 127).
    static uint8_t ThresholdLevel(float whiteThreshold);

    static void AddGlowObject(TycoonObject* object);
    // Removes the first entry with the object's town-object id; nothing
    // happens when it is not listed.
    static void RemoveGlowObject(TycoonObject* object);
    static const std::vector<TycoonObject*>& GetGlowObjects() { return glowObjects; }

    bool IsEnabled() const { return enabled; }
    int32_t GetScreenWidth() const { return screenWidth; }
    int32_t GetScreenHeight() const { return screenHeight; }
    tessel::video::ITexture* GetSceneTexture() const { return sceneTexture.get(); }
    tessel::video::ITexture* GetGlowTexture() const { return glowTexture.get(); }
    tessel::video::ITexture* GetBlurHTexture() const { return blurHTexture.get(); }
    tessel::video::ITexture* GetBlurVTexture() const { return blurVTexture.get(); }
    tessel::video::IRenderTarget* GetSceneTarget() const { return sceneTarget.get(); }
    tessel::video::IRenderBuffer* GetDepthBuffer() const { return depthBuffer.get(); }
    tessel::video::IRenderTarget* GetGlowTarget() const { return glowTarget.get(); }
    tessel::video::IRenderTarget* GetBlurHTarget() const { return blurHTarget.get(); }
    tessel::video::IRenderTarget* GetBlurVTarget() const { return blurVTarget.get(); }
    tessel::video::CMaterial* GetPass1Material() const { return pass1Material.get(); }
    tessel::video::CMaterial* GetPass2Material() const { return pass2Material.get(); }
    tessel::video::CMaterial* GetBlendMaterial() const { return blendMaterial.get(); }

private:
    // Everything was made: without a target or a pass (a shader file
    // missing from the data, a driver without render targets) the scene
    // goes straight to the frame buffer rather than into a target nothing
    // would show.
    bool CanDraw() const;
    // One full-screen quad of the current material into `target`, or into
    // the current target when none is given.
    void DrawPass(const boost::intrusive_ptr<tessel::video::IRenderTarget>& target,
                  const boost::intrusive_ptr<tessel::video::CMaterial>& material);

    boost::intrusive_ptr<tessel::video::IRenderTarget> sceneTarget;
    boost::intrusive_ptr<tessel::video::ITexture> sceneTexture;
    boost::intrusive_ptr<tessel::video::IRenderBuffer> depthBuffer;
    tessel::video::IVideoDriver* driver = nullptr;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    boost::intrusive_ptr<tessel::video::IRenderTarget> blurHTarget;
    boost::intrusive_ptr<tessel::video::ITexture> blurHTexture;
    boost::intrusive_ptr<tessel::video::IRenderTarget> blurVTarget;
    boost::intrusive_ptr<tessel::video::ITexture> blurVTexture;
    boost::intrusive_ptr<tessel::video::IRenderTarget> glowTarget;
    boost::intrusive_ptr<tessel::video::ITexture> glowTexture;
    boost::intrusive_ptr<tessel::video::CMaterial> pass1Material;
    boost::intrusive_ptr<tessel::video::CMaterial> pass2Material;
    boost::intrusive_ptr<tessel::video::CMaterial> blendMaterial;
    tessel::video::SColor quadColors[4];
    bool enabled = false;

    static std::vector<TycoonObject*> glowObjects;
};
