// The initialisers of the newborn particles, in the order the update runs
// them: life, colour, size, position, motion, spin. The i-th newborn of a
// step of n is born at (i + 1) / n of the step: its noise time, its age and
// its place along the emitter's movement all follow from that.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tessel/collada/ps/CParticleColorComponent.h"
#include "tessel/collada/ps/CParticleEmitterShapes.h"
#include "tessel/collada/ps/CParticleModels.h"
#include "tessel/collada/ps/ParticleColorHsva.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/os/Printer.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada::ps {

namespace {

constexpr f32 InitTwoPi = 6.2831855f;
constexpr f32 InitDegreesToRadians = 0.017453292f;

zkf::debugger::ProfilerCategory& initialiserCategory()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE_PARTICLE_SYSTEM);
}

// The turn of a velocity seen on screen: the angle from the screen's up
// axis, positive towards x; nothing when the velocity is (almost) along the
// view direction.
bool initScreenAngle(const core::matrix4& view, const core::vector3df& v, f32& angle)
{
    // Only the rotation part of the view is applied, its translation being left out, since a
    // velocity is a direction and not a point.
    const f32 x = view[0] * v.X + view[4] * v.Y + view[8] * v.Z;
    const f32 y = view[1] * v.X + view[5] * v.Y + view[9] * v.Z;
    // This test also keeps the division by length below away from zero.
    if (std::fabs(x) <= 0.001f && std::fabs(y) <= 0.001f) {
        return false;
    }
    const f32 length = std::sqrt(x * x + y * y);
    // Rounding can push the ratio slightly past 1, where acos gives NaN, hence the clamp.
    const f32 turn = std::acos(std::clamp(y / length, -1.0f, 1.0f));
    // acos covers 0 to pi and loses the side, which the sign of x gives back: a velocity straight
    // along screen x gives +pi/2, the opposite one -pi/2.
    angle = x > 0.0f ? turn : -turn;
    return true;
}

// Byte switches are written by id from resource bytes: any non-zero byte is
// on, and a bool holding another value than 0 or 1 must not be read as one.
bool initFlag(const bool& flag)
{
    u8 byte = 0;
    std::memcpy(&byte, &flag, 1);
    return byte != 0;
}

bool initIsNearZero(const core::vector3df& v)
{
    return std::fabs(v.X) <= 0.001f && std::fabs(v.Y) <= 0.001f && std::fabs(v.Z) <= 0.001f;
}

}  // namespace

// Colour conversions -------------------------------------------------------

SParticleHsva particleColorToHsva(video::SColor color)
{
    // Hue comes out in degrees from 0 up to 360, the other three in 0 to 1. Full red with half
    // green and no blue gives 60 * 0.5 / 1, a hue of about 30.
    const f32 r = static_cast<f32>(color.getRed()) / 255.0f;
    const f32 g = static_cast<f32>(color.getGreen()) / 255.0f;
    const f32 b = static_cast<f32>(color.getBlue()) / 255.0f;
    const f32 largest = std::max({r, g, b});
    const f32 smallest = std::min({r, g, b});
    SParticleHsva out;
    out.value = largest;
    // Black has no largest channel to divide by, so its saturation is set to 0.
    out.saturation = largest == 0.0f ? 0.0f : (largest - smallest) / largest;
    out.alpha = static_cast<f32>(color.getAlpha()) / 255.0f;
    // A grey has no hue, and the branches below would divide by zero for it.
    if (largest == smallest) {
        out.hue = 0.0f;
    } else if (largest == r) {
        out.hue = 60.0f * (g - b) / (largest - smallest);
    } else if (largest == g) {
        out.hue = 60.0f * ((b - r) / (largest - smallest) + 2.0f);
    } else {
        out.hue = 60.0f * ((r - g) / (largest - smallest) + 4.0f);
    }
    // Just the red branch can go negative: red 1, green 0, blue 0.5 gives -30, which becomes 330.
    if (out.hue < 0.0f) {
        out.hue += 360.0f;
    }
    return out;
}

video::SColor particleHsvaToColor(const SParticleHsva& hsva)
{
    // A hue clamped to 360 by initPColor has to come back as red. Left at 360 it would be sector
    // 6, clamped to 5 with f at 0, and red would turn into magenta.
    const f32 hue = hsva.hue >= 360.0f ? 0.0f : hsva.hue;
    const f32 s = hsva.saturation;
    const f32 v = hsva.value;
    // The hue circle has six sectors of 60 degrees, and f is the place inside one: a hue of 90 is
    // sector 1 with f at 0.5. In each sector one channel holds v, one holds p and the third runs
    // between them through q or t.
    const f32 sector = std::floor(hue / 60.0f);
    const f32 f = hue / 60.0f - sector;
    const f32 p = v * (1.0f - s);
    const f32 q = v * (1.0f - s * f);
    const f32 t = v * (1.0f - s * (1.0f - f));
    f32 rgb[3];
    switch (std::clamp(static_cast<s32>(sector), 0, 5)) {
    case 0:
        rgb[0] = v, rgb[1] = t, rgb[2] = p;
        break;
    case 1:
        rgb[0] = q, rgb[1] = v, rgb[2] = p;
        break;
    case 2:
        rgb[0] = p, rgb[1] = v, rgb[2] = t;
        break;
    case 3:
        rgb[0] = p, rgb[1] = q, rgb[2] = v;
        break;
    case 4:
        rgb[0] = t, rgb[1] = p, rgb[2] = v;
        break;
    default:
        rgb[0] = v, rgb[1] = p, rgb[2] = q;
        break;
    }
    // The cast truncates, so 0.5 becomes 127 and not 128. A colour sent through both conversions
    // may therefore come back a step lower.
    const auto byte = [](f32 x) { return static_cast<u32>(std::clamp(x, 0.0f, 1.0f) * 255.0f); };
    return video::SColor(byte(hsva.alpha), byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}

// Life -------------------------------------------------------------------

void CParticleLifeModel::initPLife(u32 first)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - initPLife", nullptr, initialiserCategory());
    // With a step of 0.04 and an interval of 0.01, w takes -0.03, -0.02, -0.01 and 0 over four
    // newborns, so the starting ages are zero or below and the last one starts at exactly 0.
    f32 w = birthInterval - timeStep;
    f32 t = time - timeStep;
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        f32 r = 0.0f;
        // A frequency of 0 means plain random numbers. The noise clock t moves on just in the
        // other branch, where it is read.
        if (lifeTimeNoiseFrequency == 0.0f) {
            r = random.uniform01();
        } else {
            t += birthInterval;
            r = noise(17, lifeTimeNoiseFrequency, t);
        }
        // The variation is the full width of the range here, not the half width used by the other
        // models: a value of 2 with a variation of 1 gives 1.5 to 2.5.
        p.lifeTime = lifeTimeValue + lifeTimeVariation * r - lifeTimeVariation * 0.5f;
        p.age = 0.0f;
        // Age is a fraction of the life time, so a life time of 0 must not reach the division.
        if (p.lifeTime != 0.0f) {
            p.age += w / p.lifeTime;
        }
        // Every newborn takes its own place in the step, whether or not it
        // lives: the offsets of the later ones stay those of their rank.
        w += birthInterval;
        // Age 2 with a negative life time marks a particle born dead. applyPLife tests the life
        // time and holds such a particle at age 2.
        if (p.lifeTime <= 0.0f) {
            p.age = 2.0f;
            p.lifeTime = -1.0f;
        }
    }
}

// Colour -----------------------------------------------------------------

void CParticleColorModel::initPColor(u32 first)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - initPColor", nullptr, initialiserCategory());
    // Both counts are divisors below, so zero or negative values are replaced in the members
    // themselves before use.
    if (atlasColumns <= 0) {
        atlasColumns = 1;
    }
    if (atlasRows <= 0) {
        atlasRows = 1;
    }
    // In 64 bits the product of two 32-bit counts cannot overflow.
    const s64 columns = atlasColumns;
    const s64 rows = atlasRows;
    // Without variation the base colour is copied as it is, which skips the random draws and the
    // rounding of the trip through HSV.
    const bool varied =
        hsvaVariation[0] != 0.0f || hsvaVariation[1] != 0.0f || hsvaVariation[2] != 0.0f || hsvaVariation[3] != 0.0f;
    const bool noisy = hsvaNoiseFrequency[0] != 0.0f || hsvaNoiseFrequency[1] != 0.0f ||
                       hsvaNoiseFrequency[2] != 0.0f || hsvaNoiseFrequency[3] != 0.0f;
    const SParticleHsva base = particleColorToHsva(baseColor);
    f32 t = time - timeStep;
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        t += birthInterval;
        // A one-frame atlas leaves the texture rectangle as it was.
        if (columns > 1 || rows > 1) {
            s64 column = 0;
            s64 row = 0;
            switch (atlasFrameMode) {
            case -1: {
                // A random frame. The product may round up to the frame count itself, so it is
                // capped at the last frame. In 4 columns by 2 rows, a draw of 0.7 gives 5.6, so
                // frame 5: row 1, column 1.
                const auto k = std::min<s64>(static_cast<s64>(random.uniform01() * static_cast<f32>(columns * rows)),
                                             columns * rows - 1);
                row = k / columns;
                column = k % columns;
                break;
            }
            case 0: {
                // Frames in turn, row by row and starting over after the last: with 4 by 2 frames,
                // counter 6 is row 1, column 2, and counter 8 is the first frame again.
                const s64 k = static_cast<s64>(atlasFrameCounter) % (columns * rows);
                // The counter goes back to 0 at the largest s32, since one more would be a signed
                // overflow.
                atlasFrameCounter = atlasFrameCounter == 0x7fffffff ? 0 : atlasFrameCounter + 1;
                row = k / columns;
                column = k % columns;
                break;
            }
            case 1:
                // Along one line, not wrapped: the frames run past the atlas.
                if (columns == 1) {
                    row = atlasFrameCounter;
                } else {
                    column = atlasFrameCounter;
                }
                atlasFrameCounter = atlasFrameCounter == 0x7fffffff ? 0 : atlasFrameCounter + 1;
                break;
            // Other modes leave row and column at 0, the first frame.
            default:
                break;
            }
            // The rectangle holds left, top, right and bottom as fractions of the atlas. Column 1,
            // row 1 of 4 by 2 gives 0.25, 0.5, 0.5, 1.
            p.textureRect[0] = static_cast<f32>(column) / static_cast<f32>(columns);
            p.textureRect[1] = static_cast<f32>(row) / static_cast<f32>(rows);
            p.textureRect[2] = static_cast<f32>(column + 1) / static_cast<f32>(columns);
            p.textureRect[3] = static_cast<f32>(row + 1) / static_cast<f32>(rows);
        }
        // Mode 1 flips, mode -1 tosses a coin, and other values do nothing. A random number is
        // drawn for mode -1 alone. The flip swaps two edges, so it has to follow the writing of
        // the rectangle.
        if (flipUMode == 1 || (flipUMode == -1 && static_cast<s32>(random.uniform01() * 2.0f) != 0)) {
            std::swap(p.textureRect[0], p.textureRect[2]);
        }
        if (flipVMode == 1 || (flipVMode == -1 && static_cast<s32>(random.uniform01() * 2.0f) != 0)) {
            std::swap(p.textureRect[1], p.textureRect[3]);
        }
        if (varied) {
            f32 rh = 0.0f;
            f32 rs = 0.0f;
            f32 rv = 0.0f;
            f32 ra = 0.0f;
            // One non-zero frequency puts all four channels on noise, including those whose own
            // frequency is 0.
            if (noisy) {
                rh = noise(12, hsvaNoiseFrequency[0], t);
                rs = noise(13, hsvaNoiseFrequency[1], t);
                rv = noise(14, hsvaNoiseFrequency[2], t);
                ra = noise(15, hsvaNoiseFrequency[3], t);
            } else {
                // The draws run alpha, value, hue, saturation. Another order would give other
                // colours for the same seed.
                ra = random.uniform01();
                rv = random.uniform01();
                rh = random.uniform01();
                rs = random.uniform01();
            }
            SParticleHsva hsva = base;
            // 2r - 1 spreads the 0 to 1 draw over -1 to 1, so the variation is a half width. Hue
            // is clamped and not wrapped: 350 plus 20 stops at 360 and does not go round to 10.
            hsva.hue = std::clamp(hsva.hue + (2.0f * rh - 1.0f) * hsvaVariation[0], 0.0f, 360.0f);
            hsva.saturation = std::clamp(hsva.saturation + (2.0f * rs - 1.0f) * hsvaVariation[1], 0.0f, 1.0f);
            hsva.value = std::clamp(hsva.value + (2.0f * rv - 1.0f) * hsvaVariation[2], 0.0f, 1.0f);
            hsva.alpha = std::clamp(hsva.alpha + (2.0f * ra - 1.0f) * hsvaVariation[3], 0.0f, 1.0f);
            p.color = particleHsvaToColor(hsva);
        } else {
            p.color = baseColor;
        }
        std::copy(customAttributeStart, customAttributeStart + 4, p.customAttribute);
    }
}

// Size -------------------------------------------------------------------

void CParticleSizeModel::initPSize(u32 first)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - initPSize", nullptr, initialiserCategory());
    const bool noisy = sizeNoiseFrequency.X != 0.0f || sizeNoiseFrequency.Y != 0.0f || sizeNoiseFrequency.Z != 0.0f;
    f32 t = time - timeStep;
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        // One offset serves all three axes here, taken from the X variation and the X frequency;
        // the Y and Z settings are not read.
        if (uniformSizeVariation != 0) {
            f32 v = 0.0f;
            if (sizeNoiseFrequency.X != 0.0f) {
                t += birthInterval;
                v = noiseSigned(3, sizeNoiseFrequency.X, t, sizeVariation.X);
            } else {
                v = random.uniform(-sizeVariation.X, sizeVariation.X);
            }
            p.startSize = baseSize + core::vector3df(v, v, v);
        } else {
            core::vector3df r;
            if (noisy) {
                t += birthInterval;
                r = core::vector3df(noise(3, sizeNoiseFrequency.X, t), noise(4, sizeNoiseFrequency.Y, t),
                                    noise(5, sizeNoiseFrequency.Z, t));
            } else {
                r = random.randomVector();
            }
            // Each axis lands within plus or minus its variation: with a variation of 0.5, a draw
            // of 0.75 gives 0.75 - 0.5, an offset of +0.25.
            p.startSize = baseSize + r * 2.0f * sizeVariation - sizeVariation;
        }
        // The node scale goes into startSize before size is derived from it, so both carry it.
        // initPSpin scales the pivot under the same flag to match.
        if (initFlag(scaleSizeWithNode)) {
            p.startSize *= nodeScale;
        }
        // startSize stays without the multiplier, which lets initPSpin recover the ratio between
        // the two.
        p.size = p.startSize * sizeMultiplier;
    }
}

// Position ---------------------------------------------------------------

CParticlePositionModel::CParticlePositionModel()
{
    // The other methods use the shape without a null check, so it has to exist from construction
    // on.
    rebuildShape();
}

CParticlePositionModel::~CParticlePositionModel() = default;

// Makes a new shape from the current type and sizes. An unknown type falls back to a point
// emitter, so the shape is set in either case when the lines below use it.
void CParticlePositionModel::rebuildShape()
{
    shape.reset();
    shape = createEmitterShape(shapeType, SEmitterShapeSizes{&shapeSizeA, &shapeSizeB, &shapeSizeC});
    if (!shape) {
        os::Printer::log("unknown emitter shape, using point emitter.", ELL_WARNING);
        shape = std::make_unique<CPointEmitterShape>();
    }
    // A mesh given before the rebuild stays the emitter's.
    if (auto* meshShape = dynamic_cast<CMeshEmitterShape*>(shape.get()); meshShape != nullptr && shapeMesh) {
        meshShape->setMesh(shapeMesh);
    }
    if (!initFlag(localSpace) && nodeMatrix != nullptr) {
        shape->setTransform(*nodeMatrix);
    }
    // Comes after the transform is set, so that the previous state is synchronised with the new
    // placement and not with the old one.
    shape->syncPrevious();
}

// The closing steps of rebuildShape for a shape that is kept: place it by the node, then
// synchronise its previous state.
void CParticlePositionModel::refreshShape()
{
    if (!initFlag(localSpace) && nodeMatrix != nullptr) {
        shape->setTransform(*nodeMatrix);
    }
    shape->syncPrevious();
}

// The mesh is remembered whatever the current type is, so that a later rebuildShape can hand it to
// a mesh emitter. A null name is stored as an empty one.
void CParticlePositionModel::setShapeMesh(const boost::intrusive_ptr<scene::IMesh>& mesh, const char* name)
{
    shapeMesh = mesh;
    shapeMeshName = name != nullptr ? name : "";
    if (shapeType != 7) {
        return;
    }
    // The type can be written by id without a rebuild, so type 7 does not prove that the current
    // shape is a mesh emitter. If it is not, the mesh waits for rebuildShape.
    if (auto* meshShape = dynamic_cast<CMeshEmitterShape*>(shape.get())) {
        meshShape->setMesh(mesh);
    }
}

void CParticlePositionModel::initPPosition(u32 first)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - initPPosition", nullptr, initialiserCategory());
    if (nodeMatrix != nullptr) {
        // In local space the shape gets the identity, which also clears a node transform left from
        // an earlier world-space setting.
        shape->setTransform(initFlag(localSpace) ? core::matrix4() : *nodeMatrix);
    }
    // A first index past the end gives 0 newborns, where a plain subtraction would wrap to a huge
    // count.
    const size_t count = particles.size() - std::min<size_t>(first, particles.size());
    shape->begin();
    if (initFlag(interpolateEmission)) {
        // Four newborns are placed at 0.25, 0.5, 0.75 and 1 of the emitter's movement. The test
        // keeps an empty step from dividing by zero.
        const f32 step = count < 1 ? 1.0f : 1.0f / static_cast<f32>(count);
        for (size_t i = 0; i < count; ++i) {
            particles[first + i]->position = shape->pointBetween(random, static_cast<f32>(i + 1) * step);
        }
    } else {
        for (size_t i = first; i < particles.size(); ++i) {
            particles[i]->position = shape->point(random);
        }
    }
    shape->end();
}

// Motion -----------------------------------------------------------------

void CParticleMotionModel::initPMotion(u32 first)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - initPMotion", nullptr, initialiserCategory());
    // Drawn once per call, so the newborns of one step share the same turbulence offset. The draw
    // is made even when the variation is 0, and so it counts in the random sequence.
    const f32 turbulenceOffset = (2.0f * random.uniform01() - 1.0f) * turbulenceSpeedVariation;
    f32 emitterSpeed = 0.0f;
    core::vector3df emitterDirection(0.0f, 0.0f, 0.0f);
    if (inheritEmitterVelocity != 0.0f && timeStep > 0.0f && nodeMatrix != nullptr) {
        const core::vector3df delta = nodeMatrix->getTranslation() - previousNodeMatrix.getTranslation();
        // The snapshot is refreshed every thirtieth of a second.
        emitterSpeed = delta.getLength() / 0.033333335f;
        emitterDirection = delta;
        emitterDirection.normalize();
    }
    // The emission direction is turned by the node when particles live in world space and the
    // direction is not already given there.
    const bool turned = !initFlag(localSpace) && !initFlag(directionInWorldSpace) && nodeMatrix != nullptr;
    // With neither a direction nor a variation set, particles leave in random directions, drawn
    // from a cube centred on zero and not turned by the node.
    const bool plain = emitDirection == core::vector3df(0.0f, 0.0f, 0.0f) &&
                       emitDirectionVariation == core::vector3df(0.0f, 0.0f, 0.0f);
    const bool noisy = emitDirectionNoiseFrequency.X != 0.0f || emitDirectionNoiseFrequency.Y != 0.0f ||
                       emitDirectionNoiseFrequency.Z != 0.0f;
    const core::vector3df half(0.5f, 0.5f, 0.5f);
    // The same offsets as in initPLife, here used to shift each newborn along its own path.
    f32 w = birthInterval - timeStep;
    f32 t = time - timeStep;
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        t += birthInterval;
        f32 speedOffset = 0.0f;
        if (emitSpeedVariation != 0.0f) {
            speedOffset = emitSpeedNoiseFrequency != 0.0f
                              ? noiseSigned(6, emitSpeedNoiseFrequency, t, emitSpeedVariation)
                              : random.uniform(-emitSpeedVariation, emitSpeedVariation);
        }
        core::vector3df dir;
        if (plain) {
            dir = random.randomVector() - half;
        } else {
            core::vector3df variation;
            if (noisy) {
                variation = noiseVector(0, emitDirectionNoiseFrequency, t, emitDirectionVariation);
            } else {
                // Drawn Z, then Y, then X; the order decides which random number each axis gets
                // for a given seed.
                variation.Z = random.uniform(-emitDirectionVariation.Z, emitDirectionVariation.Z);
                variation.Y = random.uniform(-emitDirectionVariation.Y, emitDirectionVariation.Y);
                variation.X = random.uniform(-emitDirectionVariation.X, emitDirectionVariation.X);
            }
            dir = emitDirection + variation;
            if (turned) {
                nodeMatrix->rotateVectInPlace(dir);
            }
        }
        // Normalised after variation and turning, so neither changes the speed, which comes from
        // emitSpeed and its offset.
        p.direction = dir;
        p.direction.normalize();
        const f32 speed = emitSpeed + speedOffset;
        // The emitter's own movement is added as a vector, so the direction must be taken again
        // from the sum.
        if (emitterSpeed != 0.0f) {
            p.velocity = p.direction * speed + emitterDirection * (inheritEmitterVelocity * emitterSpeed);
            p.direction = p.velocity;
            p.direction.normalize();
        } else {
            p.velocity = p.direction * speed;
        }
        // The scale touches the velocity alone: under an uneven node scale, p.direction keeps the
        // unscaled heading.
        if (initFlag(scaleSpeedWithNode)) {
            p.velocity *= nodeScale;
        }
        p.turbulenceSpeed = turbulenceSpeedValue + turbulenceOffset;
        p.turbulenceDirection = random.randomVector() - half;
        // Shifts the position written by initPPosition, which must therefore have run before. With
        // w at -0.03 and a speed of 10 the shift is 0.3 against the velocity; the last newborn is
        // not moved when w reaches 0.
        p.position += p.velocity * w;
        w += birthInterval;
    }
}

// Spin -------------------------------------------------------------------

void CParticleSpinModel::initPSpin(u32 first)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - initPSpin", nullptr, initialiserCategory());
    core::vector3df factor = pivot;
    if (initFlag(scaleSizeWithNode)) {
        factor *= nodeScale;
    }
    // Without a view matrix the identity makes the screen axes equal to the world axes.
    const core::matrix4 view = viewMatrix != nullptr ? *viewMatrix : core::matrix4();
    const bool noisyAxis =
        spinAxisNoiseFrequency.X != 0.0f || spinAxisNoiseFrequency.Y != 0.0f || spinAxisNoiseFrequency.Z != 0.0f;
    f32 t = time - timeStep;
    for (size_t i = first; i < particles.size(); ++i) {
        SParticle& p = *particles[i];
        t += birthInterval;
        // startAngularSpeed keeps the speed before the factor, and angularVelocity holds it with
        // the factor applied.
        p.startAngularSpeed = angularSpeed;
        if (angularSpeedVariation != 0.0f) {
            const f32 r =
                angularSpeedNoiseFrequency == 0.0f ? random.uniform01() : noise(7, angularSpeedNoiseFrequency, t);
            p.startAngularSpeed += (2.0f * r - 1.0f) * angularSpeedVariation;
        }
        p.angularVelocity = p.startAngularSpeed * angularSpeedFactor;
        // The pivot either grows with the size itself or, below, with the ratio of size to
        // startSize: size 3 from start 2 turns a pivot of 0.5 into 0.75. Both read what initPSize
        // wrote.
        if (initFlag(pivotScalesWithSize)) {
            p.pivotOffset = p.size * factor;
        } else if (initIsNearZero(p.startSize)) {
            p.pivotOffset = factor;
        } else {
            // A size axis at zero keeps its pivot as given rather than
            // dividing by it.
            const auto ratio = [](f32 size, f32 start) { return std::fabs(start) <= 0.001f ? 1.0f : size / start; };
            p.pivotOffset = core::vector3df(ratio(p.size.X, p.startSize.X), ratio(p.size.Y, p.startSize.Y),
                                            ratio(p.size.Z, p.startSize.Z)) *
                            factor;
        }
        f32 a = startAngle;
        if (startAngleVariation != 0.0f) {
            const f32 r = startAngleNoiseFrequency == 0.0f ? random.uniform01() : noise(8, startAngleNoiseFrequency, t);
            a += (2.0f * r - 1.0f) * startAngleVariation;
        }
        // Start angle and variation are in degrees up to this line: 90 with a variation of 10 and
        // a draw of 1 gives 100 degrees, about 1.745 radians.
        a *= InitDegreesToRadians;
        f32 turn = 0.0f;
        switch (rotationMode) {
        case 0:
            p.rotation = std::fmod(random.uniform01() * InitTwoPi, InitTwoPi);
            break;
        case 1:
            // fmod keeps the sign, so a negative start angle stays negative, between -2 pi and 0.
            p.rotation = std::fmod(a, InitTwoPi);
            break;
        case 2: {
            f32 angle = a;
            // Uses the velocity set by initPMotion. When the particle moves along the view
            // direction there is no turn, and the start angle stands alone.
            if (initScreenAngle(view, p.velocity, turn)) {
                angle += turn;
            }
            p.rotation = std::fmod(angle, InitTwoPi);
            // baseRotation keeps the start angle without the velocity's turn.
            p.baseRotation = std::fmod(a, InitTwoPi);
            break;
        }
        default:
            // No rotation of their own for modes the resources do not know.
            p.rotation = 0.0f;
            p.baseRotation = 0.0f;
            break;
        }
        // Here the turn goes into baseRotation and rotation stays as it was. Mode 2 is left out
        // because its rotation already holds the turn and its baseRotation must stay without it.
        if (rotationMode != 2 && alignToVelocity > 0) {
            p.baseRotation = p.rotation;
            if (initScreenAngle(view, p.velocity, turn)) {
                p.baseRotation += turn;
            }
        }
        core::vector3df r;
        if (noisyAxis) {
            r = core::vector3df(noise(9, spinAxisNoiseFrequency.X, t), noise(10, spinAxisNoiseFrequency.Y, t),
                                noise(11, spinAxisNoiseFrequency.Z, t));
        } else {
            r = random.randomVector();
        }
        // Each axis component moves by up to plus or minus its variation before the sum is
        // normalised.
        core::vector3df axis = spinAxisValue + (r * 2.0f - core::vector3df(1.0f, 1.0f, 1.0f)) * spinAxisVariation;
        axis.normalize();
        // A spin axis given in node space is turned with the node after it has been normalised.
        if (isSpinAxisInNodeSpace() && nodeMatrix != nullptr) {
            nodeMatrix->rotateVectInPlace(axis);
        }
        p.spinAxis = axis;
    }
}

}  // namespace tessel::collada::ps
