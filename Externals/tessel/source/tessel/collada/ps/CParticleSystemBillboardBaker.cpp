/*
 * Turns particles into textured quads that face the camera, keep fixed axes or follow the
 * velocity, and writes their vertices into mapped streams. setup ties the baker to one system and
 * to the shared index buffer of its pattern kind; bake then works out the quad axes, once per call
 * for modes 0 to 3 and per particle for modes 4 and 5, and emits four or five vertices for each
 * particle it keeps. The centre-vertex flag decides index pattern, vertex count and normals
 * together, so corner order and patterns must change as one.
 */
#include "tessel/collada/ps/CParticleSystemBillboardBaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/SParticleWriteCursor.h"
#include "tessel/core/quaternion.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SMappedVertexStream.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada::ps {

namespace {

// Corners run upper left, lower left, lower right, upper right along the quad's axes, and both
// triangles share the diagonal from 0 to 2.
constexpr u16 BillboardQuadPattern[] = {0, 1, 2, 0, 2, 3};
// Vertex 0 is the centre, 1 to 4 the corners: a fan of four triangles.
constexpr u16 BillboardCenterPattern[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};

constexpr u32 BillboardCustomBit = 1u << video::EVA_CUSTOM;

zkf::debugger::ProfilerCategory& billboardCategory()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE_PARTICLE_SYSTEM);
}

core::vector3df billboardNormalized(core::vector3df v)
{
    return v.normalize();
}

// The five normals of a curved sprite spanned by X and Y.
void billboardNormals(const core::vector3df& x, const core::vector3df& y, core::vector3df (&out)[5])
{
    // The first normal is the sprite's own; the other four lie in its plane and point outward in
    // the corner order of bake. For x = (1, 0, 0) and y = (0, 1, 0) they start with (0, 0, 1) and
    // about (-0.71, 0.71, 0).
    out[0] = billboardNormalized(x.crossProduct(y));
    out[1] = billboardNormalized(y - x);
    out[2] = billboardNormalized(-x - y);
    out[3] = billboardNormalized(x - y);
    out[4] = billboardNormalized(x + y);
}

}  // namespace

CParticleSystemBillboardBaker::CParticleSystemBillboardBaker(CParticleSystemCore& /*core*/, bool centerVertex)
    : hasCenterVertex(centerVertex), patternKind(centerVertex ? KindCenterQuad : KindQuad)
{
}

CParticleSystemBillboardBaker::~CParticleSystemBillboardBaker()
{
    unregisterIndexBuffer(patternKind, owner);
}

void CParticleSystemBillboardBaker::buildIndexPattern(const scene::CMeshBuffer* /*mesh*/)
{
    // The array is owned here, so a repeated call must free the old one first.
    delete[] indexPattern;
    const u16* source = hasCenterVertex ? BillboardCenterPattern : BillboardQuadPattern;
    indexPatternSize = hasCenterVertex ? std::size(BillboardCenterPattern) : std::size(BillboardQuadPattern);
    indexPattern = new u16[indexPatternSize];
    std::copy(source, source + indexPatternSize, indexPattern);
}

void CParticleSystemBillboardBaker::setup(IColladaParticleSystem& system, const scene::CMeshBuffer* /*mesh*/,
                                          video::SIndexStream& primitives)
{
    owner = &system;
    primitives.IndexCount = 0;
    primitives.FirstVertex = 0;
    primitives.EndVertex = 0;
    primitives.IndexType = video::EIT_16BIT;
    // Pairs with the unregistration in the destructor, which passes the same kind and the owner
    // stored above.
    registerIndexBuffer(patternKind, system);
    primitives.Buffer = getSharedIndexBuffer(patternKind);
}

s32 CParticleSystemBillboardBaker::bake(IColladaParticleSystem& system, const scene::CMeshBuffer* /*mesh*/,
                                        video::CVertexStreams& streams, video::CMaterial* const& /*material*/,
                                        u32 firstVertex, video::SMappedVertexStream* position,
                                        video::SMappedVertexStream* texCoord, video::SMappedVertexStream* color,
                                        video::SMappedVertexStream* normal, video::SMappedVertexStream* custom)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - billboard baker", nullptr, billboardCategory());
    setupTextureRegion(system);
    const bool hasCustom = (streams.getAttributeMask() & BillboardCustomBit) != 0;

    // Without cursors the baker maps the system's own streams for the bake.
    SParticleOwnStreams own;
    // The position cursor alone decides: a caller that passes it must also pass texCoord and
    // color, or the check below ends the bake with 0.
    if (position == nullptr) {
        const u32 wanted = SParticleOwnStreams::TexCoord | SParticleOwnStreams::Color |
                           (hasCenterVertex ? SParticleOwnStreams::Normal : 0u) |
                           (hasCustom ? SParticleOwnStreams::Custom : 0u);
        if (!own.map(streams, wanted, mapFlags, position, texCoord, color, normal, custom)) {
            return 0;
        }
    }
    const u32 vertexLimit = own.vertexLimit;
    const SParticleWriteCursor positions(position);
    const SParticleWriteCursor texCoords(texCoord);
    const SParticleWriteCursor colors(color);
    // The loop writes five normals per particle, which in a four-vertex layout would run into the
    // next particle, so the cursor stays empty there.
    const SParticleWriteCursor normals(hasCenterVertex ? normal : nullptr);
    const SParticleWriteCursor customs(hasCustom ? custom : nullptr);
    // Position, TexCoord0 and Color0 are always written.
    if (!positions.valid() || !texCoords.valid() || !colors.valid()) {
        return 0;
    }

    const core::matrix4 identity;
    const core::matrix4& view = system.viewMatrix != nullptr ? *system.viewMatrix : identity;
    // Copies: the vertex writes go through byte pointers, which may alias
    // anything the loop reads by reference.
    const core::matrix4 node = system.nodeMatrix != nullptr ? *system.nodeMatrix : identity;
    // These elements hold the world directions that the view turns into its x, y and z axes. An
    // identity view gives (1, 0, 0), (0, 1, 0) and (0, 0, 1); normalizing takes out any scale.
    const core::vector3df cameraRight = billboardNormalized(core::vector3df(view[0], view[4], view[8]));
    const core::vector3df cameraUp = billboardNormalized(core::vector3df(view[1], view[5], view[9]));
    const core::vector3df cameraForward = billboardNormalized(core::vector3df(view[2], view[6], view[10]));
    auto localAxis = [&](const core::vector3df& axis) {
        core::vector3df out = axis;
        if (system.billboardAxesLocal) {
            node.rotateVect(out, axis);
        }
        return billboardNormalized(out);
    };

    // Mode 1 keeps axis A and turns B to the camera, mode 2 does the reverse, mode 3 keeps both.
    // In mode 1, A = (1, 0, 0) and forward (0, 0, 1) give B = (0, 1, 0). Modes 4 and 5 get their
    // axes in the loop; other values leave both at zero, so the corners fall together.
    const s32 mode = system.billboardMode;
    core::vector3df axisA(0.0f, 0.0f, 0.0f);
    core::vector3df axisB(0.0f, 0.0f, 0.0f);
    switch (mode) {
    case 0:
        axisA = cameraRight;
        axisB = cameraUp;
        break;
    case 1:
        axisA = localAxis(system.billboardAxisA);
        axisB = billboardNormalized(cameraForward.crossProduct(axisA));
        break;
    case 2:
        axisB = localAxis(system.billboardAxisB);
        axisA = billboardNormalized(axisB.crossProduct(cameraForward));
        break;
    case 3:
        axisA = localAxis(system.billboardAxisA);
        axisB = localAxis(system.billboardAxisB);
        break;
    default:
        break;
    }
    // Half axes let the full particle size serve as a factor: a size of 2 puts the corners 1 to
    // either side of the centre.
    axisA *= 0.5f;
    axisB *= 0.5f;
    const bool perParticleAxes = mode == 4 || mode == 5;
    core::vector3df fixedNormals[5];
    if (hasCenterVertex && !perParticleAxes) {
        billboardNormals(axisA, axisB, fixedNormals);
    }
    const bool rotateVelocity = system.localSpace && !system.directionInWorldSpace;
    const bool skipInvisible = system.isSkippingInvisible();
    const bool localSpace = system.localSpace;
    const bool directionInWorldSpace = system.directionInWorldSpace;
    const bool axesLocal = system.billboardAxesLocal;
    const core::vector3df billboardAxisA = system.billboardAxisA;

    const u32 vertices = hasCenterVertex ? 5u : 4u;
    const u32 firstCorner = hasCenterVertex ? 1u : 0u;
    const auto particleLimit = static_cast<u32>(getParticleLimit());
    u32 written = 0;
    for (const SParticle* p : system.particles) {
        if (skipInvisible && p->color.getAlpha() == 0) {
            continue;
        }
        // Skipped particles take no vertices, so the limits go by the count written. With four
        // vertices each and a limit of 10, the third particle would need 12 and ends the loop.
        if (written >= particleLimit || (written + 1) * vertices > vertexLimit) {
            break;
        }
        const u32 base = firstVertex + written * vertices;

        core::vector3df a = axisA;
        core::vector3df b = axisB;
        if (perParticleAxes) {
            // A particle at rest has no direction to normalize and stands along Y.
            core::vector3df d(0.0f, 1.0f, 0.0f);
            if (p->velocity.getLengthSQ() != 0.0f) {
                d = p->velocity;
                if (rotateVelocity) {
                    node.rotateVect(d, p->velocity);
                }
                d.normalize();
            }
            b = d;
            if (mode == 4) {
                a = billboardNormalized(b.crossProduct(cameraForward));
            } else {
                // Mode 5 reads a local axis A in a frame made of t, level and square to the
                // velocity, the velocity direction d, and their cross product. For d = (1, 0, 0),
                // t is (0, 0, 1), and axis (1, 0, 0) becomes (0, 0, 1).
                a = billboardAxisA;
                if (axesLocal) {
                    core::vector3df t(-d.Z, 0.0f, d.X);
                    // Near-vertical motion leaves t almost without length, so X stands in for it.
                    if (std::abs(d.Z) < 0.0001f && std::abs(d.X) < 0.0001f) {
                        t = core::vector3df(1.0f, 0.0f, 0.0f);
                    } else {
                        t.normalize();
                    }
                    const core::vector3df s = billboardAxisA;
                    a = t * s.X + d * s.Y + t.crossProduct(d) * s.Z;
                }
                a.normalize();
            }
            a *= 0.5f;
            b *= 0.5f;
        }
        // The factor 2 undoes the halved axes: a pivot offset of 3 moves the quad 3 units,
        // whatever its size.
        core::vector3df offset = (a * p->pivotOffset.X + b * p->pivotOffset.Y) * 2.0f;
        if (p->rotation != 0.0f) {
            // The quad turns about its own normal, and a spin axis X of zero or less reverses the
            // turn. The offset turns too, so the quad circles the particle's position instead of
            // spinning in place.
            core::vector3df n = billboardNormalized(a.crossProduct(b));
            if (!(p->spinAxis.X > 0.0f)) {
                n = -n;
            }
            core::quaternion q;
            q.fromAngleAxis(p->rotation, n);
            a = q.rotateVect(a);
            b = q.rotateVect(b);
            offset = q.rotateVect(offset);
        }
        core::vector3df c = p->position;
        if (localSpace) {
            if (directionInWorldSpace) {
                c += node.getTranslation();
            } else {
                node.transformVect(c, p->position);
            }
        }
        c += offset;
        const core::vector3df ex = a * p->size.X;
        const core::vector3df ey = b * p->size.Y;

        const u32 rgba = p->color.color;
        for (u32 k = 0; k < vertices; ++k) {
            colors.write<sizeof rgba>(base + k, &rgba);
        }
        if (hasCenterVertex) {
            positions.writeVector(base, c);
        }
        positions.writeVector(base + firstCorner, c - ex + ey);
        positions.writeVector(base + firstCorner + 1, c - ex - ey);
        positions.writeVector(base + firstCorner + 2, c + ex - ey);
        positions.writeVector(base + firstCorner + 3, c + ex + ey);

        const f32* t = p->textureTransform;
        const f32* r = p->textureRect;
        // Transforms two opposite rectangle corners. With {1, 0, 0.5, 0, 1, 0} the rectangle {0,
        // 0, 0.25, 0.25} gives A = (0.5, 0) and B = (0.75, 0.25); the other two corners recombine
        // these values.
        f32 uA = t[0] * r[0] + t[1] * r[1] + t[2];
        f32 vA = t[3] * r[0] + t[4] * r[1] + t[5];
        f32 uB = t[0] * r[2] + t[1] * r[3] + t[2];
        f32 vB = t[3] * r[2] + t[4] * r[3] + t[5];
        applyTextureRegion(uA, vA);
        applyTextureRegion(uB, vB);
        if (hasCenterVertex) {
            texCoords.writeUV(base, (uA + uB) * 0.5f, (vA + vB) * 0.5f);
        }
        texCoords.writeUV(base + firstCorner, uA, vA);
        texCoords.writeUV(base + firstCorner + 1, uA, vB);
        texCoords.writeUV(base + firstCorner + 2, uB, vB);
        texCoords.writeUV(base + firstCorner + 3, uB, vA);

        if (normals.valid()) {
            core::vector3df particleNormals[5];
            const core::vector3df(&use)[5] = perParticleAxes ? particleNormals : fixedNormals;
            if (perParticleAxes) {
                billboardNormals(ex, ey, particleNormals);
            }
            for (u32 k = 0; k < 5; ++k) {
                normals.writeVector(base + k, use[k]);
            }
        }
        if (customs.valid()) {
            for (u32 k = 0; k < vertices; ++k) {
                customs.write<sizeof p->customAttribute>(base + k, p->customAttribute);
            }
        }
        ++written;
    }
    // Counts particles, not vertices: 3 with a centre vertex fill 15 vertices.
    return static_cast<s32>(written);
}

}  // namespace tessel::collada::ps
