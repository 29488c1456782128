#pragma once

#include <boost/intrusive_ptr.hpp>

#include "Game/Render/MotionBlurPostEffect.h"
#include "Game/Render/RenderUtils.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene

// The race's camera motion blur. The scene goes into the effect's target and
// the player car alone into a second one, "CarMRT"; the blur shader turns the
// depth of each pixel back into a world position with the inverse of the
// current view-projection and projects it with a lagged camera's, so the
// track smears along the camera's motion while pixels at the car's depth
// ("CarDepthSampler") stay sharp.
class RaceMotionBlur : public MotionBlurPostEffect {
public:
    RaceMotionBlur();
    ~RaceMotionBlur();

    // The effect, then "CarMRT" at screen size (made with the driver's
    // option 1 off, as render-target textures must be), its depth bound as
    // "CarDepthSampler"; identity matrices, first frame set.
    void Init(tessel::video::IVideoDriver* driver, const char* targetName, const char* rendererName, const char* file,
              const char* vertexDefines, const char* fragmentDefines, tessel::video::SColor color);
    // The whole scene into the effect's target, then `carNode` and its
    // descendants alone into "CarMRT" (cleared to transparent black; left
    // empty without a node).
    void RenderSceneAndCar(tessel::scene::CSceneManager* sceneManager, tessel::scene::ISceneNode* carNode);
    // The blur over the screen for the camera's projection and view. The
    // lagged camera sits k = "MotionBlur_LerpScaleFactor" x frame rate of the
    // way back towards last frame's: k is deliberately not clamped, so a
    // factor above 1 reaches further back than one frame.
    void Apply(const tessel::core::matrix4& projection, const tessel::core::matrix4& view);
    // The next Apply starts the lag from its own camera.
    void Reset() { m_FirstFrame = true; }
    // Writes both matrices into the blur material.
    void SetMatrices();

    const RenderTargetWithDepth& GetCarTarget() const { return m_CarTarget; }
    tessel::video::ITexture* GetCarDepthTexture() const { return m_CarTarget.depthTexture.get(); }
    const tessel::core::matrix4& GetViewProjectionInverse() const { return m_ViewProjectionInverse; }
    const tessel::core::matrix4& GetPrevViewProjection() const { return m_PrevViewProjection; }
    float GetLagFactor() const { return m_LagFactor; }
    float GetFrameRate() const { return m_FrameRate; }
    bool IsFirstFrame() const { return m_FirstFrame; }

private:
    // "CarMRT": its render target and depth texture, and the colour texture
    // the car is drawn into.
    RenderTargetWithDepth m_CarTarget;
    tessel::core::matrix4 m_ViewProjectionInverse;
    tessel::core::matrix4 m_PrevViewProjection;
    float m_PrevTime = 0.0f;
    float m_CurrentTime = 0.0f;
    float m_LagFactor = 0.0f;
    float m_FrameRate = 0.0f;
    tessel::core::vector3df m_PrevViewTranslation;
    tessel::core::quaternion m_PrevViewRotation;
    bool m_FirstFrame = true;
};
