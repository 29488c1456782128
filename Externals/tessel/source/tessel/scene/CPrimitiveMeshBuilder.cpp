/*
 * Generates cubes and spheres as indexed triangle meshes with a caller-chosen set of vertex
 * attributes. Each builder first gets a zero-filled mesh buffer of the exact size, then writes
 * 16-bit indices through a raw pointer and vertices through a writer that skips absent attributes,
 * and last wraps the buffer in a mesh. The order matters: the writer takes its addresses from
 * storage that must already have its final size, and the bounding box is computed from the
 * finished positions. If the driver is null or a buffer can't be made, the result is a null mesh.
 */
#include "tessel/scene/CPrimitiveMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::scene {

namespace {

// Writes the attributes a buffer has into its vertex buffer's client data.
class CVertexWriter {
public:
    // Looks up the address of each known attribute once. A slot whose stream is missing stays
    // null, and write() then ignores it, so builders can write all attributes whatever the mask.
    // The addresses point into the buffer's client data, so the buffer must not be reset while the
    // writer is in use.
    explicit CVertexWriter(CMeshBuffer& buffer)
    {
        video::CVertexStreams& streams = *buffer.getVertexStreams();
        for (u32 slot = 0; slot < kSlots; ++slot) {
            const video::SVertexStream* stream = streams.getStream(kAttributes[slot]);
            if (stream != nullptr && stream->Buffer) {
                m_data[slot] = static_cast<u8*>(stream->Buffer->getClientData()) + stream->Offset;
                // The streams are interleaved in one buffer, so they share one stride and it
                // doesn't matter which slot sets it last.
                m_stride = stream->Stride;
            }
        }
    }
    void position(u32 vertex, const core::vector3df& value) { write(0, vertex, &value.X, 3 * sizeof(f32)); }
    void texCoord(u32 vertex, f32 u, f32 v)
    {
        const f32 uv[2] = {u, v};
        write(1, vertex, uv, sizeof uv);
    }
    void normal(u32 vertex, const core::vector3df& value) { write(2, vertex, &value.X, 3 * sizeof(f32)); }
    void color(u32 vertex, video::SColor value)
    {
        // Stored byte by byte as red, green, blue, alpha, so the layout in memory does not depend
        // on how SColor packs its value.
        const u8 rgba[4] = {static_cast<u8>(value.getRed()), static_cast<u8>(value.getGreen()),
                            static_cast<u8>(value.getBlue()), static_cast<u8>(value.getAlpha())};
        write(3, vertex, rgba, sizeof rgba);
    }
    // Every attribute of vertex `from` into vertex `to`: one stride.
    void copy(u32 to, u32 from)
    {
        // Null when none of the four slots exists; there is then nothing to copy.
        if (u8* base = firstData()) {
            std::memmove(base + static_cast<size_t>(to) * m_stride, base + static_cast<size_t>(from) * m_stride,
                         m_stride);
        }
    }

private:
    static constexpr u32 kSlots = 4;
    static constexpr u32 kAttributes[kSlots] = {video::EVA_POSITION, video::EVA_TEXCOORD0, video::EVA_NORMAL,
                                                video::EVA_COLOR0};

    void write(u32 slot, u32 vertex, const void* value, size_t size)
    {
        if (m_data[slot] != nullptr) {
            // Vertex 3 with a stride of 32 lands 96 bytes after the attribute's own start, which
            // already includes the stream offset.
            std::memcpy(m_data[slot] + static_cast<size_t>(vertex) * m_stride, value, size);
        }
    }
    // The start of the interleaved vertex: the lowest stream address.
    u8* firstData() const
    {
        u8* first = nullptr;
        for (u8* data : m_data) {
            if (data != nullptr && (first == nullptr || data < first)) {
                first = data;
            }
        }
        return first;
    }

    u8* m_data[kSlots] = {};
    u32 m_stride = 0;
};

// The cast relies on createMeshBuffer having allocated two bytes per index.
u16* primitiveIndexData(CMeshBuffer& buffer)
{
    return static_cast<u16*>(buffer.getIndexStream().Buffer->getClientData());
}

struct SCubeFace {
    f32 normal[3];
    f32 corners[4][3];
};

constexpr f32 kHalf = 0.5f;
// Corners lie on a unit cube around the origin and are listed around the edge of each face, so
// corners 0, 1, 2 and 0, 2, 3 form its two triangles. Changing the order of a row changes both its
// winding and its texture mapping.
constexpr SCubeFace kCubeFaces[6] = {
    {{0, 0, -1}, {{-kHalf, -kHalf, -kHalf}, {-kHalf, kHalf, -kHalf}, {kHalf, kHalf, -kHalf}, {kHalf, -kHalf, -kHalf}}},
    {{1, 0, 0}, {{kHalf, -kHalf, -kHalf}, {kHalf, kHalf, -kHalf}, {kHalf, kHalf, kHalf}, {kHalf, -kHalf, kHalf}}},
    {{0, 0, 1}, {{kHalf, -kHalf, kHalf}, {kHalf, kHalf, kHalf}, {-kHalf, kHalf, kHalf}, {-kHalf, -kHalf, kHalf}}},
    {{-1, 0, 0}, {{-kHalf, -kHalf, kHalf}, {-kHalf, kHalf, kHalf}, {-kHalf, kHalf, -kHalf}, {-kHalf, -kHalf, -kHalf}}},
    {{0, 1, 0}, {{kHalf, kHalf, kHalf}, {kHalf, kHalf, -kHalf}, {-kHalf, kHalf, -kHalf}, {-kHalf, kHalf, kHalf}}},
    {{0, -1, 0}, {{-kHalf, -kHalf, -kHalf}, {kHalf, -kHalf, -kHalf}, {kHalf, -kHalf, kHalf}, {-kHalf, -kHalf, kHalf}}},
};
// Matched to the corners by position in the row: corner 0 of each face gets (1, 1), corner 2 gets
// (0, 0).
constexpr f32 kCubeTexCoords[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};

// With both counts at most this, every sphere index fits in 16 bits.
constexpr u32 kMaxSphereCount = 32767 / 3;

boost::intrusive_ptr<IMesh> finishMesh(const boost::intrusive_ptr<CMeshBuffer>& buffer)
{
    boost::intrusive_ptr<CMesh> mesh(new CMesh);
    mesh->addMeshBuffer(buffer);
    // Must follow the vertex writes, since the box is derived from the positions.
    mesh->recalculateBoundingBox();
    return mesh;
}

}  // namespace

// Allocates zeroed index and vertex storage for a triangle list and returns null if a step fails.
// Callers must keep vertexCount within the range of 16-bit indices, as nothing here checks it.
boost::intrusive_ptr<CMeshBuffer> CPrimitiveMeshBuilder::createMeshBuffer(u32 attributeMask,
                                                                          video::IVideoDriver* driver, u32 vertexCount,
                                                                          u32 indexCount, u8 usage)
{
    if (driver == nullptr) {
        return nullptr;
    }
    u8* indices = new u8[static_cast<size_t>(indexCount) * 2]();
    video::SIndexStream stream;
    stream.Buffer = driver->createBuffer(video::SBufferDesc(video::EBT_INDEX, usage, indexCount * 2, indices, true));
    if (!stream.Buffer) {
        // Without a buffer the array still belongs to this function. After a successful
        // createBuffer nothing here frees it.
        delete[] indices;
        return nullptr;
    }
    stream.IndexCount = indexCount;
    stream.FirstVertex = 0;
    stream.EndVertex = vertexCount;
    stream.IndexType = video::EIT_16BIT;
    stream.PrimitiveType = video::EPT_TRIANGLES;
    boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(attributeMask, stream, 0));
    video::CVertexStreams* streams = buffer->getVertexStreams();
    // Created with size 0 because the stride is not known until the streams have been laid out
    // from the attribute mask.
    boost::intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, usage, 0));
    if (streams == nullptr || !vertices) {
        return nullptr;
    }
    const u16 stride = streams->setInterleavedStreams(vertices, attributeMask, false, false);
    streams->setVertexCount(vertexCount);
    const u32 size = vertexCount * stride;
    // Now the real size is known: 24 vertices with a stride of 32 need 768 bytes. The array is
    // zeroed, so attributes that the writer has no slot for hold zeros instead of random bytes.
    vertices->reset(size, new u8[size](), true);
    return buffer;
}

boost::intrusive_ptr<IMesh> CPrimitiveMeshBuilder::buildCubeMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                                 const core::vector3df& size,
                                                                 const core::vector3df& centre, u8 usage,
                                                                 video::SColor color)
{
    // Four vertices for each of six faces, not eight shared corners, because each face needs its
    // own normals and texture coordinates. Two triangles per face make 36 indices.
    boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, 24, 36, usage);
    if (!buffer) {
        return nullptr;
    }
    u16* indices = primitiveIndexData(*buffer);
    CVertexWriter writer(*buffer);
    for (u16 face = 0; face < 6; ++face) {
        const u16 first = static_cast<u16>(face * 4);
        // Face 2 starts at vertex 8 and gives the triangles 8, 9, 10 and 8, 10, 11, stored from
        // index 12 on.
        const u16 faceIndices[6] = {first, static_cast<u16>(first + 1), static_cast<u16>(first + 2),
                                    first, static_cast<u16>(first + 2), static_cast<u16>(first + 3)};
        std::copy(std::begin(faceIndices), std::end(faceIndices), indices + face * 6);
        const SCubeFace& f = kCubeFaces[face];
        for (u32 corner = 0; corner < 4; ++corner) {
            const u32 vertex = first + corner;
            const f32* p = f.corners[corner];
            // Corners are at plus or minus one half, so size is the full edge length: size 4 with
            // centre 1 puts the faces at -1 and 3.
            writer.position(
                vertex, core::vector3df(p[0] * size.X + centre.X, p[1] * size.Y + centre.Y, p[2] * size.Z + centre.Z));
            writer.texCoord(vertex, kCubeTexCoords[corner][0], kCubeTexCoords[corner][1]);
            writer.normal(vertex, core::vector3df(f.normal[0], f.normal[1], f.normal[2]));
            writer.color(vertex, color);
        }
    }
    return finishMesh(buffer);
}

// Changes the caller's counts in place so that both are at least 2 and the vertex numbers fit in
// 16 bits.
void CPrimitiveMeshBuilder::clampSphereCounts(u32& segments, u32& rings)
{
    // Capping both first keeps the rule below from leaving a count of 0
    // (or one that wraps) when both are large.
    segments = std::clamp(segments, 2u, kMaxSphereCount);
    rings = std::clamp(rings, 2u, kMaxSphereCount);
    // The larger count gives way. 400 segments and 100 rings make 40000, so segments become 327 -
    // 1 = 326, giving 327 * 100 + 2 = 32702 vertices. With 200 of each, rings become 32767 / 201 =
    // 163. After the caps above, neither division can leave less than 2.
    if (segments * rings > 32767) {
        if (rings < segments) {
            segments = 32767 / rings - 1;
        } else {
            rings = 32767 / (segments + 1);
        }
    }
}

boost::intrusive_ptr<IMesh> CPrimitiveMeshBuilder::buildSphereMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                                   f32 radius, u32 segments, u32 rings, u8 usage,
                                                                   f32 centreX, f32 centreY, f32 centreZ,
                                                                   video::SColor color)
{
    clampSphereCounts(segments, rings);
    const u32 x = segments;
    const u32 y = rings;
    // One vertex more than there are segments: the seam vertex repeats the ring's first position
    // with another texture coordinate.
    const u32 perRing = x + 1;
    // The two extra vertices are the poles. The bands between rings use 6 * x * (y - 1) indices
    // and the two caps 6 * x, together exactly x * y * 6, so put() fills the array without running
    // past it.
    boost::intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(attributeMask, driver, perRing * y + 2, x * y * 6, usage);
    if (!buffer) {
        return nullptr;
    }
    u16* out = primitiveIndexData(*buffer);
    auto put = [&out](u32 a, u32 b, u32 c) {
        *out++ = static_cast<u16>(a);
        *out++ = static_cast<u16>(b);
        *out++ = static_cast<u16>(c);
    };
    for (u32 ring = 0; ring + 1 < y; ++ring) {
        const u32 level = ring * perRing;
        for (u32 s = 0; s + 1 < x; ++s) {
            // Two triangles join this ring to the next. With 4 segments perRing is 5, and the
            // first quad gives 5, 0, 1 and 5, 1, 6.
            const u32 c = level + s;
            put(c + perRing, c, c + 1);
            put(c + perRing, c + 1, c + 1 + perRing);
        }
        // The last quad of the band ends at level + x, the seam vertex. Using the ring's first
        // vertex instead would squeeze the whole texture backwards into this one quad.
        put(level + x - 1 + perRing, level + x - 1, level + x);
        put(level + x - 1 + perRing, level + x, level + x + perRing);
    }
    // The poles follow all rings in the vertex buffer, so these numbers must agree with the vertex
    // loop, which leaves i equal to top.
    const u32 top = perRing * y;
    const u32 bottom = top + 1;
    const u32 last = (y - 1) * perRing;
    for (u32 s = 0; s + 1 < x; ++s) {
        put(top, s + 1, s);
        put(last + s, last + s + 1, bottom);
    }
    put(top, x, x - 1);
    put(last + x - 1, last, bottom);

    CVertexWriter writer(*buffer);
    const f64 stepAround = 2.0 * std::numbers::pi / x;
    const f64 stepDown = std::numbers::pi / y;
    const core::vector3df centre(centreX, centreY, centreZ);
    // Horizontal texture coordinates are worked out on the first ring and reused below it, so each
    // column keeps the same u from ring to ring.
    std::vector<f32> firstRingU(x);
    u32 i = 0;
    for (u32 ring = 0; ring < y; ++ring) {
        // Starts one step below the top pole, which has a vertex of its own.
        const f64 ay = (ring + 1) * stepDown;
        const f32 sinY = static_cast<f32>(std::sin(ay));
        for (u32 s = 0; s < x; ++s, ++i) {
            const f64 axz = s * stepAround;
            const core::vector3df p(static_cast<f32>(radius * std::cos(axz) * std::sin(ay)),
                                    static_cast<f32>(radius * std::cos(ay)),
                                    static_cast<f32>(radius * std::sin(axz) * std::sin(ay)));
            core::vector3df n = p;
            const f32 length = n.getLength();
            // A radius of 0 gives a zero vector; it is left as it is rather than divided by zero.
            if (length != 0.0f) {
                n /= length;
            }
            f32 u;
            if (ring == 0) {
                if (n.Y == 1.0f || n.Y == -1.0f) {
                    u = 0.5f;
                } else {
                    // Dividing by sinY leaves the cosine of the angle around the axis, and acos
                    // turns it into 0 to 0.5. With 4 segments, s = 1 gives u = 0.25. The clamp is
                    // needed because rounding can push the quotient just past 1, where acos
                    // returns NaN.
                    u = static_cast<f32>(std::acos(std::clamp(n.X / sinY, -1.0f, 1.0f)) * 0.5 / std::numbers::pi);
                }
                // acos can't tell the two halves of the circle apart, so the half with negative Z
                // is mirrored: with 4 segments, s = 3 also yields 0.25 and becomes 0.75.
                if (n.Z < 0.0f) {
                    u = 1.0f - u;
                }
                firstRingU[s] = u;
            } else {
                u = firstRingU[s];
            }
            writer.position(i, p + centre);
            writer.normal(i, n);
            writer.texCoord(i, u, static_cast<f32>(ay / std::numbers::pi));
            writer.color(i, color);
        }
        // The seam: the ring's first vertex again, at u = 1.
        writer.copy(i, i - x);
        // Must come after the copy, which also brought over the first vertex's u. Position, normal
        // and colour stay identical, so the seam shows no gap.
        writer.texCoord(i, 1.0f, static_cast<f32>(ay / std::numbers::pi));
        ++i;
    }
    writer.position(top, core::vector3df(0, radius, 0) + centre);
    writer.normal(top, core::vector3df(0, 1, 0));
    writer.texCoord(top, 0.5f, 0.0f);
    writer.color(top, color);
    writer.position(bottom, core::vector3df(0, -radius, 0) + centre);
    writer.normal(bottom, core::vector3df(0, -1, 0));
    writer.texCoord(bottom, 0.5f, 1.0f);
    writer.color(bottom, color);
    return finishMesh(buffer);
}

}  // namespace tessel::scene
