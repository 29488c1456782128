/*
 * Keeps a set of vertex streams in one memory block: the object, then one stream per bit of the
 * attribute mask, then the scale and offset records. The createVertexStreams overloads narrow
 * their arguments down to the one that allocates the block, and intrusive_ptr_release destroys and
 * frees it. Streams are laid out in ascending attribute order, which getStream and the copying in
 * setStreams depend on. m_flags caches facts about the buffers, so code that changes a stream's
 * buffer has to refresh it.
 */
#include "tessel/video/CVertexStreams.h"

#include <bit>
#include <new>

#include "tessel/video/SMappedVertexStream.h"
#include "tessel/video/SVertexStreamDescription.h"
#include "tessel/video/VertexBoundingBox.h"
#include "zkf/core/Assert.h"
#include "zkf/mem/MemoryImpl.h"

namespace tessel::video {

namespace {

// The tracker files vertex-stream sets under this allocation flag.
constexpr uint32_t kVertexStreamsAllocFlags = 0x1000;

// Bits 1 to 14 are the texture coordinates and bits 15 to 29 the attributes from Normal to
// InstanceId, matching the order of kDefaultLayouts; bit 0 is the position.
constexpr u32 kTexCoordBits = 0x7FFE;
constexpr u32 kOtherAttributeBits = 0x3FFF8000;

// The object's size is rounded up to the stream alignment, so that the array behind it starts
// aligned: 50 bytes with an alignment of 8 would become 56.
constexpr size_t kHeaderSize =
    (sizeof(CVertexStreams) + alignof(SVertexStream) - 1) / alignof(SVertexStream) * alignof(SVertexStream);

// The records start right where the last stream ends, so they are aligned only if a stream's size
// is a multiple of their alignment.
static_assert(sizeof(SVertexStream) % alignof(CVertexStreams::SScaleOffset) == 0);

struct SDefaultLayout {
    u8 Type;
    u8 Count;
};

// Indexed by attribute.
constexpr SDefaultLayout kDefaultLayouts[EVA_COUNT] = {
    {ECT_FLOAT, 3},  // Position
    {ECT_FLOAT, 2},         {ECT_FLOAT, 2},         {ECT_FLOAT, 2}, {ECT_FLOAT, 2},
    {ECT_FLOAT, 2},         {ECT_FLOAT, 2},  // TexCoord0-5
    {ECT_FLOAT, 2},         {ECT_FLOAT, 2},         {ECT_FLOAT, 2}, {ECT_FLOAT, 2},
    {ECT_FLOAT, 2},         {ECT_FLOAT, 2},                                          // TexCoord6-11
    {ECT_FLOAT, 2},         {ECT_FLOAT, 2},                                          // TexCoord12-13
    {ECT_FLOAT, 3},                                                                  // Normal
    {ECT_UNSIGNED_BYTE, 4}, {ECT_UNSIGNED_BYTE, 4},                                  // Color0-1
    {ECT_FLOAT, 3},         {ECT_FLOAT, 3},         {ECT_FLOAT, 3}, {ECT_FLOAT, 3},  // Tangent0-3
    {ECT_FLOAT, 3},         {ECT_FLOAT, 3},         {ECT_FLOAT, 3}, {ECT_FLOAT, 3},  // Binormal0-3
    {ECT_FLOAT, 4},                                                                  // SkinWeights
    {ECT_UNSIGNED_BYTE, 4},                                                          // SkinIndices
    {ECT_FLOAT, 4},                                                                  // Custom
    {ECT_UNSIGNED_BYTE, 1},                                                          // InstanceId
};

bool hasAttribute(u32 mask, u32 attribute)
{
    return attribute < 32 && (mask & (1u << attribute)) != 0;
}

}  // namespace

u16 getDefaultComponentType(u32 attribute)
{
    return attribute < EVA_COUNT ? kDefaultLayouts[attribute].Type : static_cast<u16>(ECT_NONE);
}

u16 getDefaultComponentCount(u32 attribute)
{
    return attribute < EVA_COUNT ? kDefaultLayouts[attribute].Count : 0;
}

// The arrays are addressed past the end of the object, so it may only be constructed in a block
// sized by createVertexStreams, never on the stack or as a member. Both flags start set, which
// holds for a set that has no buffers yet.
CVertexStreams::CVertexStreams(u32 vertexCount, u32 attributeMask, u8 texCoordSetCount, u8 streamCount,
                               const SVertexStream* sourceStreams, const SScaleOffset* sourceRecords)
    : m_attributeMask(attributeMask),
      m_vertexCount(vertexCount),
      m_texCoordSetCount(texCoordSetCount),
      m_streamCount(streamCount),
      m_flags(EVSF_SINGLE_BUFFER | EVSF_CLIENT_DATA)
{
    unsigned char* block = reinterpret_cast<unsigned char*>(this);
    m_streams = reinterpret_cast<SVertexStream*>(block + kHeaderSize);
    m_records = reinterpret_cast<SScaleOffset*>(m_streams + streamCount);

    u32 remainingBits = attributeMask;
    for (u32 i = 0; i < streamCount; ++i) {
        if (sourceStreams != nullptr) {
            new (m_streams + i) SVertexStream(sourceStreams[i]);
            continue;
        }
        SVertexStream* entry = new (m_streams + i) SVertexStream();
        // Takes the lowest remaining bit and then clears it, which yields the ascending order:
        // mask 0x8003 gives attributes 0, 1 and 15.
        entry->Attribute = static_cast<u16>(std::countr_zero(remainingBits));
        remainingBits &= remainingBits - 1;
    }
    // There is one record more than there are texture coordinate sets, because record 0 belongs to
    // the positions.
    for (u32 i = 0; i <= texCoordSetCount; ++i) {
        new (m_records + i) SScaleOffset(sourceRecords != nullptr ? sourceRecords[i] : SScaleOffset{});
    }
}

CVertexStreams::~CVertexStreams()
{
    // The streams were built by placement new, so they must be destroyed by hand for their buffer
    // references to be released.
    for (u32 i = 0; i < m_streamCount; ++i) {
        m_streams[i].~SVertexStream();
    }
}

void intrusive_ptr_release(const CVertexStreams* streams)
{
    if (!streams->drop()) {
        return;
    }
    CVertexStreams* mutableStreams = const_cast<CVertexStreams*>(streams);
    // A plain delete would not do: the memory came from MemoryImpl as one block, so destruction
    // and freeing are separate steps.
    mutableStreams->~CVertexStreams();
    MemoryImpl::Free(mutableStreams);
}

bool createVertexStreams(boost::intrusive_ptr<CVertexStreams>& out, u32 vertexCount, u32 attributeMask,
                         u32 texCoordSetCount, u32 streamCount, const SVertexStream* sourceStreams,
                         const CVertexStreams::SScaleOffset* sourceRecords)
{
    // A failed call therefore leaves out null. The source arrays must not belong to a set that
    // only out keeps alive, since it would be freed here before being read.
    out.reset();
    // The constructor uses up one mask bit per stream, so the count has to equal the number of set
    // bits; with more streams it would run out of bits.
    if (texCoordSetCount > MAX_TEXCOORD_SET_COUNT || streamCount != static_cast<u32>(std::popcount(attributeMask))) {
        ZKF_ASSERT_MSG(false, "vertex streams of mask 0x%x cannot have %u entries and %u texture coordinate sets",
                       attributeMask, streamCount, texCoordSetCount);
        return false;
    }
    const size_t size = kHeaderSize + streamCount * sizeof(SVertexStream) +
                        (texCoordSetCount + 1) * sizeof(CVertexStreams::SScaleOffset);
    void* block = MemoryImpl::AllocWithFlags(size, kVertexStreamsAllocFlags);
    if (block == nullptr) {
        return false;
    }
    out.reset(new (block) CVertexStreams(vertexCount, attributeMask, static_cast<u8>(texCoordSetCount),
                                         static_cast<u8>(streamCount), sourceStreams, sourceRecords));
    return true;
}

bool createVertexStreams(boost::intrusive_ptr<CVertexStreams>& out, u32 texCoordSetCount, u32 attributeMask)
{
    if (texCoordSetCount > MAX_TEXCOORD_SET_COUNT) {
        out.reset();
        ZKF_ASSERT_MSG(false, "%u texture coordinate sets asked, at most %u exist", texCoordSetCount,
                       MAX_TEXCOORD_SET_COUNT);
        return false;
    }
    // The position is always included, and texture coordinate bits come from the count alone, not
    // from attributeMask. Two sets and a mask of 0x8000 give 1 | 6 | 0x8000, which is 0x8007.
    const u32 mask = 1u | (((1u << texCoordSetCount) - 1u) << 1) | (attributeMask & kOtherAttributeBits);
    return createVertexStreams(out, 0, mask, texCoordSetCount, static_cast<u32>(std::popcount(mask)), nullptr, nullptr);
}

bool createVertexStreams(boost::intrusive_ptr<CVertexStreams>& out, u32 attributeMask)
{
    // Only the number of texture coordinate bits survives, so they are packed from the first set
    // up: mask 0x5 has one such bit, at position 2, and yields 0x3.
    return createVertexStreams(out, static_cast<u32>(std::popcount(attributeMask & kTexCoordBits)), attributeMask);
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::clone() const
{
    boost::intrusive_ptr<CVertexStreams> copy;
    if (createVertexStreams(copy, m_vertexCount, m_attributeMask, m_texCoordSetCount, m_streamCount, m_streams,
                            m_records)) {
        // The constructor starts with its default flags, which need not hold for the copied
        // buffers.
        copy->m_flags = m_flags;
    }
    return copy;
}

// Walks forward from the given stream, or from the first when it is null, and stops at the first
// attribute that is not lower. A miss returns the end of the array, not null. Passing the last hit
// lets a run of ascending lookups go through the array once.
SVertexStream* CVertexStreams::getStream(u32 attribute, SVertexStream* from)
{
    SVertexStream* const end = getStreamsEnd();
    SVertexStream* entry = from != nullptr ? from : m_streams;
    while (entry < end && entry->Attribute < attribute) {
        ++entry;
    }
    return entry < end && entry->Attribute == attribute ? entry : end;
}

const SVertexStream* CVertexStreams::getStream(u32 attribute, const SVertexStream* from) const
{
    return const_cast<CVertexStreams*>(this)->getStream(attribute, const_cast<SVertexStream*>(from));
}

bool CVertexStreams::setStream(u32 index, const SVertexStream& stream, bool notSingle)
{
    if (index >= m_streamCount) {
        ZKF_ASSERT_MSG(false, "vertex stream %u set in a set of %u streams", index, static_cast<u32>(m_streamCount));
        return false;
    }
    m_streams[index] = stream;
    updateSingleBufferFlag(notSingle);
    return true;
}

void CVertexStreams::updateSingleBufferFlag(bool notSingle)
{
    // With notSingle the caller already knows the answer, so the flag is cleared without a scan. A
    // set with no buffers at all ends up with the flag set.
    m_flags = static_cast<u16>(m_flags & ~EVSF_SINGLE_BUFFER);
    if (notSingle) {
        return;
    }
    const IBuffer* previous = nullptr;
    for (u32 i = 0; i < m_streamCount; ++i) {
        const IBuffer* current = m_streams[i].Buffer.get();
        if (previous != nullptr && current != nullptr && previous != current) {
            return;
        }
        previous = current;
    }
    m_flags = static_cast<u16>(m_flags | EVSF_SINGLE_BUFFER);
}

u32 CVertexStreams::setStreams(const CVertexStreams& source, u32 attributeMask, s32 offsetDelta, bool notSingle)
{
    // Only attributes present in both sets remain, so the two lookups below cannot miss and their
    // results are used without a check.
    const u32 taken = attributeMask & source.m_attributeMask & m_attributeMask;
    if (taken == 0) {
        return 0;
    }
    SVertexStream* target = m_streams;
    const SVertexStream* from = source.m_streams;
    // Bits are taken from the lowest up, so both positions only ever move forward through their
    // sorted arrays.
    for (u32 remaining = taken; remaining != 0; remaining &= remaining - 1) {
        const u32 attribute = static_cast<u32>(std::countr_zero(remaining));
        target = getStream(attribute, target);
        from = source.getStream(attribute, from);
        *target = *from;
        // A negative delta works through unsigned wraparound: offset 32 with a delta of -12
        // becomes 20.
        target->Offset += static_cast<u32>(offsetDelta);
    }
    updateSingleBufferFlag(notSingle);
    return taken;
}

u16 CVertexStreams::setInterleavedStreams(const boost::intrusive_ptr<IBuffer>& buffer, u32 attributeMask,
                                          bool keepOthers, bool notSingle)
{
    u32 offset = 0;
    // This pass lays out the chosen attributes with their default types. The stride is known only
    // once all are placed, so a second pass fills it in. Position, Normal and Color0 take 12, 12
    // and 4 bytes, giving offsets 0, 12 and 24 and a stride of 28.
    for (u32 i = 0; i < m_streamCount; ++i) {
        SVertexStream& entry = m_streams[i];
        if (!hasAttribute(attributeMask, entry.Attribute)) {
            if (!keepOthers) {
                entry.clear();
            }
            continue;
        }
        const u16 type = getDefaultComponentType(entry.Attribute);
        const u16 count = getDefaultComponentCount(entry.Attribute);
        entry = SVertexStream(buffer, offset, type, count, 0);
        offset += count * getComponentTypeSize(type);
    }
    const u16 stride = static_cast<u16>(offset);
    for (u32 i = 0; i < m_streamCount; ++i) {
        if (hasAttribute(attributeMask, m_streams[i].Attribute)) {
            m_streams[i].Stride = stride;
        }
    }
    if (keepOthers) {
        updateSingleBufferFlag(notSingle);
    } else {
        // The other streams were cleared and the chosen ones share the given buffer, so no scan is
        // needed and notSingle has no effect.
        m_flags = static_cast<u16>(m_flags | EVSF_SINGLE_BUFFER);
    }
    return stride;
}

u32 CVertexStreams::setStreamsFromDescriptions(const SVertexStreamDescription* descriptions, u32 attributeMask,
                                               bool notSingle)
{
    const u32 set = attributeMask & m_attributeMask;
    for (u32 i = 0; i < m_streamCount; ++i) {
        if (hasAttribute(set, m_streams[i].Attribute)) {
            // Descriptions are matched by stream index, not by attribute, so the array must reach
            // at least to the last stream being set. Streams outside the mask are cleared, not
            // kept.
            m_streams[i] = descriptions[i].toStream();
        } else {
            m_streams[i].clear();
        }
        updateSingleBufferFlag(notSingle);
    }
    return set;
}

core::aabbox3df& CVertexStreams::computeBoundingBox(u32 first, u32 end, core::aabbox3df& box) const
{
    // Every early return below hands back this box, collapsed at the origin.
    box.reset(0.f, 0.f, 0.f);
    if (m_streamCount == 0) {
        return box;
    }
    // Attribute 0 sorts first, so a set that has positions keeps them in stream 0.
    const SVertexStream& positions = m_streams[0];
    {
        SMappedVertexStream mapped(positions, EBMA_READ, 0);
        if (mapped.getData() == nullptr || end <= first) {
            return box;
        }
        // The last vertex needs only its position bytes, not a whole stride: offset 0, stride 20,
        // end 100 and three floats give 99 * 20 + 12 = 1992. The check above ensures end is at
        // least 1, so end - 1 cannot wrap, and the sum is made in 64 bits.
        const u64 lastByte = positions.Offset + static_cast<u64>(end - 1) * positions.Stride +
                             static_cast<u64>(std::min<u32>(positions.ComponentCount, 3)) *
                                 getComponentTypeSize(positions.ComponentType);
        if (lastByte > positions.Buffer->getSize()) {
            ZKF_ASSERT_MSG(false, "bounding box of vertices [%u, %u) reaches past a buffer of %u bytes", first, end,
                           positions.Buffer->getSize());
            return box;
        }
        video::computeBoundingBox(mapped.getData() + static_cast<size_t>(first) * positions.Stride,
                                  positions.ComponentType, positions.ComponentCount, positions.Stride, end - first,
                                  box);
    }
    // The box was measured on stored values, so its corners are converted like a position: a
    // stored 2 with scale 0.5 and offset 1 becomes 2. The edges keep their order only if no scale
    // is negative.
    if ((m_flags & EVSF_POSITION_SCALE_OFFSET) != 0) {
        const SScaleOffset& record = m_records[0];
        box.MinEdge = box.MinEdge * record.Scale + record.Offset;
        box.MaxEdge = box.MaxEdge * record.Scale + record.Offset;
    }
    return box;
}

void CVertexStreams::updateFlags(bool notSingle)
{
    updateSingleBufferFlag(notSingle);
    // The setters above refresh only the single-buffer flag, so this is where the client data flag
    // is brought up to date. It is assumed set until a buffer without client data turns up;
    // streams without a buffer do not count against it.
    m_flags = static_cast<u16>(m_flags | EVSF_CLIENT_DATA);
    for (u32 i = 0; i < m_streamCount; ++i) {
        const IBuffer* buffer = m_streams[i].Buffer.get();
        if (buffer != nullptr && buffer->getClientData() == nullptr) {
            m_flags = static_cast<u16>(m_flags & ~EVSF_CLIENT_DATA);
            return;
        }
    }
}

}  // namespace tessel::video
