/*
 * Draws random birth positions for particle emitters of several shapes. createEmitterShape picks
 * the class by type number, setTransform moves the current placement into the previous one and
 * takes the new one, and point or pointBetween then draws a position, the latter at a fraction u
 * of the way between the two placements. The sizes are read through pointers, some at setTransform
 * and some at each draw, so they must stay valid as long as the shape. The mesh shape also needs
 * setMesh, and a begin and end pair around its draws. The sphere reads the direction table that
 * buildEmissionDirections fills, so that has to run first.
 */
#include "tessel/collada/ps/CParticleEmitterShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tessel/core/EngineStatics.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/SMappedVertexStream.h"
#include "tessel/video/SScopedBufferMap.h"

namespace tessel::collada::ps {

namespace {

constexpr f32 EmitterTwoPi = 6.2831855f;

// Gives p at u = 0 and q at u = 1; u is not clamped.
core::vector3df emitterLerp(const core::vector3df& p, const core::vector3df& q, f32 u)
{
    return p + (q - p) * u;
}

core::vector3df emitterTransformedPoint(const core::matrix4& m, const core::vector3df& p)
{
    core::vector3df out;
    m.transformVect(out, p);
    return out;
}

// For extents and directions, which must not pick up the matrix's translation as a point does.
core::vector3df emitterTransformedVector(const core::matrix4& m, const core::vector3df& v)
{
    core::vector3df out;
    m.rotateVect(out, v);
    return out;
}

// Two unit vectors square to the axis and to each other.
void emitterSides(const core::vector3df& axis, core::vector3df& a, core::vector3df& b)
{
    core::vector3df n = axis;
    n.normalize();
    // The helper must not be parallel to the axis, or the subtraction below would leave almost
    // nothing to normalize. X serves unless the axis nearly lies along it, then Y does.
    const core::vector3df e =
        std::fabs(n.X) > 0.999f ? core::vector3df(0.0f, 1.0f, 0.0f) : core::vector3df(1.0f, 0.0f, 0.0f);
    // Removing the part of e along n leaves a vector square to the axis. For an axis along +Y, a
    // is (1, 0, 0) and b is (0, 0, -1).
    a = e - n * n.dotProduct(e);
    a.normalize();
    b = n.crossProduct(a);
}

// One polar (Marsaglia) draw: two independent normal deviates.
void emitterNormalPair(SRandomGenerator& random, f32& first, f32& second)
{
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 s = 0.0f;
    // Draws a point in the square from -1 to 1 and repeats until it falls inside the unit circle.
    // The exact centre is refused too, since s = 0 would break the logarithm and the division.
    do {
        x = 2.0f * random.uniform01() - 1.0f;
        y = 2.0f * random.uniform01() - 1.0f;
        s = x * x + y * y;
    } while (s <= 0.0f || s > 1.0f);
    // With x = 0.6 and y = 0, s is 0.36 and the factor about 2.38, so the first deviate is about
    // 1.43 and the second 0.
    const f32 factor = std::sqrt(-2.0f * std::log(s) / s);
    first = x * factor;
    second = y * factor;
}

}  // namespace

// Box --------------------------------------------------------------------

CBoxEmitterShape::CBoxEmitterShape(const SEmitterShapeSizes& sizes) : sizes(sizes)
{
    // Shaping with the identity matrix makes the box usable before the first setTransform, and
    // equal corners keep pointBetween from blending with an unset one.
    shape(core::matrix4());
    previousCorner = corner;
}

void CBoxEmitterShape::shape(const core::matrix4& matrix)
{
    // The sizes are read here and not at each draw, so a changed size takes effect at the next
    // setTransform.
    const f32 x = *sizes.b;
    const f32 y = *sizes.c;
    const f32 z = *sizes.a;
    // The box is centred on the local origin: extents of 2, 4 and 6 along X, Y and Z put the
    // corner at (-1, -2, -3).
    corner = emitterTransformedPoint(matrix, core::vector3df(-x * 0.5f, -y * 0.5f, -z * 0.5f));
    edges[0] = emitterTransformedVector(matrix, core::vector3df(x, 0.0f, 0.0f));
    edges[1] = emitterTransformedVector(matrix, core::vector3df(0.0f, y, 0.0f));
    edges[2] = emitterTransformedVector(matrix, core::vector3df(0.0f, 0.0f, z));
}

void CBoxEmitterShape::setTransform(const core::matrix4& matrix)
{
    // The old corner has to be saved before shape overwrites it.
    previousCorner = corner;
    shape(matrix);
}

core::vector3df CBoxEmitterShape::pointFrom(const core::vector3df& origin, SRandomGenerator& random) const
{
    const core::vector3df r = random.randomVector();
    // Each random component scales one edge, so the point follows the box through any rotation
    // carried by the edges.
    return origin + edges[0] * r.X + edges[1] * r.Y + edges[2] * r.Z;
}

core::vector3df CBoxEmitterShape::point(SRandomGenerator& random)
{
    return pointFrom(corner, random);
}

core::vector3df CBoxEmitterShape::pointBetween(SRandomGenerator& random, f32 u)
{
    // Only the corner is blended. The edges are those of the current transform, so a turn between
    // two steps is not interpolated.
    return pointFrom(emitterLerp(previousCorner, corner, u), random);
}

// Sphere -----------------------------------------------------------------

CSphereEmitterShape::CSphereEmitterShape(const SEmitterShapeSizes& sizes)
    : centre(0.0f, 0.0f, 0.0f), previousCentre(0.0f, 0.0f, 0.0f), effectiveRadius(*sizes.a), sizes(sizes)
{
}

void CSphereEmitterShape::setTransform(const core::matrix4& matrix)
{
    previousCentre = centre;
    centre = matrix.getTranslation();
    const core::vector3df scale = matrix.getScale();
    // The mean of the three scales keeps the shape a sphere under uneven scaling: scales 1, 2 and
    // 3 with a size of 5 give a radius of 10.
    effectiveRadius = (scale.X + scale.Y + scale.Z) / 3.0f * *sizes.a;
}

core::vector3df CSphereEmitterShape::pointFrom(const core::vector3df& origin, SRandomGenerator& random) const
{
    // The upper bound is inclusive here, hence the count minus one.
    const s32 k = random.uniformInt(0, static_cast<s32>(core::EMISSION_DIRECTION_COUNT) - 1);
    // The distance is uniform along the radius, so births crowd toward the centre: half of them
    // fall within half the radius, which is an eighth of the volume.
    const f32 f = random.uniform01() * effectiveRadius;
    return origin + core::getEmissionDirections()[k] * f;
}

core::vector3df CSphereEmitterShape::point(SRandomGenerator& random)
{
    return pointFrom(centre, random);
}

core::vector3df CSphereEmitterShape::pointBetween(SRandomGenerator& random, f32 u)
{
    return pointFrom(emitterLerp(previousCentre, centre, u), random);
}

// Cylinder ---------------------------------------------------------------

CCylinderEmitterShape::CCylinderEmitterShape(const SEmitterShapeSizes& sizes) : sizes(sizes)
{
    shape(core::matrix4());
    previousBase = base;
}

void CCylinderEmitterShape::shape(const core::matrix4& matrix)
{
    const f32 h = *sizes.c;
    // The base lies half the height below the local origin and the axis spans the full height, so
    // the cylinder is centred.
    base = emitterTransformedPoint(matrix, core::vector3df(0.0f, -h * 0.5f, 0.0f));
    axis = emitterTransformedVector(matrix, core::vector3df(0.0f, h, 0.0f));
    // The sides are unit vectors, so the matrix's scale reaches the height through the axis but
    // not the radius.
    emitterSides(axis, sideA, sideB);
}

void CCylinderEmitterShape::setTransform(const core::matrix4& matrix)
{
    previousBase = base;
    shape(matrix);
}

core::vector3df CCylinderEmitterShape::pointFrom(const core::vector3df& origin, SRandomGenerator& random) const
{
    const f32 w = random.uniform01();
    const f32 angle = random.uniform01() * EmitterTwoPi;
    // The square root spreads points evenly over the disc: a draw of 0.25 gives half the radius,
    // which encloses a quarter of the area.
    const f32 radius = std::sqrt(random.uniform01()) * *sizes.a;
    return origin + axis * w + sideA * (std::cos(angle) * radius) + sideB * (std::sin(angle) * radius);
}

core::vector3df CCylinderEmitterShape::point(SRandomGenerator& random)
{
    return pointFrom(base, random);
}

core::vector3df CCylinderEmitterShape::pointBetween(SRandomGenerator& random, f32 u)
{
    // As with the box, only the base is blended; axis and sides stay those of the current
    // transform.
    return pointFrom(emitterLerp(previousBase, base, u), random);
}

// Point ------------------------------------------------------------------

core::vector3df CPointEmitterShape::point(SRandomGenerator& /*random*/)
{
    // No random number is consumed, so a point emitter leaves the generator's sequence as it was.
    return position;
}

core::vector3df CPointEmitterShape::pointBetween(SRandomGenerator& /*random*/, f32 u)
{
    return emitterLerp(previousPosition, position, u);
}

void CPointEmitterShape::setTransform(const core::matrix4& matrix)
{
    previousPosition = position;
    position = matrix.getTranslation();
}

// Gaussian cloud ---------------------------------------------------------

void CGaussianEmitterShape::setTransform(const core::matrix4& matrix)
{
    previousCentre = centre;
    // Only the translation is used; rotation and scale of the matrix have no effect on the cloud.
    centre = matrix.getTranslation();
}

core::vector3df CGaussianEmitterShape::pointFrom(const core::vector3df& origin, SRandomGenerator& random) const
{
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    // Deviates come in pairs and three are needed, so the fourth is discarded.
    f32 unused = 0.0f;
    emitterNormalPair(random, x, y);
    emitterNormalPair(random, z, unused);
    // The size acts as the standard deviation on each axis, so the cloud has no hard edge. It is
    // read at each draw, and a change applies at once.
    return origin + core::vector3df(x, y, z) * *sizes.a;
}

core::vector3df CGaussianEmitterShape::point(SRandomGenerator& random)
{
    return pointFrom(centre, random);
}

core::vector3df CGaussianEmitterShape::pointBetween(SRandomGenerator& random, f32 u)
{
    return pointFrom(emitterLerp(previousCentre, centre, u), random);
}

// Cone -------------------------------------------------------------------

CConeEmitterShape::CConeEmitterShape(const SEmitterShapeSizes& sizes) : sizes(sizes)
{
    shape(core::matrix4());
    previousApex = apex;
}

void CConeEmitterShape::shape(const core::matrix4& matrix)
{
    const f32 h = *sizes.c;
    // The apex sits at height h and the axis points back down to the local origin, so the base of
    // the cone is centred on that origin.
    apex = emitterTransformedPoint(matrix, core::vector3df(0.0f, h, 0.0f));
    axis = emitterTransformedVector(matrix, core::vector3df(0.0f, -h, 0.0f));
    emitterSides(axis, sideA, sideB);
}

void CConeEmitterShape::setTransform(const core::matrix4& matrix)
{
    previousApex = apex;
    shape(matrix);
}

core::vector3df CConeEmitterShape::pointFrom(const core::vector3df& origin, SRandomGenerator& random) const
{
    // d is the fraction of the way from apex to base. The square root shifts births toward the
    // wider end: a draw of 0.25 lands halfway down.
    const f32 d = std::sqrt(random.uniform01());
    const f32 angle = random.uniform01() * EmitterTwoPi;
    const f32 inner = *sizes.a;
    // This is the radius at the base, between the inner and outer size; the return line shrinks it
    // by d. With sizes 1 and 3, a draw of 0.5 gives 2, and at d = 0.5 the point lies 1 from the
    // axis.
    const f32 radius = random.uniform01() * (*sizes.b - inner) + inner;
    return origin + axis * d + (sideA * std::cos(angle) + sideB * std::sin(angle)) * (radius * d);
}

core::vector3df CConeEmitterShape::point(SRandomGenerator& random)
{
    return pointFrom(apex, random);
}

core::vector3df CConeEmitterShape::pointBetween(SRandomGenerator& random, f32 u)
{
    return pointFrom(emitterLerp(previousApex, apex, u), random);
}

// Line -------------------------------------------------------------------

CLineEmitterShape::CLineEmitterShape(const SEmitterShapeSizes& sizes) : sizes(sizes)
{
    shape(core::matrix4());
    previousStart = start;
}

void CLineEmitterShape::shape(const core::matrix4& matrix)
{
    start = matrix.getTranslation();
    // The line starts at the matrix's translation and runs along local Z, unlike the box and the
    // cylinder, which are centred.
    segment = emitterTransformedVector(matrix, core::vector3df(0.0f, 0.0f, *sizes.a));
    // Kept apart from the segment so that it doesn't depend on the line's length.
    direction = emitterTransformedVector(matrix, core::vector3df(0.0f, 0.0f, 1.0f));
}

void CLineEmitterShape::setTransform(const core::matrix4& matrix)
{
    previousStart = start;
    shape(matrix);
}

core::vector3df CLineEmitterShape::point(SRandomGenerator& random)
{
    return start + segment * random.uniform01();
}

core::vector3df CLineEmitterShape::pointBetween(SRandomGenerator& random, f32 u)
{
    // The start is blended between the two placements, while the segment is the current one.
    return emitterLerp(previousStart, start, u) + segment * random.uniform01();
}

// Mesh -------------------------------------------------------------------

const char* const CMeshEmitterShape::NotOwnedMessage =
    "a mesh used as an emitter's shape doesn't own its geometry. This emitter will not work. Override "
    "CColladaFactory::isSharingProcessBuffer for controllers to correct this.";

CMeshEmitterShape::CMeshEmitterShape() = default;

CMeshEmitterShape::~CMeshEmitterShape()
{
    end();
}

void CMeshEmitterShape::drop()
{
    // The mappings cover the buffer's streams, so they are ended before the references to it are
    // let go.
    end();
    mesh = nullptr;
    buffer = nullptr;
    indexCount = 0;
    stride = 0;
}

void CMeshEmitterShape::setMesh(const boost::intrusive_ptr<scene::IMesh>& newMesh)
{
    // The old mesh goes first, so a mesh refused below leaves the shape with none, and begin then
    // does nothing. Any mapping ends here as well, so begin must be called again after a change of
    // mesh.
    drop();
    if (!newMesh) {
        return;
    }
    scene::CMeshBuffer* first = newMesh->getMeshBufferCount() > 0 ? newMesh->getMeshBuffer(0) : nullptr;
    if (first == nullptr) {
        os::Printer::log("a mesh used as an emitter's shape has no mesh buffer. This emitter will not work.",
                         ELL_ERROR);
        return;
    }
    // Buffers the creator marks (batches, shared process buffers) hold
    // other meshes' vertices too: their positions are not this mesh's.
    if (first->getFlag() != 0) {
        os::Printer::log(NotOwnedMessage, ELL_ERROR);
        return;
    }
    // Indices and positions come from the file: a short or odd index count,
    // an index past the vertices or a position stream that cannot be read
    // would send births outside the data.
    const video::SIndexStream& indexStream = first->getIndexStream();
    const video::CVertexStreams* streams = first->getVertexStreams();
    const video::SVertexStream* position = streams != nullptr ? streams->getStream(video::EVA_POSITION) : nullptr;
    // Rounds down to whole triangles: 7 indices count as 6.
    const u32 whole = indexStream.IndexCount - indexStream.IndexCount % 3;
    const u32 vertexCount = streams != nullptr ? streams->getVertexCount() : 0;
    bool usable = whole >= 3 && indexStream.Buffer && indexStream.IndexType == video::EIT_16BIT &&
                  position != nullptr && position != streams->getStreamsEnd() && position->hasStream() &&
                  position->ComponentType == video::ECT_FLOAT && position->ComponentCount >= 3 && vertexCount > 0;
    if (usable) {
        // The sums are 64-bit so that large offsets and counts cannot wrap and pass the size test.
        // The last vertex needs only its 12 bytes of position, not a full stride: 4 vertices at
        // stride 32 and offset 0 end at 108.
        const u64 indexEnd = static_cast<u64>(indexStream.Offset) + static_cast<u64>(whole) * 2;
        const u64 positionEnd =
            static_cast<u64>(position->Offset) + static_cast<u64>(vertexCount - 1) * position->Stride + 12;
        usable = indexEnd <= indexStream.Buffer->getSize() && positionEnd <= position->Buffer->getSize();
    }
    if (usable) {
        const video::SScopedBufferMap mapped(indexStream.Buffer, video::EBMA_READ, indexStream.Offset, whole * 2);
        const auto* values = static_cast<const u16*>(mapped.getData());
        usable = values != nullptr;
        // Every index is checked once here, because localPoint uses them without a range test.
        for (u32 i = 0; usable && i < whole; ++i) {
            usable = values[i] < vertexCount;
        }
    }
    if (!usable) {
        os::Printer::log(
            "a mesh used as an emitter's shape has no readable triangles (16-bit indices below its "
            "vertex count, float positions). This emitter will not work.",
            ELL_ERROR);
        return;
    }
    // Set only after all checks have passed. From here on indexCount is a multiple of 3 and at
    // least 3, which the remainder in localPoint relies on.
    mesh = newMesh;
    buffer = first;
    indexCount = whole;
}

// Maps indices and positions for reading once, so that a run of draws needn't map them each time.
// Without it, or when a mapping fails, localPoint gives the local origin.
void CMeshEmitterShape::begin()
{
    // Ends an earlier mapping first, so a repeated begin doesn't hold two at once.
    end();
    if (buffer == nullptr) {
        return;
    }
    const video::SIndexStream& indexStream = buffer->getIndexStream();
    indexMap = std::make_unique<video::SScopedBufferMap>(indexStream.Buffer, video::EBMA_READ, indexStream.Offset,
                                                         indexCount * 2);
    const video::SVertexStream* position = buffer->getVertexStreams()->getStream(video::EVA_POSITION);
    positionMap = std::make_unique<video::SMappedVertexStream>(*position, video::EBMA_READ);
    indices = static_cast<const u16*>(indexMap->getData());
    positions = positionMap->getData();
    stride = position->Stride;
    if (indices == nullptr || positions == nullptr) {
        // One pointer without the other is of no use, so both mappings are given up together.
        end();
    }
}

void CMeshEmitterShape::end()
{
    // The raw pointers lead into the mappings, so they are cleared along with them. A second call
    // finds everything empty and changes nothing.
    indices = nullptr;
    positions = nullptr;
    indexMap.reset();
    positionMap.reset();
}

core::vector3df CMeshEmitterShape::localPoint(SRandomGenerator& random) const
{
    if (indices == nullptr || positions == nullptr) {
        return {0.0f, 0.0f, 0.0f};
    }
    // The remainder is taken before the division: with 12 indices, a draw of 31 gives 7 and then
    // triangle 2. Triangles are chosen with equal chance whatever their area, so finely divided
    // parts of a mesh receive more births.
    const u32 triangle = random.next31() % indexCount / 3;
    core::vector3df p[3];
    for (u32 corner = 0; corner < 3; ++corner) {
        const u8* at = positions + static_cast<size_t>(indices[triangle * 3 + corner]) * stride;
        f32 xyz[3];
        // Copied byte by byte because an interleaved position need not be aligned for a float.
        std::memcpy(xyz, at, sizeof xyz);
        p[corner] = core::vector3df(xyz[0], xyz[1], xyz[2]);
    }
    // Dividing by their sum turns the three draws into weights that add up to 1, which keeps the
    // point on the triangle: 0.2, 0.2 and 0.4 become 0.25, 0.25 and 0.5.
    const core::vector3df w = random.randomVector();
    const f32 sum = w.X + w.Y + w.Z;
    // Three zero draws would divide by zero: take the centre then.
    if (sum <= 0.0f) {
        return (p[0] + p[1] + p[2]) / 3.0f;
    }
    return p[0] * (w.X / sum) + p[1] * (w.Y / sum) + p[2] * (w.Z / sum);
}

core::vector3df CMeshEmitterShape::point(SRandomGenerator& random)
{
    return emitterTransformedPoint(currentMatrix, localPoint(random));
}

core::vector3df CMeshEmitterShape::pointBetween(SRandomGenerator& random, f32 u)
{
    // One local point is drawn and taken through both matrices, so rotation and scale between the
    // steps count too, unlike in the shapes that blend only an origin. The path between the two
    // results is a straight line.
    const core::vector3df local = localPoint(random);
    return emitterLerp(emitterTransformedPoint(previousMatrix, local), emitterTransformedPoint(currentMatrix, local),
                       u);
}

void CMeshEmitterShape::setTransform(const core::matrix4& matrix)
{
    previousMatrix = currentMatrix;
    currentMatrix = matrix;
}

// Shapes by type and the direction table ---------------------------------

std::unique_ptr<IParticleEmitterShape> createEmitterShape(s32 type, const SEmitterShapeSizes& sizes)
{
    // The point and mesh shapes take no sizes. An unknown type gives null, which the caller has to
    // handle.
    switch (type) {
    case 0:
        return std::make_unique<CBoxEmitterShape>(sizes);
    case 1:
        return std::make_unique<CSphereEmitterShape>(sizes);
    case 2:
        return std::make_unique<CCylinderEmitterShape>(sizes);
    case 3:
        return std::make_unique<CPointEmitterShape>();
    case 4:
        return std::make_unique<CGaussianEmitterShape>(sizes);
    case 5:
        return std::make_unique<CConeEmitterShape>(sizes);
    case 6:
        return std::make_unique<CLineEmitterShape>(sizes);
    case 7:
        return std::make_unique<CMeshEmitterShape>();
    default:
        return nullptr;
    }
}

void buildEmissionDirections()
{
    SRandomGenerator random(std::rand() + 1);
    core::vector3df* table = core::getEmissionDirections();
    // The unit square is split into 100 by 100 cells with one random direction in each, so the
    // 10000 entries cover the sphere without large gaps or clusters. The table must have room for
    // all of them.
    for (u32 a = 0; a < 100; ++a) {
        for (u32 b = 0; b < 100; ++b) {
            // The draw places the sample inside its cell: a = 25 with a draw of 0.5 gives u =
            // 0.255. The cosine of theta below works out as 1 - 2u, so u = 0 is one pole, 0.5 the
            // equator and 1 the other pole. The max there keeps rounding from sending a negative
            // number to the square root.
            const f32 u = (random.uniform01() + static_cast<f32>(a)) * 0.01f;
            const f32 v = (random.uniform01() + static_cast<f32>(b)) * 0.01f;
            // Equal areas: theta from the cosine of the polar angle.
            const f32 theta = 2.0f * std::acos(std::sqrt(std::max(0.0f, 1.0f - u)));
            const f32 phi = EmitterTwoPi * v;
            table[a * 100 + b] =
                core::vector3df(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
        }
    }
}

}  // namespace tessel::collada::ps
