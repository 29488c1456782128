#pragma once

namespace tessel::scene {
class CSceneManager;
}
namespace tessel::video {
class IVideoDriver;
}

// The builder's screen effects around the tilt-shift capture: the coin
// render target and the glow of the town. Until the town's bloom lands it
// keeps the driver and draws no glow.
class TycoonScreenEffects {
public:
    void Init(tessel::video::IVideoDriver* driver) { m_driver = driver; }
    void BeginFrame() { m_inFrame = true; }
    void RenderGlowObjects(tessel::scene::CSceneManager* /*sceneManager*/) {}
    void EndFrame() { m_inFrame = false; }

    tessel::video::IVideoDriver* GetDriver() const { return m_driver; }
    bool IsInFrame() const { return m_inFrame; }

private:
    tessel::video::IVideoDriver* m_driver = nullptr;
    bool m_inFrame = false;
};
