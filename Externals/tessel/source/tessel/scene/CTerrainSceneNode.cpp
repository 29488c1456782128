/*
 * Turns a height map image into a terrain drawn in square patches of varying detail. loadHeightMap
 * fills two vertex buffers of the same layout: the one in m_mesh keeps the unscaled grid, and
 * m_renderBuffer holds the scaled, moved and rotated vertices that are drawn. Registration picks a
 * level of detail per patch when the camera has moved enough, then rewrites the index buffer, and
 * render draws just the indices written. A change of position, rotation or scale recomputes the
 * render vertices from the grid. An m_data.size of 0 marks a terrain without a height map.
 */
#include "tessel/scene/CTerrainSceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "tessel/io/IAttributes.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/SCameraFrustum.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::scene {

namespace {

// Where each attribute of an interleaved vertex lives in a buffer's client
// data; null for attributes the buffer does not have.
class CGridVertices {
public:
    // Takes raw pointers into the client data, so an instance has to be made after the buffers are
    // reset and not be kept past the next reset. One m_stride serves every slot, which holds
    // because the attributes are interleaved in one buffer.
    explicit CGridVertices(const CMeshBuffer& buffer)
    {
        const video::CVertexStreams* streams = buffer.getVertexStreams();
        if (streams == nullptr) {
            return;
        }
        const u32 attributes[kSlots] = {video::EVA_POSITION, video::EVA_TEXCOORD0, video::EVA_TEXCOORD0 + 1,
                                        video::EVA_NORMAL, video::EVA_COLOR0};
        for (u32 slot = 0; slot < kSlots; ++slot) {
            const video::SVertexStream* stream = streams->getStream(attributes[slot]);
            if (stream != streams->getStreamsEnd() && stream->Buffer && stream->Buffer->getClientData() != nullptr) {
                m_data[slot] = static_cast<u8*>(stream->Buffer->getClientData()) + stream->Offset;
                m_stride = stream->Stride;
            }
        }
    }

    bool hasPositions() const { return m_data[kPosition] != nullptr; }
    bool hasNormals() const { return m_data[kNormal] != nullptr; }
    bool hasTexCoords() const { return m_data[kTex0] != nullptr || m_data[kTex1] != nullptr; }
    bool hasTexCoord1() const { return m_data[kTex1] != nullptr; }

    core::vector3df position(u32 vertex) const { return read3(kPosition, vertex); }
    // Writes to an attribute the buffer lacks are dropped, so loadHeightMap can set every
    // attribute whatever the mask holds.
    void setPosition(u32 vertex, const core::vector3df& p) { write(kPosition, vertex, &p.X, 3); }
    void setNormal(u32 vertex, const core::vector3df& n) { write(kNormal, vertex, &n.X, 3); }
    void setTexCoord(u32 set, u32 vertex, f32 u, f32 v)
    {
        const f32 uv[2] = {u, v};
        write(set == 0 ? kTex0 : kTex1, vertex, uv, 2);
    }
    void setColor(u32 vertex, video::SColor color)
    {
        if (u8* at = address(kColor, vertex)) {
            // The bytes go out as red, green, blue, alpha, whatever order SColor packs them in.
            const u8 rgba[4] = {static_cast<u8>(color.getRed()), static_cast<u8>(color.getGreen()),
                                static_cast<u8>(color.getBlue()), static_cast<u8>(color.getAlpha())};
            std::memcpy(at, rgba, sizeof rgba);
        }
    }

private:
    static constexpr u32 kPosition = 0;
    static constexpr u32 kTex0 = 1;
    static constexpr u32 kTex1 = 2;
    static constexpr u32 kNormal = 3;
    static constexpr u32 kColor = 4;
    static constexpr u32 kSlots = 5;

    u8* address(u32 slot, u32 vertex) const
    {
        // The index is widened before the multiplication, so the byte offset is not limited to 32
        // bits where size_t is larger.
        return m_data[slot] != nullptr ? m_data[slot] + static_cast<size_t>(vertex) * m_stride : nullptr;
    }
    core::vector3df read3(u32 slot, u32 vertex) const
    {
        core::vector3df value;
        if (const u8* at = address(slot, vertex)) {
            std::memcpy(&value.X, at, 3 * sizeof(f32));
        }
        return value;
    }
    void write(u32 slot, u32 vertex, const f32* values, u32 count)
    {
        if (u8* at = address(slot, vertex)) {
            std::memcpy(at, values, count * sizeof(f32));
        }
    }

    u8* m_data[kSlots] = {};
    u32 m_stride = 0;
};

video::SIndexStream emptyIndexStream()
{
    video::SIndexStream stream;
    stream.IndexType = video::EIT_NONE;
    stream.PrimitiveType = video::EPT_TRIANGLES;
    return stream;
}

// 2^k + 1 with k at least 1.
bool isAcceptedPatchSize(u32 patchSize)
{
    // For 0 the subtraction wraps, and the size test below rejects it. 17 gives 16, and 16 & 15 is
    // 0, so it passes; 18 gives 17, and 17 & 16 is 16, so it fails.
    const u32 quads = patchSize - 1;
    return patchSize >= 3 && (quads & (quads - 1)) == 0;
}

// The levels a patch size allows: the listed sizes keep their caps, and no
// level's step, 2^(level - 1), passes the patch.
u32 capMaxLOD(u32 maxLOD, u32 patchSize)
{
    struct SCap {
        u32 patchSize;
        u32 maxLOD;
    };
    constexpr SCap kCaps[] = {{9, 3}, {17, 4}, {33, 5}, {65, 6}, {129, 7}};
    for (const SCap& cap : kCaps) {
        if (cap.patchSize == patchSize) {
            maxLOD = std::min(maxLOD, cap.maxLOD);
        }
    }
    // maxLOD counts levels. For a patch size of 17 the loop ends at 5, whose step of 16 spans the
    // whole patch, but the table has already capped it at 4, a step of 8. A size of 257 is not in
    // the table and may use up to 9 levels.
    u32 largest = 1;
    while ((1u << largest) <= patchSize - 1) {
        ++largest;
    }
    return std::min(maxLOD, largest);
}

f32 wrapDegrees(f32 degrees)
{
    // fmod keeps the sign of its argument, so -90 stays negative and is brought to 270 below,
    // while 450 comes out as 90.
    degrees = std::fmod(degrees, 360.0f);
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

template <class Index>
void writeQuad(Index* out, u32& written, u32 i11, u32 i21, u32 i12, u32 i22)
{
    // Two triangles of the same winding that share the diagonal from i11 to i22. The counter
    // advances by 6 per quad, as it counts indices. The narrowing cast loses nothing as long as
    // Index suits the vertex count, which loadHeightMap sees to when it picks the index type.
    const u32 quad[6] = {i12, i11, i22, i22, i11, i21};
    for (u32 index : quad) {
        out[written++] = static_cast<Index>(index);
    }
}

}  // namespace

CTerrainSceneNode::CTerrainSceneNode(io::IFileSystem* fileSystem, s32 id, u32 attributeMask, u32 maxLOD, u32 patchSize,
                                     const core::vector3df& position, const core::quaternion& rotation,
                                     const core::vector3df& scale)
    : ISceneNode(id), m_attributeMask(attributeMask), m_fileSystem(fileSystem)
{
    m_data.position = position;
    m_data.rotation = rotation;
    m_data.scale = scale;
    m_data.patchSize = patchSize;
    // A patch of n vertices per side has n - 1 quads; 0 is kept from wrapping to a huge count.
    // Sizes that don't fit are turned down later, in loadHeightMap.
    m_data.calcPatchSize = patchSize > 0 ? patchSize - 1 : 0;
    m_data.maxLOD = maxLOD;
    m_mesh = new CMesh;
    m_mesh->addMeshBuffer(new CMeshBuffer(attributeMask, emptyIndexStream(), 0));
    m_renderBuffer = new CMeshBuffer(attributeMask, emptyIndexStream(), 0);
}

CTerrainSceneNode::~CTerrainSceneNode() = default;

// Gives both vertex buffers zeroed client data for vertexCount vertices and makes sure the render
// buffer has an index buffer. Buffers are created once and only reset on later loads. The index
// type set here is provisional: loadHeightMap decides type and size once it knows the number of
// vertices and patches.
bool CTerrainSceneNode::createBuffers(video::IVideoDriver* driver, u32 vertexCount)
{
    CMeshBuffer* grid = m_mesh->getMeshBuffer(0);
    for (CMeshBuffer* buffer : {grid, m_renderBuffer.get()}) {
        video::CVertexStreams* streams = buffer->getVertexStreams();
        if (streams == nullptr) {
            return false;
        }
        boost::intrusive_ptr<video::IBuffer> vertices = streams->getStreams()[0].Buffer;
        if (!vertices) {
            vertices = driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_NONE, 0));
            if (!vertices) {
                return false;
            }
            streams->setInterleavedStreams(vertices, m_attributeMask, false, false);
        }
        // The stride is known only after the interleaved layout has been set on a buffer, which is
        // why a new buffer starts with size 0 and gets its storage here.
        const u32 stride = streams->getStreams()[0].Stride;
        const u32 size = vertexCount * stride;
        vertices->reset(size, new u8[size](), true);
        streams->setVertexCount(vertexCount);
    }
    if (!m_renderBuffer->getIndexStream().Buffer) {
        video::SIndexStream& indices = m_renderBuffer->getIndexStream();
        indices.Buffer = driver->createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_NONE, 0));
        if (!indices.Buffer) {
            return false;
        }
        indices.IndexType = video::EIT_16BIT;
        indices.PrimitiveType = video::EPT_TRIANGLES;
    }
    return true;
}

// Checks its inputs, fills the grid and then derives the rest in a fixed order: smoothing before
// the normals, which are computed from the heights; the patches before their data; and the centre
// from that data before the rotation that turns about it.
bool CTerrainSceneNode::loadHeightMap(io::IReadFile* file, video::SColor vertexColor, s32 smoothFactor)
{
    if (file == nullptr) {
        return false;
    }
    const u64 start = os::Timer::getRealTime();
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver == nullptr || driver->getTextureManager() == nullptr) {
        os::Printer::log("Unable to load heightmap.", ELL_INFORMATION);
        return false;
    }
    if ((m_attributeMask & (1u << video::EVA_POSITION)) == 0) {
        os::Printer::log("Terrain vertices need positions.", ELL_ERROR);
        return false;
    }
    if (!isAcceptedPatchSize(m_data.patchSize)) {
        os::Printer::logf(ELL_ERROR, "Terrain patch size %u is not 2^k + 1 of at least 3.", m_data.patchSize);
        return false;
    }
    boost::intrusive_ptr<video::CImage> image = driver->getTextureManager()->createImageFromFile(file);
    // The grid is square with the image's width as its side: surplus rows of a taller image are
    // ignored, and an image wider than tall is refused. A side of 2 is the least that forms a
    // quad, and it keeps texStep from dividing by zero.
    if (!image || image->getWidth() < 2 || image->getHeight() < image->getWidth()) {
        os::Printer::log("Unable to load heightmap.", ELL_INFORMATION);
        return false;
    }
    m_heightMapFile = file->getFileName();
    const u32 size = image->getWidth();
    const u32 vertexCount = size * size;
    if (!createBuffers(driver, vertexCount)) {
        os::Printer::log("Unable to load heightmap.", ELL_INFORMATION);
        return false;
    }
    m_data.size = size;
    // Has to come before computeDistanceThresholds, which makes one threshold per level.
    m_data.maxLOD = capMaxLOD(m_data.maxLOD, m_data.patchSize);

    CGridVertices grid(*m_mesh->getMeshBuffer(0));
    const f32 texStep = 1.0f / static_cast<f32>(size - 1);
    f32 tx = 0.0f;
    for (u32 x = 0; x < size; ++x, tx += texStep) {
        f32 tz = 0.0f;
        for (u32 z = 0; z < size; ++z, tz += texStep) {
            const u32 vertex = x * size + z;
            // The image is read mirrored in x, and u runs from 1 down to 0 to match: x = 0 takes
            // pixel column size - 1 and u = 1. A texture laid once over the terrain therefore
            // lines up with the height map.
            const video::SColor pixel = image->getPixel(size - 1 - x, z);
            // The height is the pixel's brightness. The weights add up to 1, so black gives 0 and
            // white 255 before scaling.
            const f32 height = 0.3f * static_cast<f32>(pixel.getRed()) + 0.59f * static_cast<f32>(pixel.getGreen()) +
                               0.11f * static_cast<f32>(pixel.getBlue());
            grid.setPosition(vertex, core::vector3df(static_cast<f32>(x), height, static_cast<f32>(z)));
            grid.setTexCoord(0, vertex, 1.0f - tx, tz);
            grid.setTexCoord(1, vertex, 1.0f - tx, tz);
            grid.setNormal(vertex, core::vector3df(0, 1, 0));
            grid.setColor(vertex, vertexColor);
        }
    }
    image = nullptr;
    smoothHeights(smoothFactor);
    computeNormals();

    const u32 stride = m_renderBuffer->getVertexStreams()->getStreams()[0].Stride;
    // Both buffers were laid out from the same attribute mask, so their strides match and whole
    // vertices can be copied, with normals, colours and texture coordinates. Only the positions
    // are then changed.
    std::memcpy(m_renderBuffer->getVertexStreams()->getStreams()[0].Buffer->getClientData(),
                m_mesh->getMeshBuffer(0)->getVertexStreams()->getStreams()[0].Buffer->getClientData(),
                static_cast<size_t>(vertexCount) * stride);
    CGridVertices render(*m_renderBuffer);
    for (u32 vertex = 0; vertex < vertexCount; ++vertex) {
        render.setPosition(vertex, render.position(vertex) * m_data.scale + m_data.position);
    }
    // At this point the positions are scaled and moved but not rotated. The centre of that upright
    // box becomes the pivot, and setRotation then turns the terrain about it, which redoes the
    // thresholds and patch data and forces new levels at the next registration.
    computeDistanceThresholds();
    createPatches();
    computePatchData();
    m_data.rotationPivot = m_data.center;
    setRotation(m_data.rotation);

    video::SIndexStream& indices = m_renderBuffer->getIndexStream();
    // Room for the largest case, with every patch at level 0. A 129 x 129 map with patches of 17
    // has 8 x 8 patches of 16 x 16 quads, so 98304 indices. buildIndices relies on this bound.
    const u32 maxIndices = m_data.calcPatchSize * m_data.calcPatchSize * m_data.patchCount * m_data.patchCount * 6;
    // A side of 255 gives 65025 vertices and still uses 16 bits; a side of 256 gives 65536 and
    // needs 32. buildIndices reads the type back to choose how wide to write.
    indices.IndexType = vertexCount < 65535 ? video::EIT_16BIT : video::EIT_32BIT;
    const u32 indexSize = indices.IndexType == video::EIT_16BIT ? 2 : 4;
    indices.Buffer->reset(maxIndices * indexSize, new u8[static_cast<size_t>(maxIndices) * indexSize](), true);
    indices.IndexCount = maxIndices;
    indices.FirstVertex = 0;
    indices.EndVertex = vertexCount;
    m_indicesWritten = 0;

    const u64 elapsed = os::Timer::getRealTime() - start;
    os::Printer::logf(ELL_INFORMATION, "Generated terrain data (%dx%d) in %.4f seconds", static_cast<int>(size),
                      static_cast<int>(size), static_cast<f64>(elapsed) / 1000.0);
    return true;
}

// Replaces each inner height by the mean of itself and its four neighbours, once per pass: a
// height of 10 among zeros drops to 2. The grid is changed in place, so later vertices see
// neighbours already smoothed in the same pass. Border vertices keep their height, and a count of
// 0 or less changes nothing.
void CTerrainSceneNode::smoothHeights(s32 passes)
{
    CGridVertices grid(*m_mesh->getMeshBuffer(0));
    const u32 size = m_data.size;
    for (s32 pass = 0; pass < passes; ++pass) {
        for (u32 x = 1; x + 1 < size; ++x) {
            for (u32 z = 1; z + 1 < size; ++z) {
                const u32 vertex = x * size + z;
                core::vector3df p = grid.position(vertex);
                p.Y = (p.Y + grid.position(vertex - size).Y + grid.position(vertex + size).Y +
                       grid.position(vertex - 1).Y + grid.position(vertex + 1).Y) /
                      5.0f;
                grid.setPosition(vertex, p);
            }
        }
    }
}

void CTerrainSceneNode::computeNormals()
{
    CGridVertices grid(*m_mesh->getMeshBuffer(0));
    if (!grid.hasNormals()) {
        return;
    }
    const s32 size = static_cast<s32>(m_data.size);
    auto at = [&](s32 x, s32 z) { return grid.position(static_cast<u32>(x * size + z)); };
    auto face = [](const core::vector3df& a, const core::vector3df& b, const core::vector3df& c) {
        core::vector3df n = (b - a).crossProduct(c - a);
        return n.normalize();
    };
    for (s32 x = 0; x < size; ++x) {
        for (s32 z = 0; z < size; ++z) {
            core::vector3df sum(0, 0, 0);
            bool any = false;
            if (x > 0 && z > 0) {
                sum += face(at(x - 1, z - 1), at(x - 1, z), at(x, z));
                sum += face(at(x - 1, z - 1), at(x, z - 1), at(x, z));
                any = true;
            }
            if (x > 0 && z < size - 1) {
                sum += face(at(x - 1, z), at(x - 1, z + 1), at(x, z + 1));
                sum += face(at(x - 1, z), at(x, z + 1), at(x, z));
                any = true;
            }
            if (x < size - 1 && z < size - 1) {
                sum += face(at(x, z + 1), at(x, z), at(x + 1, z + 1));
                sum += face(at(x, z + 1), at(x + 1, z + 1), at(x + 1, z));
                any = true;
            }
            if (x < size - 1 && z > 0) {
                sum += face(at(x, z - 1), at(x, z), at(x + 1, z));
                sum += face(at(x, z - 1), at(x + 1, z), at(x + 1, z - 1));
                any = true;
            }
            grid.setNormal(static_cast<u32>(x * size + z), any ? sum.normalize() : core::vector3df(0, 1, 0));
        }
    }
}

// Starts from the unscaled grid on each call, so repeated changes don't pile up rounding errors.
// Vertices are scaled, moved, then turned about the pivot. The thresholds depend on the scale and
// the patch boxes on the positions, so both are redone, and the flag makes the next registration
// choose levels even if the camera stands still.
void CTerrainSceneNode::applyTransform()
{
    // Before a map is loaded the setters only store their value; loadHeightMap applies it later.
    if (m_data.size == 0) {
        return;
    }
    const CGridVertices grid(*m_mesh->getMeshBuffer(0));
    CGridVertices render(*m_renderBuffer);
    const core::matrix4 rotation = m_data.rotation.getMatrix();
    const u32 vertexCount = m_data.size * m_data.size;
    for (u32 vertex = 0; vertex < vertexCount; ++vertex) {
        const core::vector3df q = grid.position(vertex) * m_data.scale + m_data.position - m_data.rotationPivot;
        // By the transpose: the inverse rotation.
        const core::vector3df turned(q.X * rotation[0] + q.Y * rotation[1] + q.Z * rotation[2],
                                     q.X * rotation[4] + q.Y * rotation[5] + q.Z * rotation[6],
                                     q.X * rotation[8] + q.Y * rotation[9] + q.Z * rotation[10]);
        render.setPosition(vertex, turned + m_data.rotationPivot);
    }
    computeDistanceThresholds();
    computePatchData();
    m_forceRecalculation = true;
}

void CTerrainSceneNode::setPosition(const core::vector3df& position)
{
    m_data.position = position;
    applyTransform();
}

void CTerrainSceneNode::setRotation(const core::quaternion& rotation)
{
    m_data.rotation = rotation;
    applyTransform();
}

void CTerrainSceneNode::setScale(const core::vector3df& scale)
{
    m_data.scale = scale;
    applyTransform();
}

// The thresholds are squared distances, to match the squared distance in computeLODs. Through the
// integer division i / 2 the factor runs 1, 2, 4, 5, 7. For a patch size of 17 at scale 1 the
// first four are the squares of 17, 34, 68 and 85: 289, 1156, 4624 and 7225.
void CTerrainSceneNode::computeDistanceThresholds()
{
    m_data.LODDistanceThreshold.clear();
    const f64 size = static_cast<f64>(m_data.patchSize) * static_cast<f64>(m_data.patchSize) *
                     static_cast<f64>(m_data.scale.X) * static_cast<f64>(m_data.scale.Z);
    for (u32 i = 0; i < m_data.maxLOD; ++i) {
        const f64 factor = static_cast<f64>(i + 1 + i / 2);
        m_data.LODDistanceThreshold.push_back(size * factor * factor);
    }
}

void CTerrainSceneNode::createPatches()
{
    // Only whole patches count: a side of 256 with 16 quads per patch gives 255 / 16 = 15 patches,
    // and the last 15 quads on each axis are not drawn. A side of 257 divides evenly into 16.
    m_data.patchCount = (m_data.size - 1) / m_data.calcPatchSize;
    // Replacing the patches invalidates the neighbour pointers into the old ones, so
    // computePatchData has to run before the patches are used.
    m_data.patches.assign(static_cast<size_t>(m_data.patchCount) * m_data.patchCount, SPatch());
}

void CTerrainSceneNode::computePatchData()
{
    // The box starts inside out, so the first patch box added sets both of its corners.
    m_data.boundingBox = core::aabbox3df(999999.9f, 999999.9f, 999999.9f, -999999.9f, -999999.9f, -999999.9f);
    const CGridVertices render(*m_renderBuffer);
    const u32 count = m_data.patchCount;
    const u32 quads = m_data.calcPatchSize;
    for (u32 px = 0; px < count; ++px) {
        for (u32 pz = 0; pz < count; ++pz) {
            // px counts patches along the grid's x and pz along its z, in the same order as the
            // vertices, x * size + z.
            SPatch& patch = m_data.patches[px * count + pz];
            patch.boundingBox.reset(render.position(px * quads * m_data.size + pz * quads));
            // Both ends are included, because neighbouring patches share the vertices on their
            // common border.
            for (u32 x = px * quads; x <= (px + 1) * quads; ++x) {
                for (u32 z = pz * quads; z <= (pz + 1) * quads; ++z) {
                    patch.boundingBox.addInternalPoint(render.position(x * m_data.size + z));
                }
            }
            m_data.boundingBox.addInternalBox(patch.boundingBox);
            patch.center = patch.boundingBox.getCenter();
            // top and bottom are the neighbours along px, left and right those along pz, and null
            // stands for the terrain's edge. patchVertexIndex depends on this pairing.
            patch.top = px > 0 ? &m_data.patches[(px - 1) * count + pz] : nullptr;
            patch.bottom = px + 1 < count ? &m_data.patches[(px + 1) * count + pz] : nullptr;
            patch.left = pz > 0 ? &m_data.patches[px * count + pz - 1] : nullptr;
            patch.right = pz + 1 < count ? &m_data.patches[px * count + pz + 1] : nullptr;
        }
    }
    m_data.center = m_data.boundingBox.getCenter();
    if (m_useDefaultRotationPivot) {
        m_data.rotationPivot = m_data.center;
    }
}

// Without an active camera nothing is queued. The levels have to be settled before buildIndices
// reads them. The indices are rewritten on each call that has a map and a camera, even when no
// level changed.
bool CTerrainSceneNode::onRegisterSceneNode(u32 /*context*/)
{
    CSceneManager* manager = getSceneManager();
    ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera().get() : nullptr;
    if (camera == nullptr) {
        return true;
    }
    manager->registerNodeForRendering(this, 0, m_mesh->getMaterial(0).get(), 1, ESNRP_AUTOMATIC);
    if (m_data.size == 0) {
        return true;
    }
    // The camera is noted even when a recalculation is forced.
    const bool moved = cameraMovedEnough(*camera);
    if (moved || m_forceRecalculation) {
        computeLODs(*camera);
    }
    buildIndices();
    m_forceRecalculation = false;
    return true;
}

// Compares with the camera as it was when a move was last accepted, not with the previous frame,
// so a slow drift adds up until it reaches a delta. The stored values change only when the result
// is true.
bool CTerrainSceneNode::cameraMovedEnough(const ICameraSceneNode& camera)
{
    const bool forced = m_forceRecalculation;
    const core::vector3df position = camera.getAbsolutePosition();
    const core::vector3df d = camera.getTarget() - position;
    constexpr f32 kDegrees = 180.0f / std::numbers::pi_v<f32>;
    // The first angle is measured from straight up and shifted by 90: a level view gives 0,
    // straight down 90 and straight up 270. The second is 0 along +z and 90 along +x. Since both
    // wrap, a small turn across 0 degrees, say from 359 to 1, also counts as a move.
    const core::vector3df rotation(wrapDegrees(std::atan2(std::sqrt(d.X * d.X + d.Z * d.Z), d.Y) * kDegrees - 90.0f),
                                   wrapDegrees(std::atan2(d.X, d.Z) * kDegrees), 0.0f);
    const f32 fov = camera.getFOV();
    bool still = std::fabs(fov - m_lastCameraFOV) < m_cameraFOVDelta;
    for (u32 axis = 0; axis < 3 && still; ++axis) {
        still = std::fabs(rotation[axis] - m_lastCameraRotation[axis]) < m_cameraRotationDelta &&
                std::fabs(position[axis] - m_lastCameraPosition[axis]) < m_cameraMovementDelta;
    }
    if (still && !forced) {
        return false;
    }
    m_lastCameraPosition = position;
    m_lastCameraRotation = rotation;
    m_lastCameraFOV = fov;
    return true;
}

void CTerrainSceneNode::computeLODs(const ICameraSceneNode& camera)
{
    const core::vector3df position = camera.getAbsolutePosition();
    const core::aabbox3df& view = camera.getViewFrustum().boundingBox;
    for (SPatch& patch : m_data.patches) {
        if (!patch.boundingBox.intersectsWithBox(view)) {
            // A level of -1 means not drawn: buildIndices skips the patch, and patchVertexIndex
            // doesn't treat it as a coarser neighbour. The test uses the box around the frustum,
            // so some patches just out of view are kept.
            patch.currentLOD = -1;
            continue;
        }
        const f64 distance = static_cast<f64>(position.getDistanceFromSQ(patch.center));
        patch.currentLOD = 0;
        // Searches from the coarsest level down and stops at the first threshold reached. With a
        // patch size of 17 at scale 1, a distance of 40 is 1600 squared, which reaches 1156 but
        // not 4624, so the patch gets level 1. Nearer than the first threshold it stays at 0.
        for (s32 i = static_cast<s32>(m_data.maxLOD) - 1; i >= 0; --i) {
            if (m_data.LODDistanceThreshold[static_cast<size_t>(i)] <= distance) {
                patch.currentLOD = i;
                break;
            }
        }
    }
}

// Turns a vertex position within a patch into an index into the whole grid. The row is px and the
// column pz of computePatchData, so the local z runs along the grid's x and the local x along its
// z. That is why z == 0 is the border with the top patch and x == 0 the one with the left.
u32 CTerrainSceneNode::patchVertexIndex(u32 column, u32 row, u32 x, u32 z) const
{
    const SPatch& patch = m_data.patches[row * m_data.patchCount + column];
    const u32 quads = m_data.calcPatchSize;
    // Snaps a border coordinate to the coarser grid of a neighbour.
    auto snap = [&](const SPatch* neighbour, u32& value) {
        if (neighbour != nullptr && neighbour->currentLOD > patch.currentLOD) {
            // Moves a border vertex onto one that the coarser neighbour uses as well, so no cracks
            // open between the two. Beside a level 2 patch the step is 4: 5, 6 and 7 become 4,
            // while 8 stays. Triangles that collapse this way have no area and draw nothing.
            const u32 step = 1u << neighbour->currentLOD;
            value -= value % step;
        }
    };
    if (z == 0) {
        snap(patch.top, x);
    } else if (z == quads) {
        snap(patch.bottom, x);
    }
    if (x == 0) {
        snap(patch.left, z);
    } else if (x == quads) {
        snap(patch.right, z);
    }
    z = std::min(z, quads);
    x = std::min(x, quads);
    return (z + quads * row) * m_data.size + (x + quads * column);
}

void CTerrainSceneNode::buildIndices()
{
    video::SIndexStream& stream = m_renderBuffer->getIndexStream();
    // Reset before the early return, so that render draws nothing when there is no index data to
    // write to.
    m_indicesWritten = 0;
    if (!stream.Buffer || stream.Buffer->getClientData() == nullptr) {
        return;
    }
    const bool wide = stream.IndexType == video::EIT_32BIT;
    void* out = stream.Buffer->getClientData();
    const u32 count = m_data.patchCount;
    const u32 quads = m_data.calcPatchSize;
    for (u32 row = 0; row < count; ++row) {
        for (u32 column = 0; column < count; ++column) {
            const s32 lod = m_data.patches[row * count + column].currentLOD;
            if (lod < 0) {
                continue;
            }
            // A level skips all but every 2^lod-th vertex: a patch of 16 x 16 quads writes 1536
            // indices at level 0 and 96 at level 2. capMaxLOD keeps the step within the patch, and
            // as both are powers of two the loops end exactly on the far border.
            const u32 step = 1u << lod;
            for (u32 z = 0; z < quads; z += step) {
                for (u32 x = 0; x < quads; x += step) {
                    const u32 i11 = patchVertexIndex(column, row, x, z);
                    const u32 i21 = patchVertexIndex(column, row, x + step, z);
                    const u32 i12 = patchVertexIndex(column, row, x, z + step);
                    const u32 i22 = patchVertexIndex(column, row, x + step, z + step);
                    if (wide) {
                        writeQuad(static_cast<u32*>(out), m_indicesWritten, i11, i21, i12, i22);
                    } else {
                        writeQuad(static_cast<u16*>(out), m_indicesWritten, i11, i21, i12, i22);
                    }
                }
            }
        }
    }
    stream.Buffer->setDirty(0);
}

void CTerrainSceneNode::render(u32 /*part*/)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (!isTrulyVisible() || driver == nullptr || !manager->getActiveCamera() || m_mesh->getMeshBufferCount() == 0 ||
        m_indicesWritten == 0) {
        return;
    }
    // The render vertices already include position, rotation and scale, so the world matrix has to
    // be the identity; the node's own would apply the placement twice.
    driver->setTransform(video::ETS_WORLD, core::matrix4());
    driver->setMaterial(m_mesh->getMaterial(0), m_mesh->getMaterialVertexAttributeMap(0));
    video::SIndexStream& stream = m_renderBuffer->getIndexStream();
    const u32 capacity = stream.IndexCount;
    // IndexCount normally holds the buffer's capacity. It is lowered to what buildIndices wrote
    // for this draw only and put back afterwards.
    stream.IndexCount = m_indicesWritten;
    driver->drawMeshBuffer(m_renderBuffer);
    stream.IndexCount = capacity;
}

void CTerrainSceneNode::accept(IRenderableVisitor& visitor)
{
    visitor.visit(*this, 1);
}

video::CMaterial* CTerrainSceneNode::getMaterial(u32 index) const
{
    return m_mesh->getMaterial(index).get();
}

// A scale is how many times the texture spans the terrain: 4 on a side of 257 gives steps of 4 /
// 256, and u falls from 1 to -3. A scale2 of 0 makes the second set follow scale1. Both buffers
// are written, because applyTransform refreshes only the positions of the render buffer.
void CTerrainSceneNode::scaleTexture(f32 scale1, f32 scale2)
{
    CGridVertices grid(*m_mesh->getMeshBuffer(0));
    // Without texture coordinates in the grid the new scales are not stored either.
    if (!grid.hasTexCoords()) {
        return;
    }
    m_textureScale1 = scale1;
    m_textureScale2 = scale2;
    if (m_data.size < 2) {
        return;
    }
    CGridVertices render(*m_renderBuffer);
    const f32 r1 = scale1 / static_cast<f32>(m_data.size - 1);
    const f32 r2 = scale2 / static_cast<f32>(m_data.size - 1);
    f32 x1 = 0.0f;
    f32 x2 = 0.0f;
    for (u32 x = 0; x < m_data.size; ++x, x1 += r1, x2 += r2) {
        f32 z1 = 0.0f;
        f32 z2 = 0.0f;
        for (u32 z = 0; z < m_data.size; ++z, z1 += r1, z2 += r2) {
            const u32 vertex = x * m_data.size + z;
            for (CGridVertices* vertices : {&grid, &render}) {
                vertices->setTexCoord(0, vertex, 1.0f - x1, z1);
                if (scale2 == 0.0f) {
                    vertices->setTexCoord(1, vertex, 1.0f - x1, z1);
                } else {
                    vertices->setTexCoord(1, vertex, 1.0f - x2, z2);
                }
            }
        }
    }
}

// The copy reads the height map from its file again instead of copying vertices, with white vertex
// colours and no smoothing; if the file can't be opened, it has no terrain. The texture scales
// follow the load, which writes coordinates for a single span. The materials are shared with this
// node.
boost::intrusive_ptr<ISceneNode> CTerrainSceneNode::clone()
{
    const video::CVertexStreams* streams = m_renderBuffer->getVertexStreams();
    boost::intrusive_ptr<CTerrainSceneNode> copy(
        new CTerrainSceneNode(m_fileSystem.get(), getID(), streams != nullptr ? streams->getAttributeMask() : 0, 4, 17,
                              m_data.position, m_data.rotation, m_data.scale));
    copy->cloneMembers(this);
    if (m_fileSystem && !m_heightMapFile.empty()) {
        if (boost::intrusive_ptr<io::IReadFile> file = m_fileSystem->createAndOpenFile(m_heightMapFile.c_str())) {
            copy->loadHeightMap(file.get(), video::SColor(255, 255, 255, 255), 0);
        }
    }
    copy->scaleTexture(m_textureScale1, m_textureScale2);
    const u32 shared = std::min(copy->m_mesh->getMeshBufferCount(), m_mesh->getMeshBufferCount());
    for (u32 i = 0; i < shared; ++i) {
        copy->m_mesh->setMaterial(i, m_mesh->getMaterial(i), m_mesh->getMaterialVertexAttributeMap(i));
    }
    return copy;
}

void CTerrainSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    // Only the file name is written, not the heights, so reading the attributes back needs the
    // file.
    out->addString("Heightmap", m_heightMapFile.c_str());
    out->addFloat("TextureScale1", m_textureScale1);
    out->addFloat("TextureScale2", m_textureScale2);
}

void CTerrainSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (in == nullptr) {
        return;
    }
    const std::string heightMap = in->getString("Heightmap");
    f32 scale1 = in->getFloat("TextureScale1");
    f32 scale2 = in->getFloat("TextureScale2");
    // A map already loaded under this name is not read again. Loading comes before the scales,
    // because it rewrites the texture coordinates they act on.
    if (!heightMap.empty() && heightMap != m_heightMapFile) {
        boost::intrusive_ptr<io::IReadFile> file =
            m_fileSystem ? m_fileSystem->createAndOpenFile(heightMap.c_str()) : nullptr;
        if (file) {
            loadHeightMap(file.get(), video::SColor(255, 255, 255, 255), 0);
        } else {
            os::Printer::logf(ELL_INFORMATION, "could not open heightmap %s", heightMap.c_str());
        }
    }
    constexpr f32 kNearZero = 0.000001f;
    // A scale of zero would give every vertex the same coordinate along that scale's axes, so a
    // value this small is replaced by 1.
    if (std::fabs(scale1) <= kNearZero) {
        scale1 = 1.0f;
    }
    if (std::fabs(scale2) <= kNearZero) {
        scale2 = 1.0f;
    }
    if (std::fabs(scale1 - m_textureScale1) > kNearZero || std::fabs(scale2 - m_textureScale2) > kNearZero) {
        scaleTexture(scale1, scale2);
    }
    ISceneNode::deserializeAttributes(in, options);
}

}  // namespace tessel::scene
