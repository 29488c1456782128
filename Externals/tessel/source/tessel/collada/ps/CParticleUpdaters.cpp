// The stages that run over every live particle after the newborn are set
// up: colour and texture tracks, size, speed scale, forces, motion with
// turbulence, and spin.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tessel/collada/ps/CParticleColorComponent.h"
#include "tessel/collada/ps/CParticleCurve.h"
#include "tessel/collada/ps/CParticleModels.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada::ps {

namespace updaters {

constexpr f32 DegreesToRadians = 0.017453292f;
constexpr f32 TwoPi = 6.2831855f;

zkf::debugger::ProfilerCategory& category()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE_PARTICLE_SYSTEM);
}

// A switch parameter written by id from a resource may hold any byte, not
// only 0 or 1: its byte is read, never the bool itself.
bool isSet(const bool& flag)
{
    u8 byte = 0;
    std::memcpy(&byte, &flag, 1);
    return byte != 0;
}

// A track writes a value of its own type, which need not be the size of the
// field it is bound to (a three-float track on the colour, say). It writes
// into scratch room larger than any track value, holding the field's bytes
// first so that a track of fewer components keeps the rest, and only the
// field's own bytes are copied back.
template <class T>
void evaluateInto(CParticleCurve& curve, f32 fraction, T& out)
{
    alignas(16) u8 scratch[64] = {};
    static_assert(sizeof(T) <= sizeof scratch);
    std::memcpy(scratch, &out, sizeof(T));
    curve.evaluate(fraction, scratch);
    std::memcpy(&out, scratch, sizeof(T));
}

// The fraction a period track is read at: the particle's age when the period
// is not positive, else the time since birth counted in periods, whole
// periods dropped.
f32 periodFraction(const SParticle& p, f32 period)
{
    if (period <= 0.0f) {
        return p.age;
    }
    const f32 periods = p.age * p.lifeTime / period;
    return periods - std::floor(periods);
}

// The angle of a velocity as the camera sees it, measured from the screen's
// up direction (positive to the right); `found` is false when it hardly moves
// on screen.
f32 screenAngle(const core::vector3df& velocity, const core::matrix4* view, bool& found)
{
    f32 x = velocity.X;
    f32 y = velocity.Y;
    if (view != nullptr) {
        const core::matrix4& m = *view;
        x = m[0] * velocity.X + m[4] * velocity.Y + m[8] * velocity.Z;
        y = m[1] * velocity.X + m[5] * velocity.Y + m[9] * velocity.Z;
    }
    found = std::fabs(x) > 0.001f || std::fabs(y) > 0.001f;
    if (!found) {
        return 0.0f;
    }
    // Rounding may put the cosine a hair outside [-1, 1].
    const f32 cosine = std::clamp(y / std::sqrt(x * x + y * y), -1.0f, 1.0f);
    const f32 angle = std::acos(cosine);
    return x > 0.0f ? angle : -angle;
}

core::vector3df pivotFactor(const CParticleSpinModel& spin)
{
    return isSet(spin.scaleSizeWithNode) ? spin.pivot * spin.nodeScale : spin.pivot;
}

core::vector3df pivotOffsetOf(const SParticle& p, const core::vector3df& factor, bool scalesWithSize)
{
    if (scalesWithSize) {
        return p.size * factor;
    }
    const bool noStartSize =
        std::fabs(p.startSize.X) <= 0.001f && std::fabs(p.startSize.Y) <= 0.001f && std::fabs(p.startSize.Z) <= 0.001f;
    if (noStartSize) {
        return factor;
    }
    return p.size / p.startSize * factor;
}

}  // namespace updaters

// Colour -----------------------------------------------------------------

void CParticleColorModel::applyPColor()
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - applyPColor", nullptr, updaters::category());
    if (curveData == nullptr) {
        return;
    }
    CParticleCurve texture(*this, textureTransformTrack);
    // The track is written over the colour's bytes: only one of four colour
    // bytes may be (the loaders refuse others; this covers tracks set by
    // hand).
    CParticleCurve colour(*this, colorTrack != nullptr && givesCurveValue(25, *colorTrack) ? colorTrack : nullptr);
    if (texture.isUsable() || colour.isUsable()) {
        for (SParticle* p : particles) {
            if (texture.isUsable()) {
                // Offset u, offset v, angle (radians), scale u, scale v.
                f32 v[5] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
                updaters::evaluateInto(texture, updaters::periodFraction(*p, textureTransformPeriod), v);
                f32* m = p->textureTransform;
                if (v[2] == 0.0f) {
                    m[0] = v[3];
                    m[1] = 0.0f;
                    m[2] = v[0];
                    m[3] = 0.0f;
                    m[4] = v[4];
                    m[5] = v[1];
                } else {
                    const f32 c = std::cos(v[2]);
                    const f32 s = std::sin(v[2]);
                    m[0] = v[3] * c;
                    m[1] = -v[3] * s;
                    m[2] = v[0];
                    m[3] = v[4] * s;
                    m[4] = v[4] * c;
                    m[5] = v[1];
                }
            }
            if (colour.isUsable()) {
                updaters::evaluateInto(colour, updaters::periodFraction(*p, colorPeriod), p->color);
            }
        }
    }
    if (!updaters::isSet(customAttributeAnimated)) {
        return;
    }
    CParticleCurve custom(*this, customAttributeTrack);
    if (!custom.isUsable()) {
        return;
    }
    for (SParticle* p : particles) {
        updaters::evaluateInto(custom, p->age, p->customAttribute);
    }
}

// Size -------------------------------------------------------------------

void CParticleSizeModel::applyPSize()
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - applyPSize", nullptr, updaters::category());
    core::vector3df lodScale(1.0f, 1.0f, 1.0f);
    CParticleCurve lod(*this, sizeLodCurve);
    if (lod.isUsable()) {
        updaters::evaluateInto(lod, lodFactor, lodScale);
    }
    CParticleCurve curve(*this, sizeCurveEnabled > 0 ? sizeCurve : nullptr);
    if (curve.isUsable()) {
        for (SParticle* p : particles) {
            core::vector3df s(1.0f, 1.0f, 1.0f);
            updaters::evaluateInto(curve, p->age, s);
            p->size = lod.isUsable() ? p->startSize * s * lodScale : p->startSize * s;
        }
        return;
    }
    if (lod.isUsable()) {
        for (SParticle* p : particles) {
            p->size = p->startSize * lodScale;
        }
    }
}

// Motion -----------------------------------------------------------------

void CParticleMotionModel::applySpeedScale()
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - applySpeedScale", nullptr, updaters::category());
    CParticleCurve curve(*this, speedScaleCurveEnabled > 0 ? speedScaleCurve : nullptr);
    if (!curve.isUsable()) {
        for (SParticle* p : particles) {
            p->speedScale = speedScaleValue;
        }
        return;
    }
    for (SParticle* p : particles) {
        updaters::evaluateInto(curve, p->age, p->speedScale);
    }
}

void CParticleMotionModel::applyPMotion()
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - applyPMotion", nullptr, updaters::category());
    const bool turbulence =
        turbulenceStrength != 0.0f || (turbulenceStrengthCurve != nullptr && turbulenceStrengthCurveEnabled > 0);
    if (!turbulence) {
        for (SParticle* p : particles) {
            p->position += p->velocity * timeStep * p->speedScale;
        }
        return;
    }
    // Without curve data the curves are unusable and the constant settings
    // drive the drift: every particle still moves by its velocity.
    CParticleCurve periodCurve(*this, turbulencePeriodCurveEnabled > 0 ? turbulencePeriodCurve : nullptr);
    CParticleCurve amplitudeCurve(*this, turbulenceAmplitudeCurveEnabled > 0 ? turbulenceAmplitudeCurve : nullptr);
    CParticleCurve strengthCurve(*this, turbulenceStrengthCurveEnabled > 0 ? turbulenceStrengthCurve : nullptr);
    const core::vector3df half(0.5f, 0.5f, 0.5f);
    for (SParticle* p : particles) {
        p->position += p->velocity * timeStep * p->speedScale;
        f32 period = turbulencePeriod;
        if (periodCurve.isUsable()) {
            updaters::evaluateInto(periodCurve, p->age, period);
        }
        const f32 seconds = p->lifeTime * p->age;
        // A period boundary passed in this step turns the drift. Truncated
        // as floats: a huge count of periods cannot overflow an integer.
        if (period != 0.0f && std::trunc((seconds - timeStep) / period) != std::trunc(seconds / period)) {
            f32 amplitude = turbulenceAmplitude;
            if (amplitudeCurve.isUsable()) {
                updaters::evaluateInto(amplitudeCurve, p->age, amplitude);
            }
            p->turbulenceDirection = ((random.randomVector() - half) * amplitude + p->turbulenceDirection).normalize();
        }
        f32 strength = turbulenceStrength;
        if (strengthCurve.isUsable()) {
            updaters::evaluateInto(strengthCurve, p->age, strength);
        }
        p->position += p->turbulenceDirection * p->turbulenceSpeed * strength * timeStep;
    }
}

// Spin -------------------------------------------------------------------

void CParticleSpinModel::applyPSpin()
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - applyPSpin", nullptr, updaters::category());
    const core::vector3df factor = updaters::pivotFactor(*this);
    const bool scalesWithSize = updaters::isSet(pivotScalesWithSize);
    if (alignToVelocity > 0) {
        // The rotation follows the velocity on screen; the spin is not applied.
        for (SParticle* p : particles) {
            p->pivotOffset = updaters::pivotOffsetOf(*p, factor, scalesWithSize);
            bool found = false;
            const f32 turn = updaters::screenAngle(p->velocity, viewMatrix, found);
            p->rotation = std::fmod(found ? p->baseRotation + turn : p->baseRotation, updaters::TwoPi);
        }
        return;
    }
    CParticleCurve curve(*this, angularSpeedCurveEnabled > 0 ? angularSpeedCurve : nullptr);
    for (SParticle* p : particles) {
        p->pivotOffset = updaters::pivotOffsetOf(*p, factor, scalesWithSize);
        f32 value = angularSpeedFactor;
        if (curve.isUsable()) {
            updaters::evaluateInto(curve, p->age, value);
        }
        p->angularVelocity = p->startAngularSpeed * value;
        if (p->angularVelocity != 0.0f) {
            p->rotation += p->angularVelocity * updaters::DegreesToRadians * timeStep;
        }
    }
}

// Forces -----------------------------------------------------------------

u32 CParticleForceModel::addForce(CPForce* force)
{
    if (force != nullptr) {
        forces.emplace_back(force);
        forcesUnsorted = true;
    }
    return static_cast<u32>(forces.size());
}

s32 CParticleForceModel::addPForce(CPForce* force)
{
    if (force == nullptr) {
        return -1;
    }
    return static_cast<s32>(addForce(force)) - 1;
}

void CParticleForceModel::sortForces()
{
    if (forcesUnsorted && forces.size() >= 2) {
        std::stable_sort(
            forces.begin(), forces.end(),
            [](const std::unique_ptr<CPForce>& a, const std::unique_ptr<CPForce>& b) { return a->order < b->order; });
    }
    forcesUnsorted = false;
}

void CParticleForceModel::applyPForces()
{
    const debugger::CScopedProfileEvent scope(debugger::EPS_PS_APPLY_FORCES);
    sortForces();
    // Every object pointer has the one representation of `void*` here.
    void* const* first = reinterpret_cast<void* const*>(particles.data());
    void* const* last = first + particles.size();
    IColladaParticleSystem& system = *getParticleSystem();
    for (const std::unique_ptr<CPForce>& force : forces) {
        force->apply(first, last, system);
    }
}

}  // namespace tessel::collada::ps
