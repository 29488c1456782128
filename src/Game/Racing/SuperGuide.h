#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"

struct SpeedGuideInputs;
namespace tessel::video {
class CMaterial;
class IVideoDriver;
}  // namespace tessel::video

// The speed guide every vehicle carries: a check, run in every step, of
// whether the vehicle can follow the driving line at its speed over the
// stretch ahead (its risk), and the arrow's material.
class SuperGuide : public tessel::scene::ISceneNode {
public:
    // The material's shader program and renderer name, the shader file
    // (both stages in one, told apart by their defines) and the arrow image.
    static constexpr const char* kEffectName = "superGuideEffect";
    static constexpr const char* kShaderFile = "car_dust_ps.glsl";
    static constexpr const char* kArrowTexture = "arrow.png";
    // How far beyond each waypoint the check aims.
    static constexpr float kAimDistance = 200.0f;

    // Id -1 at the origin, drawn in layer -1; the car hangs it under the
    // map's root node.
    SuperGuide();
    ~SuperGuide() override;

    // The car's magnetization (kept, not used), its maximum speed (full
    // speed) and its turn radius (the base turn allowance), read at every
    // check; the car outlives its guide's use of them.
    void SetReferences(float magnetization, const float* fullSpeed, const float* turnBase);
    float GetMagnetization() const { return m_magnetization; }

    // Builds the arrow's blended shader material through the driver of the
    // node's scene manager (else the game's); false, leaving the guide
    // without a material, where there is no GLSL driver or the shader does
    // not build.
    bool CreateMaterial();
    bool CreateMaterial(tessel::video::IVideoDriver* driver);
    tessel::video::CMaterial* GetGuideMaterial() const { return m_material.get(); }

    // Runs the check and shows the guide unless the player hid it.
    void Update(const SpeedGuideInputs& inputs, float speed);
    // The largest share of the half road width by which a vehicle keeping
    // `speed` and turning no faster than its allowance would leave the
    // driving line between the first and the far waypoint of `inputs`;
    // above 1 it would leave the road. 0 at speed 0, without references or
    // tables, and when the largest share is the first step's.
    float ComputeRisk(const SpeedGuideInputs& inputs, float speed);
    float GetRisk() const { return m_risk; }
    float GetFirstStepRisk() const { return m_firstStepRisk; }
    // Seconds.
    void UpdateReveal(float seconds);
    float GetReveal() const { return m_reveal; }
    void SetRevealFrozen(const bool* frozen) { m_revealFrozen = frozen; }
    // Showing it again starts its reveal over.
    void SetHidden(bool hidden);

    // Drawing goes through the scene manager's renderable path: the node
    // itself draws nothing.
    void render(tessel::u32 part) override;
    // Puts the node into the solid list with its material; nothing without a
    // scene manager (simulated cars, tests).
    bool onRegisterSceneNode(tessel::u32 context) override;
    void accept(tessel::scene::IRenderableVisitor& visitor) override;
    const tessel::core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    float m_reveal = 1.0f;
    const bool* m_revealFrozen = nullptr;
    const float* m_fullSpeed = nullptr;
    const float* m_turnBase = nullptr;
    float m_magnetization = 0.0f;
    float m_risk = 0.0f;
    float m_firstStepRisk = 0.0f;
    boost::intrusive_ptr<tessel::video::CMaterial> m_material;
    // The arrow's geometry: cleared at every update, filled by nothing yet.
    boost::intrusive_ptr<tessel::IReferenceCounted> m_geometry;
    tessel::core::aabbox3df m_box;
};
