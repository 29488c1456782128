#include "tessel/collada/ps/CParticleModels.h"

#include "tessel/collada/ps/CParticleCurve.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/debugger/CScopedProfileEvent.h"

namespace tessel::collada::ps {

// Emission ---------------------------------------------------------------

void* CParticleEmissionModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 8:
        return &rateFactor;
    case 9:
        return &emissionTrack;
    case 10:
        return &syncToTimeline;
    case 11:
        return &emissionRate;
    case 12:
        return &emissionRateVariation;
    case 13:
        return &emissionRateNoiseFrequency;
    case 14:
        return &maxParticles;
    case 15:
        return &bookedParticles;
    case 100:
        return &emissionLodCurve;
    default:
        return nullptr;
    }
}

u32 CParticleEmissionModel::generateParticles()
{
    const auto first = static_cast<u32>(particles.size());
    if (birthsPerUpdate <= 0) {
        return first;
    }
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    if (particles.capacity() == 0) {
        manager.bookParticles(getParticleSystem(), maxParticles > 0 ? maxParticles : birthsPerUpdate);
    }
    s64 births = birthsPerUpdate;
    if (maxParticles > 0) {
        births = std::min<s64>(births, static_cast<s64>(maxParticles) - static_cast<s64>(particles.size()));
    }
    for (s64 i = 0; i < births; ++i) {
        particles.push_back(manager.allocateParticle());
    }
    return first;
}

// Position ---------------------------------------------------------------

void* CParticlePositionModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 38:
        return &shapeType;
    case 39:
        return &shapeSizeA;
    case 40:
        return &shapeSizeB;
    case 41:
        return &shapeSizeC;
    case 42:
        return &shapeMesh;
    case 43:
        return &interpolateEmission;
    default:
        return nullptr;
    }
}

void CParticlePositionModel::refreshEmitterShape()
{
    if (!localSpace && nodeMatrix != nullptr) {
        shapeTransform = *nodeMatrix;
    }
    shapePreviousTransform = shapeTransform;
}

void CParticlePositionModel::initPPosition(u32 first)
{
    const core::vector3df origin = localSpace ? core::vector3df(0.0f, 0.0f, 0.0f) : shapeTransform.getTranslation();
    for (size_t i = first; i < particles.size(); ++i) {
        particles[i]->position = origin;
    }
}

// Life -------------------------------------------------------------------

void* CParticleLifeModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 72:
        return &lifeTimeValue;
    case 73:
        return &lifeTimeVariation;
    case 74:
        return &lifeTimeNoiseFrequency;
    default:
        return nullptr;
    }
}

void CParticleLifeModel::initPLife(u32 first)
{
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        p.age = 0.0f;
        p.lifeTime = lifeTimeValue + lifeTimeVariation * (random.uniform01() - 0.5f);
        if (p.lifeTime <= 0.0f) {
            p.lifeTime = -1.0f;
        }
    }
}

void CParticleLifeModel::applyPLife()
{
    for (SParticle* p : particles) {
        p->age = p->lifeTime > 0.0f ? p->age + timeStep / p->lifeTime : 1.0f;
    }
}

// Size -------------------------------------------------------------------

void* CParticleSizeModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 16:
        return &baseSize;
    case 17:
        return &uniformSizeVariation;
    case 18:
        return &sizeVariation;
    case 19:
        return &sizeNoiseFrequency;
    case 20:
        return &sizeMultiplier;
    case 21:
        return &sizeCurve;
    case 22:
        return &sizeCurveEnabled;
    case 101:
        return &sizeLodCurve;
    default:
        return nullptr;
    }
}

void CParticleSizeModel::initPSize(u32 first)
{
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        p.startSize = baseSize;
        p.size = baseSize * sizeMultiplier;
    }
}

void CParticleSizeModel::applyPSize()
{
    if (sizeCurveEnabled <= 0) {
        return;
    }
    CParticleCurve curve(*this, sizeCurve);
    if (!curve.isUsable()) {
        return;
    }
    for (SParticle* p : particles) {
        f32 factor = 1.0f;
        curve.evaluate(p->age, &factor);
        p->size = p->startSize * factor;
    }
}

// Motion -----------------------------------------------------------------

void* CParticleMotionModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 44:
        return &emitDirection;
    case 45:
        return &emitDirectionVariation;
    case 46:
        return &emitDirectionNoiseFrequency;
    case 47:
        return &emitSpeed;
    case 48:
        return &emitSpeedVariation;
    case 49:
        return &emitSpeedNoiseFrequency;
    case 50:
        return &speedScaleValue;
    case 51:
        return &speedScaleCurve;
    case 52:
        return &speedScaleCurveEnabled;
    case 53:
        return &inheritEmitterVelocity;
    case 54:
        return &directionInWorldSpace;
    case 75:
        return &turbulenceSpeedValue;
    case 76:
        return &turbulenceSpeedVariation;
    case 77:
        return &turbulenceStrength;
    case 78:
        return &turbulenceStrengthCurve;
    case 79:
        return &turbulenceStrengthCurveEnabled;
    case 80:
        return &turbulencePeriod;
    case 81:
        return &turbulencePeriodCurve;
    case 82:
        return &turbulencePeriodCurveEnabled;
    case 83:
        return &turbulenceAmplitude;
    case 84:
        return &turbulenceAmplitudeCurve;
    case 85:
        return &turbulenceAmplitudeCurveEnabled;
    default:
        return nullptr;
    }
}

void CParticleMotionModel::initPMotion(u32 first)
{
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        core::vector3df direction =
            emitDirection + (random.randomVector() - core::vector3df(0.5f, 0.5f, 0.5f)) * emitDirectionVariation;
        if (direction.getLength() > 0.0f) {
            direction.normalize();
        }
        const f32 speed = emitSpeed + emitSpeedVariation * (random.uniform01() - 0.5f);
        p.direction = direction;
        p.velocity = direction * speed;
    }
}

void CParticleMotionModel::applySpeedScale()
{
    CParticleCurve curve(*this, speedScaleCurveEnabled > 0 ? speedScaleCurve : nullptr);
    for (SParticle* p : particles) {
        if (curve.isUsable()) {
            curve.evaluate(p->age, &p->speedScale);
        }
    }
}

void CParticleMotionModel::applyPMotion()
{
    for (SParticle* p : particles) {
        p->position += p->velocity * (p->speedScale * timeStep);
    }
}

// Spin -------------------------------------------------------------------

void* CParticleSpinModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 55:
        return &angularSpeed;
    case 56:
        return &angularSpeedVariation;
    case 57:
        return &angularSpeedNoiseFrequency;
    case 58:
        return &angularSpeedFactor;
    case 59:
        return &angularSpeedCurve;
    case 60:
        return &angularSpeedCurveEnabled;
    case 61:
        return &startAngle;
    case 62:
        return &rotationMode;
    case 63:
        return &startAngleVariation;
    case 64:
        return &startAngleNoiseFrequency;
    case 65:
        return &spinAxisValue;
    case 66:
        return &spinAxisVariation;
    case 67:
        return &spinAxisNoiseFrequency;
    case 68:
        return &spinAxisInNodeSpace;
    case 69:
        return &alignToVelocity;
    case 70:
        return &pivot;
    case 71:
        return &pivotScalesWithSize;
    default:
        return nullptr;
    }
}

void CParticleSpinModel::initPSpin(u32 first)
{
    constexpr f32 DegreesToRadians = 0.017453292f;
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        p.startAngularSpeed = angularSpeed + angularSpeedVariation * (random.uniform01() - 0.5f);
        p.angularVelocity = p.startAngularSpeed;
        p.rotation = rotationMode == 1 ? startAngle * DegreesToRadians : 0.0f;
        p.baseRotation = p.rotation;
        p.spinAxis = spinAxisValue;
    }
}

void CParticleSpinModel::applyPSpin()
{
    constexpr f32 DegreesToRadians = 0.017453292f;
    for (SParticle* p : particles) {
        p->rotation += p->angularVelocity * DegreesToRadians * timeStep;
    }
}

// Render data ------------------------------------------------------------

void* CParticleRenderDataModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 2:
        return &sortMode;
    case 4:
        return &skipInvisible;
    case 86:
        return &particleMesh;
    case 87:
        return &material;
    case 88:
        return &boundingBox;
    case 89:
        return &noVertexProcessing;
    case 90:
        return &shareProcessBuffer;
    case 91:
        return &vertexUsage;
    case 92:
        return &vertexAttributes;
    case 93:
        return &baker;
    case 94:
        return &fadeInStart;
    case 95:
        return &fadeInEnd;
    case 96:
        return &fadeOutStart;
    case 97:
        return &fadeOutEnd;
    case 106:
        return &stripFlagParameter;
    case 107:
        return &stripSegmentParameter;
    default:
        return nullptr;
    }
}

// Forces -----------------------------------------------------------------

s32 CParticleForceModel::addPForce(CPForce* force)
{
    if (force == nullptr) {
        return -1;
    }
    forces.emplace_back(force);
    return static_cast<s32>(forces.size() - 1);
}

void CParticleForceModel::applyPForces()
{
    const debugger::CScopedProfileEvent scope(debugger::EPS_PS_APPLY_FORCES);
    // Every object pointer has the one representation of `void*` here.
    void* const* first = reinterpret_cast<void* const*>(particles.data());
    void* const* last = first + particles.size();
    IColladaParticleSystem& system = *getParticleSystem();
    for (const std::unique_ptr<CPForce>& force : forces) {
        force->apply(first, last, system);
    }
}

}  // namespace tessel::collada::ps
