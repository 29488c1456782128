/*
 * Applies gravity, wind, deflector and vortex fields to a range of particles over the system's
 * time step. Each apply takes its frame from the matrix, with row 3 as the origin and the
 * normalised row 2 as axis or surface normal, then walks an array of particle pointers and changes
 * the particles in place. Gravity and vortex change the velocity, wind moves the position, and a
 * deflector sets both on a hit. The deflector also remembers its matrix between calls to measure
 * its own motion.
 */
#include "tessel/collada/ps/CPForces.h"

#include <cmath>

#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/SParticle.h"
#include "tessel/scene/ISceneNode.h"

namespace tessel::collada::ps {

namespace {

using core::vector3df;

vector3df forceRow(const core::matrix4& m, u32 row)
{
    return vector3df(m[4 * row], m[4 * row + 1], m[4 * row + 2]);
}

vector3df forceNormalised(vector3df v)
{
    return v.normalize();
}

SParticle& forceParticle(void* pointer)
{
    return *static_cast<SParticle*>(pointer);
}

// The direction and strength of a gravity or wind field at `position`.
// Directional fields push along `axis`; radial ones towards `origin`, and
// not at all on it.
void forceFieldAt(bool radial, f32 s0, f32 attenuation, const vector3df& origin, const vector3df& axis,
                  const vector3df& position, vector3df& direction, f32& strength)
{
    strength = s0;
    if (!radial) {
        direction = axis;
        if (attenuation > 0.0f) {
            // Fades with the distance from the plane through the origin, equally on both sides: an
            // attenuation of 0.5 at distance 2 leaves exp(-1), about 0.37 of s0.
            strength = s0 * std::exp(-attenuation * std::fabs((position - origin).dotProduct(axis)));
        }
        return;
    }
    const vector3df toOrigin = origin - position;
    const f32 length = toOrigin.getLength();
    // Avoids dividing by zero. The strength stays at s0, but the zero direction cancels it in the
    // callers' product.
    if (length == 0.0f) {
        direction = vector3df(0.0f, 0.0f, 0.0f);
        return;
    }
    direction = toOrigin / length;
    if (attenuation > 0.0f) {
        strength = s0 * std::exp(-attenuation * length);
    }
}

constexpr f32 kForceDegreesToRadians = 3.14159265358979f / 180.0f;

}  // namespace

CPNodeForce::~CPNodeForce() = default;

void CPNodeForce::setOwner(scene::ISceneNode* node)
{
    m_Owner = node;
}

void CPGravityForce::apply(void* const* first, void* const* last, IColladaParticleSystem& system)
{
    const core::matrix4& m = matrix();
    const vector3df origin = forceRow(m, 3);
    const vector3df axis = forceNormalised(forceRow(m, 2));
    const f32 s0 = m_Parameters->Magnitude * 1000.0f;
    const f32 dt = system.getTimeStep();
    // Any mode other than 0 is radial here, while the wind accepts only 1 as radial.
    const bool radial = m_Parameters->Mode != 0;
    for (void* const* it = first; it != last; ++it) {
        SParticle& particle = forceParticle(*it);
        vector3df direction;
        f32 strength = 0.0f;
        forceFieldAt(radial, s0, m_Parameters->Attenuation, origin, axis, particle.Position, direction, strength);
        particle.Velocity += direction * (strength * dt);
    }
}

void CPWindForce::apply(void* const* first, void* const* last, IColladaParticleSystem& system)
{
    // Only directional and radial winds have a direction; another mode
    // would build on whatever the previous particle was pushed by.
    if (m_Parameters->Mode != 0 && m_Parameters->Mode != 1) {
        return;
    }
    const core::matrix4& m = matrix();
    const vector3df origin = forceRow(m, 3);
    const vector3df axis = forceNormalised(forceRow(m, 2));
    const f32 s0 = m_Parameters->Magnitude * 1000.0f;
    const f32 dt = system.getTimeStep();
    const f32 turbulence = m_Parameters->Turbulence;
    const f32 gust = turbulence * m_Parameters->TurbulenceFrequency * dt / static_cast<f32>(CTurbulenceRandom::Max);
    const bool radial = m_Parameters->Mode == 1;
    for (void* const* it = first; it != last; ++it) {
        SParticle& particle = forceParticle(*it);
        vector3df direction;
        f32 strength = 0.0f;
        forceFieldAt(radial, s0, m_Parameters->Attenuation, origin, axis, particle.Position, direction, strength);
        vector3df wind = direction * strength;
        if (turbulence > 0.0f) {
            // The draws come from a shared sequence and are used last to first, r3 for X and r1
            // for Z. Reordering them changes which axis gets which number; without turbulence none
            // are drawn.
            const u32 r1 = CTurbulenceRandom::next();
            const u32 r2 = CTurbulenceRandom::next();
            const u32 r3 = CTurbulenceRandom::next();
            wind.X += gust * static_cast<f32>(r3);
            wind.Y += gust * static_cast<f32>(r2);
            wind.Z += gust * static_cast<f32>(r1);
        }
        // The wind shifts the position and leaves the velocity alone, so a particle keeps no
        // momentum from it.
        particle.Position += wind * dt;
    }
}

// Gives the share of the tangential speed that survives a hit. A clear bounce, with away at least
// 0.07 of along, loses friction once. A near slide, below 0.035, loses it by the time left in the
// step, so that repeated contacts do not stop it too soon. With friction 0.2, rest 0.01 and a
// ratio of 0.0525, alpha is 0.5 and the result lies halfway between 0.8 and 0.998, about 0.9.
f32 CPDeflectorForce::frictionFactor(f32 friction, f32 away, f32 along, f32 rest)
{
    if (friction == 0.0f) {
        return 1.0f;
    }
    // Answered early because keep would be 0, and raising 0 to a rest of 0 gives 1, which is no
    // friction at all.
    if (friction == 1.0f) {
        return 0.0f;
    }
    const f32 keep = 1.0f - friction;
    if (away >= 0.07f * along) {
        return keep;
    }
    const f32 decayed = std::pow(keep, rest);
    if (away < 0.035f * along) {
        return decayed;
    }
    // Runs from 0 at a ratio of 0.035 to 1 at 0.07, so the factor has no jump at either limit. An
    // along of 0 has already returned above and never reaches this division.
    const f32 alpha = (away / along) / 0.035f - 1.0f;
    return alpha * keep + (1.0f - alpha) * decayed;
}

void CPDeflectorForce::apply(void* const* first, void* const* last, IColladaParticleSystem& system)
{
    const core::matrix4& m = matrix();
    const vector3df origin = forceRow(m, 3);
    const vector3df xRow = forceRow(m, 0);
    const vector3df yRow = forceRow(m, 1);
    const vector3df normal = forceNormalised(forceRow(m, 2));
    const f32 halfWidth = xRow.getLength() * m_Parameters->Width * 0.5f;
    const f32 halfHeight = yRow.getLength() * m_Parameters->Height * 0.5f;
    const f32 range = m_Parameters->BounceVariation * m_Parameters->Bounce;
    const vector3df previousOrigin = forceRow(m_Previous, 3);
    const vector3df previousX = forceRow(m_Previous, 0);
    const vector3df previousY = forceRow(m_Previous, 1);
    const f32 dt = system.getTimeStep();
    for (void* const* it = first; it != last; ++it) {
        SParticle& particle = forceParticle(*it);
        // SpeedFactor scales the stored velocity to the real motion; it is divided out again when
        // the bounced velocity is stored.
        const vector3df v = particle.Velocity * particle.SpeedFactor;
        const vector3df step = v * dt;
        const f32 across = normal.dotProduct(step);
        if (across == 0.0f) {
            continue;
        }
        // The fraction of the step at which the particle meets the plane: 2 units in front and
        // moving 4 towards it gives 0.5. Values outside 0 to 1 mean no crossing in this step.
        const f32 t = (origin - particle.Position).dotProduct(normal) / across;
        if (!(t > 0.0f && t <= 1.0f)) {
            continue;
        }
        const vector3df hit = particle.Position + step * t;
        const f32 hy = (hit - origin).dotProduct(-yRow);
        const f32 hx = (hit - origin).dotProduct(xRow);
        const f32 y = hy / halfHeight;
        const f32 x = hx / halfWidth;
        // Written as a negated test so that a NaN, such as 0/0 from a zero width, counts as a
        // miss.
        if (!(y >= -1.0f && y <= 1.0f && x >= -1.0f && x <= 1.0f)) {
            continue;
        }
        // Spreads the bounce evenly around its set value. Bounce 0.8 with BounceVariation 0.5
        // gives a range of 0.4, so a random number of 0 yields 0.6, 0.5 yields 0.8 and 1 yields
        // 1.0.
        const f32 bounce =
            range != 0.0f ? m_Parameters->Bounce + system.getRandom() * range - range * 0.5f : m_Parameters->Bounce;
        const f32 normalSpeed = v.dotProduct(normal);
        const vector3df tangential = v - normal * normalSpeed;
        const f32 away = -normalSpeed * bounce;
        vector3df bounced =
            tangential * frictionFactor(m_Parameters->Friction, away, tangential.getLength(), (1.0f - t) * dt) +
            normal * away;
        if (m_Parameters->Scatter > 0.0f) {
            const f32 spread = m_Parameters->Scatter * 180.0f;
            // The three angles turn the vector about Z, then X, then Y. A Scatter of 0.5 gives a
            // spread of 90 degrees, and a random number of 0.5 means no turn.
            const f32 a1 = (system.getRandom() * spread - spread * 0.5f) * kForceDegreesToRadians;
            const f32 a2 = (system.getRandom() * spread - spread * 0.5f) * kForceDegreesToRadians;
            const f32 a3 = (system.getRandom() * spread - spread * 0.5f) * kForceDegreesToRadians;
            vector3df r = bounced;
            r = vector3df(r.X * std::cos(a1) - r.Y * std::sin(a1), r.X * std::sin(a1) + r.Y * std::cos(a1), r.Z);
            r = vector3df(r.X, r.Y * std::cos(a2) - r.Z * std::sin(a2), r.Y * std::sin(a2) + r.Z * std::cos(a2));
            r = vector3df(r.X * std::cos(a3) - r.Z * std::sin(a3), r.Y, r.X * std::sin(a3) + r.Z * std::cos(a3));
            const f32 side = r.dotProduct(normal);
            // Scattering may turn the particle into the surface. Taking off twice the normal part
            // mirrors it back, so a side of -1 becomes 1; this relies on the unit length of
            // normal.
            if (side < 0.0f) {
                r -= normal * (2.0f * side);
            }
            bounced = r;
        }
        if (m_Parameters->MotionTransfer > 0.0f) {
            // Finds where the same spot of the surface was at the previous call. The minus before
            // previousY matches the negated row that hy was measured with, so the two signs must
            // change together.
            const vector3df previousHit = previousOrigin - previousY * hy + previousX * hx;
            bounced += (hit - previousHit) * m_Parameters->MotionTransfer;
        }
        // Lifted slightly off the plane so that rounding does not leave the particle on or behind
        // it for the next step.
        particle.Position = hit + normal * 0.001f;
        particle.Velocity = bounced / particle.SpeedFactor;
    }
    // Saved even when nothing was hit, so that the next call measures the motion since this one
    // only.
    m_Previous = m;
}

void CPVortexForce::apply(void* const* first, void* const* last, IColladaParticleSystem& system)
{
    const core::matrix4& m = matrix();
    const vector3df origin = forceRow(m, 3);
    const vector3df axis = forceNormalised(forceRow(m, 2));
    const f32 dt = system.getTimeStep();
    const SPVortexParameters& p = *m_Parameters;
    const vector3df axial = axis * (p.AxialMagnitude * (1.0f - p.AxialAttenuation) * dt);
    const f32 orbit = p.OrbitSpeed;
    for (void* const* it = first; it != last; ++it) {
        SParticle& particle = forceParticle(*it);
        const vector3df toOrigin = origin - particle.Position;
        vector3df tangent;
        vector3df inward;
        // Clockwise flips only the tangent. The order of the second cross product flips with it,
        // so inward points to the axis in both cases.
        if (p.Clockwise == 0) {
            tangent = forceNormalised(toOrigin.crossProduct(axis));
            inward = forceNormalised(axis.crossProduct(tangent));
        } else {
            tangent = forceNormalised(axis.crossProduct(toOrigin));
            inward = forceNormalised(tangent.crossProduct(axis));
        }
        vector3df v = particle.Velocity + axial;
        // Distance from the axis, not from the origin: with the axis along Z and toOrigin (3, 4,
        // 10), inward is (0.6, 0.8, 0) and the distance is 5.
        const f32 distance = toOrigin.dotProduct(inward);
        if (distance <= p.TangentialRadius) {
            // Amplifies the tangential speed already there, so a particle without any gets
            // nothing: speed 5, magnitude 2 and a step of 0.1 add 1.
            v += tangent * (tangent.dotProduct(v) * p.TangentialMagnitude * dt);
        }
        if (distance <= p.CentripetalRadius) {
            // A push whose denominator is 0 (no tangential speed, no orbit
            // speed, a particle on the axis) is skipped: it would spread an
            // infinite or NaN velocity through the system.
            if (p.CentripetalMode == 0) {
                const f32 tangentialSpeed = std::fabs(v.dotProduct(tangent));
                if (orbit != 0.0f && tangentialSpeed != 0.0f) {
                    // Steers the inward speed towards orbit cubed over the tangential speed: orbit
                    // 2 and speed 4 aim at 2, and whatever inward speed exists is subtracted.
                    const f32 c = orbit * orbit / (tangentialSpeed / orbit) - inward.dotProduct(v);
                    v += inward * (c * dt);
                }
            } else if (distance != 0.0f) {
                const vector3df across = v - axis * axis.dotProduct(v);
                // Speed squared over radius, the acceleration that holds a circular path, without
                // the motion along the axis: speed 4 at distance 2 gives 8, times the step.
                v += inward * (across.getLengthSQ() / distance * dt);
            }
        }
        particle.Velocity = v;
    }
}

}  // namespace tessel::collada::ps
