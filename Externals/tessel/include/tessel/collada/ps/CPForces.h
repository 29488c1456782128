#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/ps/CPForce.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class ISceneNode;
}

namespace tessel::collada::ps {

// The parameter blocks of the four force kinds, as the resource file lays
// them out; the fields marked unused are kept but act on nothing.
struct SPGravityParameters {
    f32 Magnitude = 0.0f;
    f32 Attenuation = 0.0f;
    s32 Mode = 0;  // 0 directional, otherwise radial
};

struct SPWindParameters {
    f32 Magnitude = 0.0f;
    f32 Attenuation = 0.0f;
    s32 Mode = 0;  // 0 directional, 1 radial, others push nothing
    f32 Turbulence = 0.0f;
    f32 TurbulenceFrequency = 0.0f;
    f32 Unused20 = 0.0f;
};

struct SPDeflectorParameters {
    f32 Bounce = 0.0f;
    f32 BounceVariation = 0.0f;
    f32 Scatter = 0.0f;
    f32 Friction = 0.0f;
    f32 MotionTransfer = 0.0f;
    f32 Width = 0.0f;
    f32 Height = 0.0f;
};

struct SPVortexParameters {
    f32 AxialMagnitude = 0.0f;
    f32 Unused4 = 0.0f;
    f32 Unused8 = 0.0f;
    f32 AxialAttenuation = 0.0f;
    f32 TangentialMagnitude = 0.0f;
    f32 TangentialRadius = 0.0f;
    f32 Unused24 = 0.0f;
    f32 Unused28 = 0.0f;
    f32 OrbitSpeed = 0.0f;
    f32 CentripetalRadius = 0.0f;
    f32 Unused40 = 0.0f;
    f32 Unused44 = 0.0f;
    u8 CentripetalMode = 0;
    u8 Clockwise = 0;
    u8 Unused50 = 0;
};

// What the forces share: the field's matrix is read through the node's
// transform pointer at every update, so moving the node or switching its
// space is seen at the next update. The node, when there is one, is kept
// alive while a particle system still runs its force.
class CPNodeForce : public CPForce {
public:
    explicit CPNodeForce(const core::matrix4* const* transform) : m_Transform(transform) {}
    ~CPNodeForce() override;
    void setOwner(scene::ISceneNode* node);

protected:
    const core::matrix4& matrix() const { return **m_Transform; }

private:
    const core::matrix4* const* m_Transform;
    boost::intrusive_ptr<scene::ISceneNode> m_Owner;
};

// Pulls particle velocities along the field's Z axis, or towards its origin.
class CPGravityForce final : public CPNodeForce {
public:
    CPGravityForce(const core::matrix4* const* transform, const SPGravityParameters* parameters)
        : CPNodeForce(transform), m_Parameters(parameters)
    {
    }
    void apply(void* const* first, void* const* last, IColladaParticleSystem& system) override;

private:
    const SPGravityParameters* m_Parameters;
};

// Moves particle positions, with a turbulence that only ever adds.
class CPWindForce final : public CPNodeForce {
public:
    CPWindForce(const core::matrix4* const* transform, const SPWindParameters* parameters)
        : CPNodeForce(transform), m_Parameters(parameters)
    {
    }
    void apply(void* const* first, void* const* last, IColladaParticleSystem& system) override;

private:
    const SPWindParameters* m_Parameters;
};

// A bounded plane (the XY plane of the field's matrix) that bounces
// particles to the side its normal points to.
class CPDeflectorForce final : public CPNodeForce {
public:
    CPDeflectorForce(const core::matrix4* const* transform, const SPDeflectorParameters* parameters)
        : CPNodeForce(transform), m_Parameters(parameters), m_Previous(**transform)
    {
    }
    void apply(void* const* first, void* const* last, IColladaParticleSystem& system) override;
    // The plane matrix of the previous update.
    const core::matrix4& getPreviousMatrix() const { return m_Previous; }

    // The share of the speed along the plane a hit keeps: `friction`, the
    // speed `away` from the plane after the bounce, the speed `along` it
    // and the `rest` of the time step after the hit.
    static f32 frictionFactor(f32 friction, f32 away, f32 along, f32 rest);

private:
    const SPDeflectorParameters* m_Parameters;
    core::matrix4 m_Previous;
};

// Pushes along the field's Z axis, around it and towards it.
class CPVortexForce final : public CPNodeForce {
public:
    CPVortexForce(const core::matrix4* const* transform, const SPVortexParameters* parameters)
        : CPNodeForce(transform), m_Parameters(parameters)
    {
    }
    void apply(void* const* first, void* const* last, IColladaParticleSystem& system) override;

private:
    const SPVortexParameters* m_Parameters;
};

}  // namespace tessel::collada::ps
