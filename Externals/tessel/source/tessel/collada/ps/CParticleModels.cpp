/*
 * Maps numeric parameter ids to the fields of the particle models, and ages the live particles.
 * Each model answers its own ids with the address of the field and gives null for the rest. The
 * pointers are untyped, so the caller has to know the type behind an id and must not use the
 * pointer after the model is gone. A write through one takes effect when a method next reads the
 * field; nothing is recomputed at the time of the write.
 */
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
    // The level-of-detail curves have ids 100 and 101, apart from the other ids of their models.
    case 100:
        return &emissionLodCurve;
    default:
        return nullptr;
    }
}

// Position ---------------------------------------------------------------

void* CParticlePositionModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 38:
        // Writing the type here leaves the current shape in place; rebuildShape has to run before
        // the new type counts.
        return &shapeType;
    case 39:
        return &shapeSizeA;
    case 40:
        return &shapeSizeB;
    case 41:
        return &shapeSizeC;
    case 42:
        // This is the address of the owning pointer, not of the mesh. A mesh stored through it
        // reaches the shape at the next rebuildShape, while setShapeMesh can pass it on at once.
        return &shapeMesh;
    case 43:
        return &interpolateEmission;
    default:
        return nullptr;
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

// Ages are fractions of the life time, so a step of 0.1 adds 0.05 to a particle that lives for 2.
// Particles past age 1 are not removed here.
void CParticleLifeModel::applyPLife()
{
    for (SParticle* p : particles) {
        // Born dead (no life time): stays dead whatever the step.
        p->age = p->lifeTime > 0.0f ? p->age + timeStep / p->lifeTime : 2.0f;
    }
}

// Size -------------------------------------------------------------------

void* CParticleSizeModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 16:
        return &baseSize;
    case 17:
        // When this is non-zero, initPSize reads just the X parts of the variation and of the
        // noise frequency.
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
        // The turbulence ids 75 to 85 continue this model after a gap, since 55 to 74 belong to
        // the spin and life models.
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
        // In degrees, like its variation; initPSpin converts the sum to radians.
        return &startAngle;
    case 62:
        // initPSpin knows modes 0, 1 and 2 and gives a rotation of 0 for others.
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

// Render data ------------------------------------------------------------

void* CParticleRenderDataModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 2:
        // 1 sorts by distance, 2 by age, and other values leave the particles unsorted.
        return &sortMode;
    case 4:
        return &skipInvisible;
    case 86:
        return &particleMesh;
    case 87:
        return &material;
    case 88:
        // applyRenderData computes the box anew whenever there are particles, so a value written
        // here does not last.
        return &boundingBox;
    case 89:
        return &noVertexProcessing;
    case 90:
        // initialize clears this flag for strips, whatever was written.
        return &shareProcessBuffer;
    case 91:
        return &vertexUsage;
    case 92:
        return &vertexAttributes;
    case 93:
        // The model owns the baker and deletes it in initialize and in its destructor, so a
        // pointer read here goes stale after either.
        return &baker;
    case 94:
        return &fadeInStart;
    case 95:
        return &fadeInEnd;
    case 96:
        // initialize replaces a negative or too large fade-out distance by the maximum distance; a
        // value written later is used as it is.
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

}  // namespace tessel::collada::ps
