/*
 * Turns the particles of a system into one ribbon: bake() walks them in list order and writes two
 * vertices for each, one on either side of its position, so that a triangle strip joins
 * neighbours. setup() comes first, as it registers the shared index buffer and remembers the
 * system that the destructor unregisters. The vertex streams come from the caller or, when no
 * position stream is passed, are mapped by bake() itself. A system without the strip flag gets no
 * geometry, only a console line.
 */
#include "tessel/collada/ps/CParticleSystemStripBaker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/SParticleWriteCursor.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SMappedVertexStream.h"
#include "zkf/core/Console.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada::ps {

namespace stripbaker {

// Two indices for the two vertices of a particle. In a strip, the pairs 0, 1 and 2, 3 of two
// neighbours already give the two triangles between them.
constexpr u16 Pattern[] = {0, 1};
constexpr u32 CustomBit = 1u << video::EVA_CUSTOM;

// Printed once per process, by whichever strip system bakes trails first.
std::atomic<bool> sTrailMessagePrinted{false};

zkf::debugger::ProfilerCategory& category()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE_PARTICLE_SYSTEM);
}

template <class T>
T parameter(CParticleSystemCore& core, u32 id, T fallback)
{
    // The fallback stays when the core has no field for the id. The copy takes sizeof(T) bytes, so
    // T must match the type of the field.
    T value = fallback;
    if (const void* at = core.getParameterPointer(id)) {
        std::memcpy(&value, at, sizeof value);
    }
    return value;
}

}  // namespace stripbaker

CParticleSystemStripBaker::CParticleSystemStripBaker(CParticleSystemCore& core)
{
    // The trail configuration: one trail per particle of the maximum.
    if (!stripbaker::parameter<bool>(core, 106, false)) {
        // Read once, here: a later change of these parameters does not resize the trails. Negative
        // values count as zero.
        const s32 count = stripbaker::parameter<s32>(core, 14, 0);
        const s32 segments = stripbaker::parameter<s32>(core, 107, 10);
        trails.resize(static_cast<size_t>(std::max(count, 0)));
        for (Trail& trail : trails) {
            trail.reserve(static_cast<size_t>(std::max(segments, 0)));
        }
    }
}

CParticleSystemStripBaker::~CParticleSystemStripBaker()
{
    unregisterIndexBuffer(KindStrip, owner);
}

bool CParticleSystemStripBaker::trailMessagePrinted()
{
    return stripbaker::sTrailMessagePrinted.load();
}

void CParticleSystemStripBaker::resetTrailMessage()
{
    stripbaker::sTrailMessagePrinted = false;
}

void CParticleSystemStripBaker::buildIndexPattern(const scene::CMeshBuffer* /*mesh*/)
{
    // A repeated call replaces the earlier pattern; deleting a null pointer does nothing.
    delete[] indexPattern;
    indexPatternSize = std::size(stripbaker::Pattern);
    indexPattern = new u16[indexPatternSize];
    std::copy(std::begin(stripbaker::Pattern), std::end(stripbaker::Pattern), indexPattern);
}

s32 CParticleSystemStripBaker::findFreeTrail()
{
    for (size_t i = 0; i < trails.size(); ++i) {
        if (trails[i].empty()) {
            return static_cast<s32>(i);
        }
    }
    // No trail is empty, which includes having no trails at all. Callers must test for this value
    // before using it as an index.
    return 0xFFFF;
}

void CParticleSystemStripBaker::setup(IColladaParticleSystem& system, const scene::CMeshBuffer* /*mesh*/,
                                      video::SIndexStream& primitives)
{
    // Kept for the destructor, which has to unregister the same system that is registered below.
    owner = &system;
    primitives.IndexCount = 0;
    primitives.FirstVertex = 0;
    primitives.EndVertex = 0;
    primitives.IndexType = video::EIT_16BIT;
    primitives.PrimitiveType = video::EPT_TRIANGLE_STRIP;
    registerIndexBuffer(KindStrip, system);
    primitives.Buffer = getSharedIndexBuffer(KindStrip);
}

s32 CParticleSystemStripBaker::bake(IColladaParticleSystem& system, const scene::CMeshBuffer* /*mesh*/,
                                    video::CVertexStreams& streams, video::CMaterial* const& /*material*/,
                                    u32 firstVertex, video::SMappedVertexStream* position,
                                    video::SMappedVertexStream* texCoord, video::SMappedVertexStream* color,
                                    video::SMappedVertexStream* /*normal*/, video::SMappedVertexStream* custom)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - strip baker", nullptr, stripbaker::category());
    setupTextureRegion(system);
    const bool ribbon = system.stripFlagParameter;
    const bool hasCustom = (system.vertexAttributes & stripbaker::CustomBit) != 0;

    SParticleOwnStreams own;
    // No position stream means that the caller mapped nothing. `own` is declared outside this
    // block so that it lives until the last write, and the custom stream is requested only if a
    // ribbon will fill it.
    if (position == nullptr) {
        const u32 wanted = SParticleOwnStreams::TexCoord | SParticleOwnStreams::Color |
                           (ribbon && hasCustom ? SParticleOwnStreams::Custom : 0u);
        video::SMappedVertexStream* noNormal = nullptr;
        if (!own.map(streams, wanted, mapFlags, position, texCoord, color, noNormal, custom)) {
            return 0;
        }
    }
    const u32 vertexLimit = own.vertexLimit;
    if (!ribbon) {
        // The exchange sets the flag and tests it in one step, so of several threads baking at
        // once only one prints. resetTrailMessage() arms it again.
        if (!stripbaker::sTrailMessagePrinted.exchange(true)) {
            zkf::Console::PrintLn("%s(%d): %s - %s", "collada/particlesystem/bakers/CColladaParticleSystemStripBaker",
                                  132, "tessel::collada::ps::CParticleSystemStripBaker::bake",
                                  "CParticleSystemStripBaker::bake");
        }
        return 0;
    }

    const auto& list = system.particles;
    // A single particle has no neighbour to span a ribbon to.
    if (list.size() < 2) {
        return 0;
    }
    const SParticleWriteCursor positions(position);
    const SParticleWriteCursor texCoords(texCoord);
    const SParticleWriteCursor colors(color);
    // The custom stream is optional: without it the loop skips those writes, while a missing
    // position, texture or colour stream ends the bake.
    const SParticleWriteCursor customs(hasCustom ? custom : nullptr);
    if (!positions.valid() || !texCoords.valid() || !colors.valid()) {
        return 0;
    }

    const core::matrix4 identity;
    const core::matrix4& view = system.viewMatrix != nullptr ? *system.viewMatrix : identity;
    const core::matrix4 node = system.nodeMatrix != nullptr ? *system.nodeMatrix : identity;
    // The third row of the view rotation: the viewing axis in world space, or (0, 0, 1) without a
    // view matrix.
    const core::vector3df forward(view[2], view[6], view[10]);
    const core::vector3df axis = core::vector3df(system.billboardAxisA).normalize();
    const bool axesLocal = system.billboardAxesLocal;
    core::vector3df fixedSide = axis;
    // Modes 1 and 3 use the axis turned by the node; mode 5 reads the unturned `axis` and applies
    // it to a frame built along the ribbon.
    if (axesLocal) {
        node.rotateVect(fixedSide, axis);
    }
    const s32 mode = system.billboardMode;
    const bool skipInvisible = system.skipInvisible;
    const auto particleLimit = static_cast<u32>(getParticleLimit());

    core::vector3df lastSegment(0.0f, 0.0f, 0.0f);
    u32 written = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const SParticle* p = list[i];
        if (skipInvisible && p->color.getAlpha() == 0) {
            continue;
        }
        // Stops before a pair that would not fit. With a vertex limit of 7, three particles fill 6
        // vertices and the fourth would need 8. The product is taken in 64 bits so that it cannot
        // wrap.
        if (written >= particleLimit || static_cast<u64>(written + 1) * 2 > vertexLimit) {
            break;
        }
        const u32 base = firstVertex + written * 2;
        const u32 rgba = p->color.color;
        colors.write<sizeof rgba>(base, &rgba);
        colors.write<sizeof rgba>(base + 1, &rgba);

        const f32* t = p->textureTransform;
        const f32* r = p->textureRect;
        // Two opposite corners of the texture rectangle go through the 2x3 transform. With u
        // scaled by 0.5 and offset by 0.25, corners at u 0 and 1 become 0.25 and 0.75.
        f32 uA = t[0] * r[0] + t[1] * r[1] + t[2];
        f32 vA = t[3] * r[0] + t[4] * r[1] + t[5];
        f32 uB = t[0] * r[2] + t[1] * r[3] + t[2];
        f32 vB = t[3] * r[2] + t[4] * r[3] + t[5];
        applyTextureRegion(uA, vA);
        applyTextureRegion(uB, vB);
        texCoords.writeUV(base, uA, vA);
        texCoords.writeUV(base + 1, uB, vB);

        // Half the width, as the vertices lie at plus and minus `side`: a size of 4 puts them 2
        // units out on a unit side vector.
        const f32 h = 0.5f * p->size.X;
        const core::vector3df segment =
            i + 1 < list.size() ? list[i + 1]->position - p->position : core::vector3df(0.0f, 0.0f, 0.0f);
        // The sum of the incoming and outgoing segments smooths the bend at a particle. The first
        // particle has only the outgoing one, the last only the incoming one.
        const core::vector3df tangent = segment + lastSegment;
        lastSegment = segment;

        core::vector3df side;
        if (mode == 1 || mode == 3) {
            side = fixedSide * h;
        } else if (mode == 5) {
            if (axesLocal) {
                // Horizontal and perpendicular to the tangent. For a nearly vertical tangent it
                // shrinks to nothing and could not be normalized, so the X axis stands in.
                core::vector3df w(tangent.Z, 0.0f, -tangent.X);
                if (std::abs(tangent.Z) < 0.0001f && std::abs(tangent.X) < 0.0001f) {
                    w = core::vector3df(1.0f, 0.0f, 0.0f);
                } else {
                    w.normalize();
                }
                side = (w * axis.X + tangent * axis.Y + w.crossProduct(tangent) * axis.Z) * h;
            } else {
                side = axis * h;
            }
        } else {
            // Perpendicular to both the viewing axis and the ribbon, which turns the flat side to
            // the camera.
            side = core::vector3df(forward.crossProduct(tangent)).normalize() * h;
        }
        positions.writeVector(base, p->position + side);
        positions.writeVector(base + 1, p->position - side);
        if (customs.valid()) {
            customs.write<sizeof p->customAttribute>(base, p->customAttribute);
            customs.write<sizeof p->customAttribute>(base + 1, p->customAttribute);
        }
        ++written;
    }
    // Counts particles, not vertices: skipped ones are left out, and each one counted has two
    // vertices.
    return static_cast<s32>(written);
}

}  // namespace tessel::collada::ps
