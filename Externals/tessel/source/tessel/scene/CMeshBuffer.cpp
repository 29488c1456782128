/*
 * Holds the vertex streams and index range of one drawable piece of a mesh, and can build them
 * from a primitive group of loaded geometry data. The loading path finds the group's record,
 * gathers its inputs, checks their ranges against the data and the buffers, and then describes
 * each input as a vertex stream. A refused group still gets a streams object, made from the extra
 * attributes. The buffer also manages the lifetime of an attached draw cache.
 */
#include "tessel/scene/CMeshBuffer.h"

#include <atomic>
#include <cstring>
#include <new>

#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/scene/IMeshBufferListener.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IDrawCache.h"
#include "tessel/video/SVertexStreamDescription.h"
#include "zkf/core/Assert.h"
#include "zkf/core/LittleEndian.h"

// The two missing-buffer reports keep one fixed position each, the one the
// developer tools list them by, so that an answer silencing one and a filter
// on its position survive edits of this file.
#define TESSEL_MESH_BUFFER_CHECK(cond, line, text)                                                                  \
    do {                                                                                                            \
        static std::atomic<bool> meshBufferCheckNeverAgain_{false};                                                 \
        if (!meshBufferCheckNeverAgain_.load(std::memory_order_relaxed) && !(cond) && ::zkf::AreAssertsEnabled()) { \
            ::zkf::detail::OnAssertResult(::zkf::Assert(kMeshBufferCheckSource, line, "%s", text),                  \
                                          meshBufferCheckNeverAgain_);                                              \
        }                                                                                                           \
    } while (0)

namespace tessel::scene {

namespace {

namespace meshlay = collada::res::layout;

constexpr const char* kMeshBufferCheckSource = "source/tessel/scene/CMeshBuffer";

// Mesh data as loaded from a file: every offset in it is checked against its
// size before anything is read.
class CMeshDataView {
public:
    // Null data counts as size 0, so the checks below turn down each read without a separate null
    // test.
    CMeshDataView(const u8* data, u32 size) : m_data(data), m_size(data != nullptr ? size : 0) {}

    bool word(u64 offset, u32& out) const
    {
        // The 64-bit sum cannot wrap for an offset near the top of the 32-bit range. With 8 bytes
        // of data, offset 4 is readable and offset 5 is not.
        if (offset + 4 > m_size) {
            return false;
        }
        out = zkf::ReadLe32(m_data + offset);
        return true;
    }
    // The data offset that the self-relative offset at `field` names, when
    // `size` bytes there lie inside the data; 0 (never a valid target of a
    // field) otherwise.
    u32 target(u32 field, u32 size) const
    {
        u32 relative = 0;
        if (!word(field, relative) || relative == 0) {
            return 0;
        }
        // The relative offset is signed and may point backwards: a field at 100 holding -40 names
        // offset 60.
        const s64 at = static_cast<s64>(field) + static_cast<s32>(relative);
        return at > 0 && at + size <= m_size ? static_cast<u32>(at) : 0;
    }
    // Element `index` of the counted array whose self-relative half is at
    // `field` (its count in the word before), of `size`-byte elements.
    u32 element(u32 field, u32 index, u32 size) const
    {
        u32 count = 0;
        if (!word(field - 4, count) || index >= count) {
            return 0;
        }
        const u32 first = target(field, size);
        // Computed in 64 bits so that a large index cannot wrap back into the data. With the first
        // element at 64, index 3 of 4-byte elements lies at 76 and needs at least 80 bytes of
        // data.
        const u64 at = first + static_cast<u64>(index) * size;
        return first != 0 && at + size <= m_size ? static_cast<u32>(at) : 0;
    }
    // Does no check of its own: the offset must be a nonzero result of target or element.
    const u8* at(u32 offset) const { return m_data + offset; }

private:
    const u8* m_data;
    u32 m_size;
};

// How one input of a group becomes a stream entry.
struct SMeshInput {
    u16 attribute;
    // Index into the geometry's parallel input arrays; one number selects the stride, offset,
    // type, component count and decode.
    s8 number;
    u32 stride = 0;
    u32 offset = 0;
    u32 valueType = 0;
    u32 componentCount = 0;
    u32 decode = 0;  // data offset of the scale and offset, 0 for none
};

// The group's inputs in stream order: position, texture coordinates, normal,
// colours, tangents, binormals, skin weights, skin indices; lists end at
// their first negative input number.
u32 collectMeshInputs(const u8* part, SMeshInput* out)
{
    // The output must have room for 18 inputs: 1 position, 4 texture coordinates, 1 normal, 2
    // colours, 4 tangents, 4 binormals, 1 weights and 1 indices.
    u32 count = 0;
    const auto add = [&](u16 attribute, u32 offset) {
        // The byte is read as signed, so 0xFF becomes -1 and means the input is absent.
        const auto number = static_cast<s8>(part[offset]);
        if (number < 0) {
            return false;
        }
        out[count++] = SMeshInput{attribute, number};
        return true;
    };
    const auto addList = [&](u16 firstAttribute, u32 offset) {
        // The condition does the work: add is called for up to four consecutive attributes and its
        // false result ends the list.
        for (u16 k = 0; k < 4 && add(static_cast<u16>(firstAttribute + k), offset + k); ++k) {}
    };
    add(video::EVA_POSITION, meshlay::MeshPartPosition);
    addList(video::EVA_TEXCOORD0, meshlay::MeshPartTexCoords);
    add(video::EVA_NORMAL, meshlay::MeshPartNormal);
    // The two colours are tested separately, so the second can be present without the first.
    add(video::EVA_COLOR0, meshlay::MeshPartColors);
    add(video::EVA_COLOR1, meshlay::MeshPartColors + 1);
    addList(video::EVA_TANGENT0, meshlay::MeshPartTangents);
    addList(video::EVA_BINORMAL0, meshlay::MeshPartBinormals);
    add(video::EVA_SKIN_WEIGHTS, meshlay::MeshPartSkinWeights);
    add(video::EVA_SKIN_INDICES, meshlay::MeshPartSkinIndices);
    return count;
}

// Primitive kinds of groups: triangles, triangle strip, lines, line strip,
// line loop.
constexpr u16 kGroupPrimitiveTypes[] = {video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, video::EPT_LINES,
                                        video::EPT_LINE_STRIP, video::EPT_LINE_LOOP};

// One stream description per attribute, from the calling thread's scratch
// heap (the general heap when that is full): building a buffer must not
// fail for want of scratch memory.
class CScratchStreamDescriptions {
public:
    CScratchStreamDescriptions()
    {
        // The fallback setting belongs to the thread, so the guard puts the caller's value back
        // when the constructor ends.
        const core::ScopedThreadFlagRestore restore;
        core::setProcessBufferHeapFallbackEnabled(true);
        void* block = core::allocProcessBuffer(sizeof(video::SVertexStreamDescription) * video::EVA_COUNT);
        // If both heaps fail, the pointer stays null, and users of get must test for that.
        if (block != nullptr) {
            m_items = static_cast<video::SVertexStreamDescription*>(block);
            for (u32 i = 0; i < video::EVA_COUNT; ++i) {
                new (m_items + i) video::SVertexStreamDescription();
            }
        }
    }
    ~CScratchStreamDescriptions()
    {
        if (m_items != nullptr) {
            for (u32 i = 0; i < video::EVA_COUNT; ++i) {
                m_items[i].~SVertexStreamDescription();
            }
            core::releaseProcessBuffer(m_items);
        }
    }
    // A copy would destroy the descriptions and release the block a second time.
    CScratchStreamDescriptions(const CScratchStreamDescriptions&) = delete;
    CScratchStreamDescriptions& operator=(const CScratchStreamDescriptions&) = delete;

    video::SVertexStreamDescription* get() const { return m_items; }

private:
    video::SVertexStreamDescription* m_items = nullptr;
};

}  // namespace

CMeshBuffer::CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& vertexStreams,
                         const video::SIndexStream& indexStream, u8 flag)
    : m_vertexStreams(vertexStreams), m_indexStream(indexStream), m_flag(flag)
{
}

CMeshBuffer::CMeshBuffer(u32 attributeMask, const video::SIndexStream& indexStream, u8 flag)
    : m_indexStream(indexStream), m_flag(flag)
{
    video::createVertexStreams(m_vertexStreams, attributeMask);
}

// Validates the whole group before creating its real streams, so a refusal never leaves some
// inputs filled in and others not. The record is found first, then each input is resolved and
// checked, then the index range. Only after that are the streams created, described and flagged.
CMeshBuffer::CMeshBuffer(const collada::CColladaResFile& file, const u8* geometry, u32 geometrySize, u32 group,
                         u32 extraAttributeMask)
    : m_flag(0)
{
    const CMeshDataView data(geometry, geometrySize);
    m_indexStream.IndexType = video::EIT_16BIT;
    // Refused groups draw nothing: no index buffer, no vertices.
    const auto refuse = [&] { video::createVertexStreams(m_vertexStreams, extraAttributeMask); };

    const u32 part = data.element(meshlay::MeshParts + 4, group, meshlay::MeshPartSize);
    if (part == 0) {
        ZKF_ASSERT_MSG(false, "the geometry has no primitive group %u", group);
        refuse();
        return;
    }
    const u8* record = data.at(part);
    const u32 kind = zkf::ReadLe32(record + meshlay::MeshPartKind);
    if (kind < ZKF_ASIZEOF(kGroupPrimitiveTypes)) {
        m_indexStream.PrimitiveType = kGroupPrimitiveTypes[kind];
    }
    u32 vertexHandle = 0;
    data.word(meshlay::MeshVertexBuffer, vertexHandle);
    const boost::intrusive_ptr<video::IBuffer> indexBuffer =
        file.getBuffer(zkf::ReadLe32(record + meshlay::MeshPartIndexBuffer));
    const boost::intrusive_ptr<video::IBuffer> vertexBuffer = file.getBuffer(vertexHandle);
    // A missing buffer is reported but does not refuse the group: the size checks below skip a
    // null buffer and the rest of the layout is still built.
    TESSEL_MESH_BUFFER_CHECK(indexBuffer != nullptr, 70, "index buffer is expected to be already created");
    TESSEL_MESH_BUFFER_CHECK(vertexBuffer != nullptr, 71, "vertex buffer is expected to be already created");
    if (kind >= ZKF_ASIZEOF(kGroupPrimitiveTypes)) {
        ZKF_ASSERT_MSG(false, "primitive group %u has the unknown kind %u", group, kind);
        refuse();
        return;
    }

    SMeshInput inputs[video::EVA_COUNT];
    const u32 inputCount = collectMeshInputs(record, inputs);
    const u32 smallest = zkf::ReadLe32(record + meshlay::MeshPartSmallest);
    const u32 largest = zkf::ReadLe32(record + meshlay::MeshPartLargest);
    const u32 indexCount = zkf::ReadLe32(record + meshlay::MeshPartIndexCount);
    // Both ends are inclusive, so 10 to 14 is 5 vertices. The 64-bit result can hold the full
    // range of 2^32 vertices, which is refused below.
    const u64 vertexCount = static_cast<u64>(largest) - smallest + 1;
    u32 mask = 0;
    for (u32 i = 0; i < inputCount; ++i) {
        SMeshInput& input = inputs[i];
        const auto number = static_cast<u32>(input.number);
        // The two arrays pair up by position, and the decode entry must stay last because the loop
        // treats the final field specially.
        const u32 fields[] = {meshlay::MeshStrides, meshlay::MeshInputOffsets, meshlay::MeshValueTypes,
                              meshlay::MeshComponentCounts, meshlay::MeshDecodes};
        u32* values[] = {&input.stride, &input.offset, &input.valueType, &input.componentCount, &input.decode};
        bool found = true;
        for (u32 f = 0; f < ZKF_ASIZEOF(fields); ++f) {
            const u32 element = data.element(fields[f], number, 4);
            found = found && element != 0 && data.word(element, *values[f]);
            // The word just read is replaced by the offset it points to, or by 0 when it names no
            // valid record. A zero here means no decoding and does not refuse the input.
            if (f == ZKF_ASIZEOF(fields) - 1 && found) {
                // The decode element is itself a self-relative offset.
                input.decode = data.target(element, meshlay::MeshDecodeSize);
            }
        }
        // Stride and component count are kept to 16 bits, the width the stream description is
        // given later.
        input.stride &= 0xFFFF;
        input.componentCount &= 0xFFFF;
        const u32 componentSize = video::getComponentTypeSize(input.valueType);
        if (!found || componentSize == 0) {
            ZKF_ASSERT_MSG(false, "input %u of primitive group %u is not in the geometry", number, group);
            refuse();
            return;
        }
        // Every vertex of the range must lie inside the vertex data.
        const u64 end = input.offset + static_cast<u64>(input.stride) * largest +
                        static_cast<u64>(input.componentCount) * componentSize;
        // The end is that of the last vertex: offset 12, stride 32, largest 9 and three 4-byte
        // components give 12 + 288 + 12 = 312 bytes.
        if (largest < smallest || (vertexBuffer && end > vertexBuffer->getSize())) {
            ZKF_ASSERT_MSG(false, "vertices %u to %u of primitive group %u are not in the geometry", smallest, largest,
                           group);
            refuse();
            return;
        }
        mask |= 1u << input.attribute;
    }
    // Repeated outside the loop for a group without inputs, where the check above never runs.
    if (largest < smallest || vertexCount > 0xFFFFFFFFu) {
        ZKF_ASSERT_MSG(false, "vertices %u to %u of primitive group %u are not in the geometry", smallest, largest,
                       group);
        refuse();
        return;
    }
    // 65535 vertices still use 16-bit indices, the highest being 65534; one vertex more switches
    // to 32 bits and doubles the bytes needed per index.
    const u16 indexType = vertexCount <= 0xFFFF ? video::EIT_16BIT : video::EIT_32BIT;
    const u64 indexBytes = static_cast<u64>(indexCount) * (indexType == video::EIT_16BIT ? 2 : 4);
    if (indexBuffer && indexBytes > indexBuffer->getSize()) {
        ZKF_ASSERT_MSG(false, "%u indices of primitive group %u are not in its index buffer", indexCount, group);
        refuse();
        return;
    }
    // The vertex range starts at 0 rather than at the smallest vertex, because each stream below
    // already begins at that vertex.
    m_indexStream = video::SIndexStream(indexBuffer, 0, indexCount, 0, static_cast<u32>(vertexCount), indexType,
                                        m_indexStream.PrimitiveType);

    if (!video::createVertexStreams(m_vertexStreams, mask | extraAttributeMask)) {
        return;
    }
    CScratchStreamDescriptions scratch;
    video::SVertexStreamDescription* descriptions = scratch.get();
    if (descriptions == nullptr) {
        return;
    }
    video::CVertexStreams& streams = *m_vertexStreams;
    u16 flags = 0;
    for (u32 i = 0; i < inputCount; ++i) {
        const SMeshInput& input = inputs[i];
        // Placed by attribute, so that extra attributes anywhere in the
        // order keep their own (empty) entries.
        video::SVertexStream* entry = streams.getStream(input.attribute);
        // The end pointer means the streams have no entry for this attribute.
        if (entry == streams.getStreamsEnd()) {
            continue;
        }
        // The description takes the same position as its stream entry. The byte offset skips the
        // vertices before the range: stride 32, smallest 10 and offset 12 give 332.
        descriptions[entry - streams.getStreams()] =
            video::SVertexStreamDescription(vertexBuffer, input.stride * smallest + input.offset, input.valueType,
                                            static_cast<u16>(input.componentCount), static_cast<u16>(input.stride));
        // Positions decode through record 0, texture coordinate set k
        // through record 1 + k (the attribute's own number).
        const u32 set = input.attribute;
        // With two texture coordinate sets, attributes 1 and 2 can be decoded and 3 cannot. Other
        // kinds of input ignore their decode record.
        const bool decodable =
            set == video::EVA_POSITION || (set <= video::EVA_TEXCOORD0 + 3 && set <= streams.getTexCoordSetCount());
        if (input.decode != 0 && decodable) {
            video::CVertexStreams::SScaleOffset& decode = streams.getScaleOffsets()[set];
            const u8* values = data.at(input.decode);
            float* targets[] = {&decode.Scale.X,  &decode.Scale.Y,  &decode.Scale.Z,
                                &decode.Offset.X, &decode.Offset.Y, &decode.Offset.Z};
            for (u32 c = 0; c < 6; ++c) {
                // The record holds six little-endian floats, scale then offset. Copying the bits
                // avoids any need for aligned data or a host of the same byte order.
                const u32 bits = zkf::ReadLe32(values + 4 * c);
                std::memcpy(targets[c], &bits, 4);
            }
            // Each decoded set has its own flag bit, the position bit shifted up by the attribute
            // number.
            flags |= static_cast<u16>(video::CVertexStreams::EVSF_POSITION_SCALE_OFFSET << set);
        }
    }
    // The mask leaves out the extra attributes, whose descriptions were never filled in.
    streams.setStreamsFromDescriptions(descriptions, mask, false);
    streams.setVertexCount(static_cast<u32>(vertexCount));
    // Adds the decode bits to the flags the streams already carry.
    streams.setFlags(static_cast<u16>(streams.getFlags() | flags));
}

CMeshBuffer::~CMeshBuffer()
{
    // Deletes the cache only when this buffer owns it; onPreDelete merely releases the cache's
    // resources.
    if (m_ownsDrawCache) {
        delete m_drawCache;
    }
}

void CMeshBuffer::onPreDelete()
{
    // The listener hears of the deletion first, before the draw cache gives up its resources.
    if (m_listener != nullptr) {
        m_listener->onMeshBufferDeleted(this);
    }
    if (m_drawCache != nullptr) {
        m_drawCache->releaseResources();
    }
}

boost::intrusive_ptr<CMeshBuffer> CMeshBuffer::clone() const
{
    // The copy gets its own clone of the streams, while the listener, material and draw cache are
    // not passed on.
    boost::intrusive_ptr<video::CVertexStreams> streams = m_vertexStreams ? m_vertexStreams->clone() : nullptr;
    return new CMeshBuffer(streams, m_indexStream, m_flag);
}

void CMeshBuffer::setDrawCache(video::IDrawCache* cache)
{
    // Setting the current cache again must return early, or an owned cache would be deleted and
    // then kept as a dangling pointer.
    if (cache == m_drawCache) {
        return;
    }
    if (m_ownsDrawCache) {
        delete m_drawCache;
    }
    m_drawCache = cache;
    // The buffer takes ownership: the caller must not delete the cache, and the next different
    // cache or the destructor will. Passing null drops the current one.
    m_ownsDrawCache = true;
}

void CMeshBuffer::setMaterial(const boost::intrusive_ptr<video::CMaterial>& material)
{
    m_material = material;
}

}  // namespace tessel::scene
