// The combined buffers of the segmented mesh: grouping the shown variants'
// buffers, the interleaved layout, copying the members in and sharing the
// result through the process-wide cache.
#include <algorithm>
#include <cstring>
#include <memory>

#include "tessel/collada/CSegmentedMesh.h"
#include "tessel/collada/ISkinTechnique.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SRenderPass.h"
#include "zkf/app/App.h"

namespace tessel::collada {

namespace {

// rebuild gives a group's members a weight count and a joint palette offset only when both of
// these bits are in its static mask; one without the other does not count as skinning data.
constexpr u32 SkinMask = (1u << video::EVA_SKIN_WEIGHTS) | (1u << video::EVA_SKIN_INDICES);
// What a processor-skinned group keeps static: all but the positions,
// normals, tangents and binormals the skinning writes.
constexpr u32 CpuStaticMask = 0xFC037FFEu;
// Handed to isBatchCompatible as its excluded argument, so it loosens the parameter comparison
// only; passes, shaders and render states must still match.
constexpr u64 BatchComparisonFlags = 0x22000;

// Whether the calling thread may call GL: the framework knows which threads
// hold one of its contexts.
bool segmentedContextIsCurrent()
{
    // No application object yet counts as no context. The answer then leads buildGroupBuffers to
    // skip the binds and keep the client copies.
    const zkf::App* application = zkf::App::GetInstance();
    return application != nullptr && application->IsContextCurrent();
}

u32 roundUp(u32 value, u32 alignment)
{
    // Works for any non-zero alignment, not just powers of two: 13 with alignment 4 gives 16 / 4 *
    // 4 = 16, and 12 stays 12 because 15 / 4 is 3.
    return (value + alignment - 1) / alignment * alignment;
}

u32 techniqueAttributes(const video::CMaterial* material)
{
    // The result is the union over the passes of the material's current technique. Zero stands
    // both for a missing material or renderer and for programs that name no attributes, and
    // rebuild treats the two alike by falling back to what the members have.
    const video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    if (renderer == nullptr) {
        return 0;
    }
    const u8 technique = material->getTechnique();
    u32 mask = 0;
    for (u8 p = 0; p < renderer->getPassCount(technique); ++p) {
        const video::SRenderPass* pass = renderer->getPass(technique, p);
        // A pass without a program adds nothing, so one unset pass does not hide what the others
        // read.
        if (pass != nullptr && pass->program != nullptr) {
            mask |= pass->program->getVertexAttributeMask();
        }
    }
    return mask;
}

// The joint matrices the material's shader holds: the array size of its
// "Bone Matrices" parameter, capped with everything else at 256.
u32 boneMatrixCapacity(const video::CMaterial* material)
{
    const video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    const u16 id =
        renderer != nullptr ? renderer->getParameterID("Bone Matrices") : video::CMaterialRenderer::INVALID_ID;
    const video::SShaderParameterDef* def =
        id != video::CMaterialRenderer::INVALID_ID ? renderer->getParameterDef(id) : nullptr;
    // A material without the parameter is not limited by its shader and gets the general maximum.
    // A larger array is returned as it is; groupLayoutParts applies the cap.
    return def != nullptr ? def->arraySize : MaxCombinedJoints;
}

bool materialsCompatible(const video::CMaterial* a, const video::CMaterial* b)
{
    // The pointer test comes first so that two parts without a material can still share a group,
    // and so that a material matches itself even where isBatchCompatible would refuse it, for
    // instance with no passes in its technique.
    if (a == b) {
        return true;
    }
    return a != nullptr && b != nullptr &&
           isBatchCompatible(*a, a->getTechnique(), *b, b->getTechnique(), BatchComparisonFlags);
}

u32 trianglesPerPrimitive(u32 type)
{
    // Zero means the member adds vertices but no indices, and its index copy is skipped. Quads
    // count as two triangles, so a copy is attempted for them; copyTriangles refuses quads, which
    // turns such a member into a reported failure instead of a silent gap.
    switch (type) {
    case video::EPT_TRIANGLES:
    case video::EPT_TRIANGLE_STRIP:
    case video::EPT_TRIANGLE_FAN:
        return 1;
    case video::EPT_QUADS:
    case video::EPT_QUAD_STRIP:
        return 2;
    default:
        return 0;
    }
}

u32 triangleCount(const video::SIndexStream& stream)
{
    // This count sizes the output of copyTriangles, at three 16-bit indices per triangle, so both
    // must agree on the number of primitives. A strip of 6 indices gives 4 triangles, hence 12
    // output indices.
    return video::getPrimitiveCount(stream.PrimitiveType, stream.IndexCount) *
           trianglesPerPrimitive(stream.PrimitiveType);
}

f32 readComponent(const u8* at, u16 type)
{
    // Values come back unnormalised: an unsigned byte of 255 reads as 255.0. The multi-byte types
    // go through memcpy because an element inside an interleaved buffer need not be aligned for
    // its type. 32-bit integers above 2^24 can lose low bits in the float.
    switch (type) {
    case video::ECT_BYTE:
        return static_cast<f32>(static_cast<s8>(*at));
    case video::ECT_UNSIGNED_BYTE:
        return static_cast<f32>(*at);
    case video::ECT_SHORT: {
        s16 v;
        std::memcpy(&v, at, 2);
        return static_cast<f32>(v);
    }
    case video::ECT_UNSIGNED_SHORT: {
        u16 v;
        std::memcpy(&v, at, 2);
        return static_cast<f32>(v);
    }
    case video::ECT_INT: {
        s32 v;
        std::memcpy(&v, at, 4);
        return static_cast<f32>(v);
    }
    case video::ECT_UNSIGNED_INT: {
        u32 v;
        std::memcpy(&v, at, 4);
        return static_cast<f32>(v);
    }
    case video::ECT_FLOAT: {
        f32 v;
        std::memcpy(&v, at, 4);
        return v;
    }
    default:
        return 0.0f;
    }
}

// A source buffer mapped for reading for the life of the object.
class CReadMapping {
public:
    // Client data is read in place, which leaves the buffer's mapping state
    // alone: meshes of one file rebuilt on several threads read the same
    // source buffers.
    explicit CReadMapping(video::IBuffer* buffer) : m_Buffer(buffer)
    {
        if (buffer != nullptr && buffer->getClientData() != nullptr && !buffer->isMapped()) {
            m_Data = static_cast<const u8*>(buffer->getClientData());
        } else if (buffer != nullptr) {
            m_Data = static_cast<const u8*>(buffer->map(video::EBMA_READ, 0, buffer->getSize(), 0));
            // Set only when this object's own map call gave a pointer, so the destructor does not
            // unmap client data read in place or undo a mapping that failed.
            m_Mapped = m_Data != nullptr;
        }
    }
    ~CReadMapping()
    {
        if (m_Mapped) {
            m_Buffer->unmap();
        }
    }
    CReadMapping(const CReadMapping&) = delete;
    CReadMapping& operator=(const CReadMapping&) = delete;
    const u8* data() const { return m_Data; }
    // A failed mapping reports size 0, so the range checks of the callers refuse a non-empty
    // stream even before the pointer is looked at.
    u32 size() const { return m_Data != nullptr ? m_Buffer->getSize() : 0; }

private:
    // Not counted as a reference: whoever creates the mapping must keep the buffer alive until the
    // mapping is gone, as the destructor still calls it.
    video::IBuffer* m_Buffer;
    const u8* m_Data = nullptr;
    bool m_Mapped = false;
};

u32 readIndex(const u8* at, u16 type)
{
    // Any type other than 8 or 16 bit is read as 32 bit. copyTriangles picks its element size by
    // the same rule, and the two have to stay in step or indices would be read at the wrong
    // distance.
    switch (type) {
    case video::EIT_8BIT:
        return *at;
    case video::EIT_16BIT: {
        u16 v;
        std::memcpy(&v, at, 2);
        return v;
    }
    default: {
        u32 v;
        std::memcpy(&v, at, 4);
        return v;
    }
    }
}

// The triangles of a triangle list, strip or fan as a 16-bit list moved by
// `base`, into `out`; false for another primitive type, indices that do not
// lie in the buffer or name a vertex past `vertexCount`.
bool copyTriangles(const video::SIndexStream& source, u32 vertexCount, u32 base, u16* out)
{
    if (source.PrimitiveType != video::EPT_TRIANGLES && source.PrimitiveType != video::EPT_TRIANGLE_STRIP &&
        source.PrimitiveType != video::EPT_TRIANGLE_FAN) {
        return false;
    }
    const u32 size = source.IndexType == video::EIT_8BIT ? 1 : source.IndexType == video::EIT_16BIT ? 2 : 4;
    CReadMapping mapping(source.Buffer.get());
    // The sum is made in 64 bits so that a large offset or count cannot wrap round and pass the
    // test. The whole index range is checked once here, which is what lets the loop below read
    // without further checks.
    if (mapping.data() == nullptr ||
        static_cast<u64>(source.Offset) + static_cast<u64>(source.IndexCount) * size > mapping.size()) {
        return false;
    }
    const u8* indices = mapping.data() + source.Offset;
    // The distance is in bytes, scaled by the source's index size, since the source may be 8, 16
    // or 32 bit while the output is 16 bit.
    const auto at = [&](u32 i) { return readIndex(indices + static_cast<u64>(i) * size, source.IndexType); };
    const u32 primitives = video::getPrimitiveCount(source.PrimitiveType, source.IndexCount);
    for (u32 p = 0; p < primitives; ++p) {
        u32 corner[3];
        if (source.PrimitiveType == video::EPT_TRIANGLES) {
            corner[0] = at(3 * p);
            corner[1] = at(3 * p + 1);
            corner[2] = at(3 * p + 2);
        } else if (source.PrimitiveType == video::EPT_TRIANGLE_FAN) {
            corner[0] = at(0);
            corner[1] = at(p + 1);
            corner[2] = at(p + 2);
        } else {
            // Every other strip triangle turns the other way.
            corner[0] = at(p);
            // For strip indices a b c d, triangle 0 is a b c and triangle 1 is b d c. Swapping the
            // last two corners on odd triangles keeps the facing the strip had, so culling treats
            // the list the same way.
            corner[1] = at((p & 1u) != 0 ? p + 2 : p + 1);
            corner[2] = at((p & 1u) != 0 ? p + 1 : p + 2);
        }
        for (u32 c = 0; c < 3; ++c) {
            // The first test keeps the index inside its own member, the second keeps the moved
            // index within 16 bits: with a base of 65000, corner 535 becomes 65535 and passes,
            // while 536 fails. On failure `out` may already hold earlier triangles, so a caller
            // must discard it; transferToOverride does so by setting the index count to 0 and
            // buildGroupBuffers by giving up the group.
            if (corner[c] >= vertexCount || corner[c] + base > 0xFFFFu) {
                return false;
            }
            out[3 * p + c] = static_cast<u16>(corner[c] + base);
        }
    }
    return true;
}

// Whether vertex `last` of `stream` lies in a mapping of `size` bytes.
bool streamFits(const video::SVertexStream& stream, u32 vertices, u32 size)
{
    // Returning early also keeps `vertices - 1` below from wrapping round to a huge value.
    if (vertices == 0) {
        return true;
    }
    const u64 element = static_cast<u64>(video::getComponentTypeSize(stream.ComponentType)) * stream.ComponentCount;
    // The last vertex needs only its element, not a full stride. With offset 4, stride 16, three
    // vertices and a 12-byte element the end is 4 + 32 + 12 = 48, so a 48-byte buffer is enough,
    // although 4 + 3 * 16 would ask for 52.
    return static_cast<u64>(stream.Offset) + static_cast<u64>(vertices - 1) * stream.Stride + element <= size;
}

void writeComponent(u8* at, u16 type, f32 value)
{
    // Values are clamped before the cast because converting a float outside the integer's range is
    // undefined in C++. The cast drops the fraction, so a caller that wants rounding has to add a
    // half first, as the colour conversion does.
    switch (type) {
    case video::ECT_FLOAT:
        std::memcpy(at, &value, 4);
        return;
    case video::ECT_UNSIGNED_BYTE:
        *at = static_cast<u8>(std::clamp(value, 0.0f, 255.0f));
        return;
    case video::ECT_BYTE:
        *at = static_cast<u8>(static_cast<s8>(std::clamp(value, -128.0f, 127.0f)));
        return;
    case video::ECT_SHORT: {
        const auto v = static_cast<s16>(std::clamp(value, -32768.0f, 32767.0f));
        std::memcpy(at, &v, 2);
        return;
    }
    case video::ECT_UNSIGNED_SHORT: {
        const auto v = static_cast<u16>(std::clamp(value, 0.0f, 65535.0f));
        std::memcpy(at, &v, 2);
        return;
    }
    case video::ECT_INT: {
        // The upper bound is the largest float below 2^31. Writing 2147483647 would round up to
        // 2^31 as a float and let an out-of-range value through to the cast; the unsigned case
        // uses the largest float below 2^32 for the same reason.
        const auto v = static_cast<s32>(std::clamp(value, -2147483648.0f, 2147483520.0f));
        std::memcpy(at, &v, 4);
        return;
    }
    case video::ECT_UNSIGNED_INT: {
        const auto v = static_cast<u32>(std::clamp(value, 0.0f, 4294967040.0f));
        std::memcpy(at, &v, 4);
        return;
    }
    default:
        return;
    }
}

// How the elements of one source stream become elements of another format:
// skin weights as they are, the rest of the element zero; joint indices
// moved by the joint offset (8-bit, so capped at 255); anything else
// component by component, float colours scaled to bytes. Worked out once
// per stream, since it runs for every vertex.
class CElementConversion {
public:
    CElementConversion(u32 attribute, const video::SVertexStream& source, u16 targetType, u16 targetCount,
                       u32 jointOffset)
        : m_Attribute(attribute),
          m_SourceType(source.ComponentType),
          m_TargetType(targetType),
          m_SourceSize(video::getComponentTypeSize(source.ComponentType)),
          m_TargetSize(video::getComponentTypeSize(targetType)),
          m_Components(std::min<u32>(source.ComponentCount, targetCount)),
          m_TargetBytes(video::getComponentTypeSize(targetType) * targetCount),
          m_JointOffset(jointOffset)
    {
        const bool colour = attribute == video::EVA_COLOR0 || attribute == video::EVA_COLOR1;
        // Scaling applies only to float colours going to a non-float type. Colours already stored
        // as integers are on the target's scale, and float to float needs no change.
        m_UnitFloat = colour && source.ComponentType == video::ECT_FLOAT && targetType != video::ECT_FLOAT;
        if (attribute == video::EVA_SKIN_WEIGHTS) {
            // Weights are measured in bytes, not components, and copied whatever the component
            // types are. Three float weights into a four-float target copy 12 bytes and leave 4 to
            // be zeroed.
            m_Copied = std::min<u32>(m_SourceSize * source.ComponentCount, m_TargetBytes);
        } else if (attribute == video::EVA_SKIN_INDICES) {
            // Joint indices do not get a copied length even when both types match, because each of
            // them has to pass through the loop that adds the joint offset.
            m_Components = std::min<u32>(m_Components, 4);
        } else if (source.ComponentType == targetType && !m_UnitFloat) {
            // The same type: the bytes as they are.
            m_Copied = m_SourceSize * m_Components;
        }
    }

    void operator()(const u8* from, u8* to) const
    {
        // The second test matters when the copied length is 0: weights must still reach the memset
        // so that their element ends up zero instead of falling into the component loop.
        if (m_Copied != 0 || m_Attribute == video::EVA_SKIN_WEIGHTS) {
            std::memcpy(to, from, m_Copied);
            // Only weights have their tail cleared, so a vertex with fewer weights than the
            // group's format gets no influence from the extra slots. For other attributes, target
            // components beyond the source's keep what was there: zero in a new combined buffer,
            // the previous content in an override.
            if (m_Attribute == video::EVA_SKIN_WEIGHTS) {
                std::memset(to + m_Copied, 0, m_TargetBytes - m_Copied);
            }
            return;
        }
        for (u32 c = 0; c < m_Components; ++c) {
            f32 value = readComponent(from + c * m_SourceSize, m_SourceType);
            if (m_Attribute == video::EVA_SKIN_INDICES) {
                // Moves the index from the member's own joints to the group's palette: joint 7 of
                // a member with offset 60 becomes 67. The cap stops a sum from wrapping in 8 bits,
                // so 250 with offset 20 gives 255 and not 14.
                value = static_cast<f32>(std::min<u32>(static_cast<u32>(value) + m_JointOffset, 255));
            } else if (m_UnitFloat) {
                // The half turns the truncation in writeComponent into rounding: 0.5 becomes 128,
                // and 1.0 becomes 255.5, which a byte target clamps to 255.
                value = value * 255.0f + 0.5f;
            }
            writeComponent(to + c * m_TargetSize, m_TargetType, value);
        }
    }

private:
    u32 m_Attribute;
    u16 m_SourceType;
    u16 m_TargetType;
    u32 m_SourceSize;
    u32 m_TargetSize;
    // The smaller of the source's and target's component counts, so neither element is overrun.
    u32 m_Components;
    u32 m_TargetBytes;
    u32 m_JointOffset;
    // Bytes to copy as they are; 0 selects the component loop, except for weights.
    u32 m_Copied = 0;
    bool m_UnitFloat = false;
};

// The vertices `count` of the member fit in every stream of the override:
// the override's processed vertices by their capacity, the others by their
// buffers; its index buffer takes the member's triangles.
bool overrideHolds(const scene::CMeshBuffer& target, const scene::CMeshBuffer& member)
{
    const video::CVertexStreams* from = member.getVertexStreams();
    const video::CVertexStreams* to = target.getVertexStreams();
    const video::CVertexProcessor* processed = target.getProcessBuffer();
    // An override without a vertex processor is not one that can serve a member here.
    if (from == nullptr || to == nullptr || processed == nullptr) {
        return false;
    }
    const u32 count = from->getVertexCount();
    // The processed attributes are bounded by the processor's capacity alone, and the loop below
    // skips them. Their streams need not have a buffer that could be measured.
    if (count > processed->getVertexCapacity()) {
        return false;
    }
    for (const video::SVertexStream* s = to->getStreams(); s != to->getStreamsEnd(); ++s) {
        // The bound on the attribute guards the shift, which is undefined for 32 and above.
        const bool byProcessor = s->Attribute < 32 && (processed->getAttributeMask() & (1u << s->Attribute)) != 0;
        if (s->hasStream() && !byProcessor && !streamFits(*s, count, s->Buffer->getSize())) {
            return false;
        }
    }
    const video::SIndexStream& indices = target.getIndexStream();
    // Six bytes per triangle, three 16-bit indices: 100 triangles need 600 bytes after the offset.
    // transferToOverride writes without a size check of its own for the indices and depends on
    // this one.
    return indices.Buffer &&
           static_cast<u64>(indices.Offset) + 6u * static_cast<u64>(triangleCount(member.getIndexStream())) <=
               indices.Buffer->getSize();
}

}  // namespace

u32 getTechniqueAttributes(const video::CMaterial* material)
{
    return techniqueAttributes(material);
}

bool isBatchCompatible(const video::CMaterial& a, u8 techniqueA, const video::CMaterial& b, u8 techniqueB, u64 excluded)
{
    const video::CMaterialRenderer* ra = a.getMaterialRenderer();
    const video::CMaterialRenderer* rb = b.getMaterialRenderer();
    // Passes are compared by pointer and state within one renderer, so two materials with
    // different renderers are refused outright, and so are two that both have none.
    if (ra == nullptr || ra != rb) {
        return false;
    }
    const u8 passes = ra->getPassCount(techniqueA);
    // A technique without passes gives nothing to compare and is refused, not taken as equal.
    if (passes == 0 || passes != rb->getPassCount(techniqueB)) {
        return false;
    }
    for (u8 p = 0; p < passes; ++p) {
        const video::SRenderPass* pa = ra->getPass(techniqueA, p);
        const video::SRenderPass* pb = rb->getPass(techniqueB, p);
        // Shaders must be the same object and render states the same bytes. One draw call serves
        // the whole group, so a single differing pass would change how the other members look.
        if (pa == nullptr || pb == nullptr || pa->shader != pb->shader ||
            std::memcmp(&pa->renderState, &pb->renderState, sizeof(pa->renderState)) != 0) {
            return false;
        }
    }
    // Parameters are compared last, once the passes are known to line up; `excluded` is passed
    // through untouched.
    return a.areParametersEqual(techniqueA, passes, b, techniqueB, excluded);
}

std::vector<SLayoutGroup> groupLayoutParts(
    const std::vector<SLayoutPart>& parts, bool grouping,
    const std::function<bool(const video::CMaterial*, const video::CMaterial*)>& compatible,
    const std::function<u32(const video::CMaterial*)>& boneCapacity)
{
    // Parts go, in their given order, into the first group that takes them. Order matters to the
    // callers: the position of a part in its group later decides its joint offset and its base
    // vertex.
    std::vector<SLayoutGroup> groups;
    for (u32 i = 0; i < parts.size(); ++i) {
        const SLayoutPart& part = parts[i];
        SLayoutGroup* accepting = nullptr;
        // A part that may not join others still opens a group, and that group is open to later
        // parts which do try.
        if (part.tryGroups) {
            for (SLayoutGroup& group : groups) {
                // Joint indices are 8-bit and vertex indices 16-bit in every
                // group, whatever the shader could hold.
                const u64 capacity = std::min<u64>(group.jointCapacity, MaxCombinedJoints);
                // Limits are tested only when joining. With a capacity of 60 and 40 joints used, a
                // part with 25 joints moves on to the next group, while a part that exceeds the
                // limits by itself still gets a group of its own. The 64-bit sums cannot wrap.
                if (static_cast<u64>(group.jointsUsed) + part.joints > capacity ||
                    static_cast<u64>(group.vertices) + part.vertices > MaxCombinedVertices ||
                    !compatible(group.material, part.material)) {
                    continue;
                }
                accepting = &group;
                break;
            }
        }
        if (accepting != nullptr) {
            accepting->parts.push_back(i);
            accepting->jointsUsed += part.joints;
            accepting->vertices += part.vertices;
            continue;
        }
        SLayoutGroup group;
        group.parts.push_back(i);
        // The first part fixes the group's material, kind and joint capacity; later parts change
        // only the totals.
        group.material = part.material;
        // Kind 0 is a part skinned off the processor while grouping is off. rebuild skips such
        // groups, so they get no combined buffers.
        group.kind = static_cast<u8>((part.cpu ? SCombinedBuffer::ECBK_CPU : 0) |
                                     (!part.cpu && grouping ? SCombinedBuffer::ECBK_GPU : 0));
        // The processor does not need the shader's matrix array, so a processor-skinned group is
        // bounded only by the general maximum.
        group.jointCapacity = part.cpu ? MaxCombinedJoints : std::min(boneCapacity(part.material), MaxCombinedJoints);
        group.jointsUsed = part.joints;
        group.vertices = part.vertices;
        groups.push_back(std::move(group));
    }
    return groups;
}

SCombinedVertexLayout computeCombinedVertexLayout(u32 mask, const u16 (&counts)[video::EVA_COUNT])
{
    SCombinedVertexLayout layout;
    u32 offset = 0;
    // Starting at 4 makes the stride a multiple of 4 even when the components are single bytes.
    u32 largest = 4;
    for (u32 a = 0; a < video::EVA_COUNT; ++a) {
        if ((mask & (1u << a)) == 0) {
            continue;
        }
        const u16 type = video::getDefaultComponentType(a);
        // A zero count means that no member stated a format, so the attribute's default is used.
        const u16 count = counts[a] != 0 ? counts[a] : video::getDefaultComponentCount(a);
        const u32 size = video::getComponentTypeSize(type);
        const u32 alignment = std::max<u32>(4, size);
        // Elements follow in attribute order, each starting on a multiple of 4 or of its component
        // size if that is larger. Elements of 12, 6 and 4 bytes with component sizes 4, 2 and 1
        // start at 0, 12 and 20 (18 rounded up) and end at 24.
        offset = roundUp(offset, alignment);
        layout.offsets[a] = offset;
        layout.types[a] = type;
        layout.counts[a] = count;
        offset += size * count;
        largest = std::max(largest, alignment);
    }
    // Rounding to the largest alignment keeps the elements of the second and later vertices
    // aligned like those of the first. An empty mask gives a stride of 0, which buildGroupBuffers
    // has to allow for when it sizes its arrays.
    layout.stride = roundUp(offset, largest);
    return layout;
}

u32 hashSegmentName(const char* name)
{
    // The seed is folded into each step, so the order of the characters counts as well as their
    // values. A null name is accepted and leaves the seed at 0. The one-letter name "a" gives 0x61
    // + 0x9E3779B9 = 0x9E377A1A.
    u32 seed = 0;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
        // Going through signed char fixes the result on platforms where plain char is unsigned:
        // the byte 0xE9 enters as 0xFFFFFFE9 on both kinds.
        const auto value = static_cast<u32>(static_cast<s32>(static_cast<signed char>(*c)));
        seed ^= value + 0x9E3779B9u + (seed << 6) + (seed >> 2);
    }
    return seed;
}

// ---- The mesh's layout ----

void CSegmentedMesh::releaseLayoutKey()
{
    // The flag says that this mesh holds an entry in the shared cache, so each acquire or
    // registration is released once and a second call here does nothing to the cache.
    if (m_HasLayoutKey) {
        video::CSharedBatchCache::getInstance().release(m_LayoutKey);
        m_HasLayoutKey = false;
    }
    m_LayoutKey = video::SBatchKey();
}

bool CSegmentedMesh::servedByOverride(u32 segment, u32 buffer) const
{
    // Only a segment's first buffer can be served by its override; further buffers go to the
    // combined ones.
    if (buffer != 0 || segment >= m_Segments.size()) {
        return false;
    }
    const SMeshSegment& slot = m_Segments[segment];
    if (!slot.override || slot.override->getProcessBuffer() == nullptr || !slot.mesh) {
        return false;
    }
    const scene::CMeshBuffer* member = slot.mesh->getMeshBuffer(0);
    // The answer depends on capacities, offsets and buffer sizes, not on the counts that
    // transferToOverride writes. It therefore stays the same before and after a transfer, which
    // the layout, the cache key and the buffer building need, since each asks again and must leave
    // out the same members.
    return member != nullptr && overrideHolds(*slot.override, *member);
}

bool CSegmentedMesh::transferToOverride(u32 segment, u32 buffer, u32 mask, u32 jointOffset)
{
    // Call only when servedByOverride holds for this segment and buffer: the mesh, the override,
    // both sets of streams and the index buffer are used below without null checks.
    const SMeshSegment& slot = m_Segments[segment];
    const scene::CMeshBuffer* member = slot.mesh->getMeshBuffer(buffer);
    scene::CMeshBuffer& target = *slot.override;
    const video::CVertexStreams* from = member->getVertexStreams();
    video::CVertexStreams* to = target.getVertexStreams();
    const u32 count = from->getVertexCount();
    bool complete = true;
    for (const video::SVertexStream* s = from->getStreams(); s != from->getStreamsEnd(); ++s) {
        const u32 a = s->Attribute;
        if (!s->hasStream() || a >= 32 || (mask & (1u << a)) == 0) {
            continue;
        }
        video::SVertexStream* out = to->getStream(a);
        // The lookup can end on no match, so the attribute is checked again. A stream the override
        // does not have, or has without a buffer, is skipped and does not count as a failure.
        if (out == to->getStreamsEnd() || out->Attribute != a || !out->hasStream()) {
            continue;
        }
        CReadMapping source(s->Buffer.get());
        // Holding a reference of its own keeps the buffer alive from the map to the unmap.
        const boost::intrusive_ptr<video::IBuffer> written = out->Buffer;
        auto* data = static_cast<u8*>(written->map(video::EBMA_WRITE, 0, written->getSize(), 0));
        if (source.data() == nullptr || !streamFits(*s, count, source.size()) || data == nullptr ||
            !streamFits(*out, count, written->getSize())) {
            os::Printer::logf(ELL_ERROR, "segmented mesh: stream %u of segment %u cannot reach its override", a,
                              segment);
            // One failing stream does not stop the others, but it makes the whole transfer
            // incomplete and so sets the index count to 0 further down.
            complete = false;
        } else {
            const CElementConversion convert(a, *s, out->ComponentType, out->ComponentCount, jointOffset);
            for (u32 v = 0; v < count; ++v) {
                convert(source.data() + s->Offset + static_cast<u64>(v) * s->Stride,
                        data + out->Offset + static_cast<u64>(v) * out->Stride);
            }
        }
        // The unmap must happen on the failure path too whenever the map itself succeeded, or the
        // buffer would stay mapped.
        if (data != nullptr) {
            written->unmap();
        }
    }
    // The member's triangles, as a list from the override's first vertex.
    video::SIndexStream& indices = target.getIndexStream();
    const u32 triangles = triangleCount(member->getIndexStream());
    auto* data = static_cast<u8*>(indices.Buffer->map(video::EBMA_WRITE, 0, indices.Buffer->getSize(), 0));
    // With no triangles the copy is skipped, because copyTriangles would refuse a primitive type
    // that has none and turn an empty draw into an error.
    if (data == nullptr || (triangles > 0 && !copyTriangles(member->getIndexStream(), count, 0,
                                                            reinterpret_cast<u16*>(data + indices.Offset)))) {
        os::Printer::logf(ELL_ERROR, "segmented mesh: the indices of segment %u cannot reach its override", segment);
        complete = false;
    }
    if (data != nullptr) {
        indices.Buffer->unmap();
    }
    // A zero count keeps a partly written override from being drawn with mixed content. rebuild
    // does not look at the return value, so this is what takes effect.
    indices.IndexCount = complete ? 3 * triangles : 0;
    indices.FirstVertex = 0;
    indices.EndVertex = count;
    indices.IndexType = video::EIT_16BIT;
    indices.PrimitiveType = video::EPT_TRIANGLES;
    to->setVertexCount(count);
    return complete;
}

std::vector<SLayoutGroup> CSegmentedMesh::buildLayout(std::vector<SLayoutPart>& parts)
{
    // The held key describes the layout that is about to be thrown away, so it goes back to the
    // cache before the groups are cleared.
    releaseLayoutKey();
    m_CombinedBuffers.clear();
    m_SkinFlags &= ~u32{ESMF_CPU_GROUPS};
    const bool grouping = (m_SkinFlags & ESMF_GROUP) != 0;
    for (u32 s = 0; s < m_Segments.size(); ++s) {
        const SMeshSegment& slot = m_Segments[s];
        if (!slot.mesh) {
            continue;
        }
        ISkinnedMesh* skinned = segmentMesh(s);
        // One processor-skinned buffer is enough to let all buffers of the segment try to join
        // groups, even when grouping is off for the mesh.
        const bool segmentOnCpu = skinned != nullptr && skinned->isAnyBufferOnCpu();
        for (u32 b = 0; b < slot.mesh->getMeshBufferCount(); ++b) {
            SLayoutPart part;
            part.segment = s;
            part.buffer = b;
            part.material = slot.mesh->getMaterial(b).get();
            const ISkinTechnique* technique = skinned != nullptr ? skinned->getTechnique(b) : nullptr;
            part.joints = technique != nullptr ? technique->getJointCount() : 0;
            part.cpu = skinned != nullptr && skinned->isBufferOnCpu(b);
            const scene::CMeshBuffer* buffer = slot.mesh->getMeshBuffer(b);
            // A part served by its override takes no room in the combined vertices and counts as 0
            // here, but its joints still count, since the palette runs over it.
            part.vertices = buffer != nullptr && buffer->getVertexStreams() && !servedByOverride(s, b)
                                ? buffer->getVertexStreams()->getVertexCount()
                                : 0;
            part.tryGroups = segmentOnCpu || grouping;
            parts.push_back(part);
        }
    }
    std::vector<SLayoutGroup> groups = groupLayoutParts(parts, grouping, materialsCompatible, boneMatrixCapacity);
    for (const SLayoutGroup& layoutGroup : groups) {
        SCombinedBuffer group;
        group.material = layoutGroup.material;
        group.kind = layoutGroup.kind;
        for (const u32 index : layoutGroup.parts) {
            const SLayoutPart& part = parts[index];
            // Members keep the order of the parts, segment by segment and buffer by buffer. The
            // loops that add up joint offsets walk this list and would disagree if it were
            // reordered between them.
            group.members.emplace_back(part.segment, part.buffer);
            const scene::CMeshBuffer* buffer = m_Segments[part.segment].mesh->getMeshBuffer(part.buffer);
            // What an override serves is not in the combined buffer.
            if (buffer != nullptr && buffer->getVertexStreams() && !servedByOverride(part.segment, part.buffer)) {
                group.attributeMask |= buffer->getVertexStreams()->getAttributeMask();
            }
        }
        if ((group.kind & SCombinedBuffer::ECBK_CPU) != 0) {
            m_SkinFlags |= ESMF_CPU_GROUPS;
        }
        m_CombinedBuffers.push_back(std::move(group));
    }
    return groups;
}

bool CSegmentedMesh::rebuild(bool shared)
{
    // Nothing is done until a rebuild is asked for. The flag is cleared only at the very end, so a
    // rebuild that fails part way is tried again by the next call.
    if ((m_SkinFlags & ESMF_REBUILD) == 0) {
        return true;
    }
    setBufferFlags(0);
    std::vector<SLayoutPart> parts;
    buildLayout(parts);

    video::SBatchKey key;
    const CColladaResFile* file = m_Database.getResFile().get();
    const auto identity = reinterpret_cast<std::uintptr_t>(file);
    // The file's address, folded to 32 bits, separates equal segment names that come from
    // different loaded files.
    key.source = static_cast<u32>(identity ^ (identity >> 32));
    for (const SCombinedBuffer& group : m_CombinedBuffers) {
        // One mask per group, in group order, so the key's mask count is also its group count.
        // What the technique reads and the members have decides the layout, so a material with
        // other needs gets another key.
        key.segmentMasks.push_back(techniqueAttributes(group.material.get()) & group.attributeMask);
    }
    for (u32 s = 0; s < m_Segments.size(); ++s) {
        const SMeshSegment& slot = m_Segments[s];
        if (slot.mesh) {
            const auto* mesh = dynamic_cast<const IColladaMesh*>(slot.mesh.get());
            const u32 hash = hashSegmentName(mesh != nullptr ? mesh->getName() : "");
            // A segment served through its override is left out of the
            // combined buffers: its layout is another one.
            key.nameHashes.push_back(servedByOverride(s, 0) ? ~hash : hash);
        }
    }
    video::CSharedBatchCache& cache = video::CSharedBatchCache::getInstance();
    std::vector<video::SSharedBatch> cached;
    bool found = cache.acquire(key, cached);
    if (found && cached.size() != m_CombinedBuffers.size()) {
        // Equal keys have equal group counts; a mismatch is not used.
        cache.release(key);
        found = false;
    }
    if (found) {
        for (size_t i = 0; i < cached.size(); ++i) {
            SCombinedBuffer& group = m_CombinedBuffers[i];
            if (cached[i].meshBuffer) {
                // The clone gives this mesh a mesh buffer of its own, so setting the material
                // below does not reach other holders of the cached one. A group of kind 0 is
                // cached without a mesh buffer, hence the test above.
                group.meshBuffer = cached[i].meshBuffer->clone();
                group.meshBuffer->setMaterial(group.material);
                group.indexBuffer = cached[i].meshBuffer->getIndexStream().Buffer;
                const video::CVertexStreams* streams = cached[i].meshBuffer->getVertexStreams();
                group.vertexBuffer =
                    streams != nullptr && streams->getStreamCount() > 0 ? streams->getStreams()[0].Buffer : nullptr;
            }
            group.attributeMap = cached[i].attributeMap;
        }
    }
    m_LayoutKey = key;
    // On a miss nothing is held yet. If building fails below, the flag stays false and no release
    // is made for a key that was not registered.
    m_HasLayoutKey = found;

    // These flags are worked out again from the groups below, so leftovers of the previous layout
    // have to go first.
    m_SkinFlags &= ~u32{ESMF_CPU_GROUPS | ESMF_CPU_PREPARED | ESMF_OVERRIDE_SERVED | ESMF_COUNTED};
    for (u32 g = 0; g < m_CombinedBuffers.size(); ++g) {
        SCombinedBuffer& group = m_CombinedBuffers[g];
        // No combined buffers, palette offsets or override transfers for these members.
        if (group.kind == 0) {
            continue;
        }
        const u32 named = techniqueAttributes(group.material.get());
        u32 read = named;
        if (read == 0) {
            // A material whose programs name no attributes takes what the
            // members have.
            read = group.attributeMask;
        }
        // Static is what the technique reads and some member supplies; for a processor-skinned
        // group, less what the skinning writes. If a technique reads attributes 0, 1 and 5 and the
        // members have 0 and 1, a group off the processor gets 0 and 1 as static and 5 as dynamic;
        // on the processor 0 becomes dynamic as well.
        u32 staticMask = read & group.attributeMask;
        if ((group.kind & SCombinedBuffer::ECBK_CPU) != 0) {
            staticMask &= CpuStaticMask;
            m_SkinFlags |= ESMF_CPU_GROUPS;
        }
        const u32 dynamicMask = read & ~staticMask;
        // The overrides are this mesh's own: they get their members' data
        // whether the combined buffers are built or come from the cache;
        // what the technique reads of the member's own attributes, but what
        // skinning writes in a processor-skinned group.
        const u32 transferMask =
            (named != 0 ? named : ~0u) & ((group.kind & SCombinedBuffer::ECBK_CPU) != 0 ? CpuStaticMask : ~0u);
        // Runs over the members in order, served through overrides or not, exactly as
        // buildGroupBuffers counts.
        u32 jointOffset = 0;
        for (const auto& [segment, buffer] : group.members) {
            ISkinnedMesh* mesh = segmentMesh(segment);
            if (!m_Segments[segment].mesh) {
                continue;
            }
            if (servedByOverride(segment, buffer)) {
                m_SkinFlags |= ESMF_OVERRIDE_SERVED;
                transferToOverride(segment, buffer, transferMask, jointOffset);
            } else {
                m_SkinFlags |= ESMF_COUNTED;
            }
            const ISkinTechnique* technique = mesh != nullptr ? mesh->getTechnique(buffer) : nullptr;
            jointOffset += technique != nullptr ? technique->getJointCount() : 0;
        }
        // Built only on a miss; on a hit the group already has its buffers from the cache, while
        // the transfers above ran either way.
        if (!found && !buildGroupBuffers(group, staticMask, dynamicMask)) {
            os::Printer::logf(ELL_ERROR, "database %s: combined buffer of a segmented mesh could not be made",
                              m_Database.getFileName());
            return false;
        }
        if ((staticMask & SkinMask) == SkinMask) {
            const video::CVertexStreams* streams = group.meshBuffer ? group.meshBuffer->getVertexStreams() : nullptr;
            const video::SVertexStream* weights =
                streams != nullptr ? streams->getStream(video::EVA_SKIN_WEIGHTS) : nullptr;
            // The weight count comes from the combined format, the widest among the members.
            // Members with fewer weights had the rest zeroed, so the same count suits the whole
            // group.
            const u8 weightCount = weights != nullptr && weights != streams->getStreamsEnd()
                                       ? static_cast<u8>(weights->ComponentCount)
                                       : 0;
            u32 offset = 0;
            for (const auto& [segment, buffer] : group.members) {
                ISkinnedMesh* mesh = segmentMesh(segment);
                if (mesh == nullptr) {
                    continue;
                }
                mesh->setWeightCountOverride(buffer, weightCount);
                // This has to equal the offset added to the member's joint indices when the
                // vertices were copied. Members with 20, 35 and 10 joints get 0, 20 and 55. The
                // value is stored in 8 bits, hence the cap.
                mesh->setJointPaletteOffset(buffer, static_cast<u8>(std::min<u32>(offset, 255)));
                const ISkinTechnique* technique = mesh->getTechnique(buffer);
                offset += technique != nullptr ? technique->getJointCount() : 0;
            }
        }
        // With `shared` set, processor-skinned groups are left unprepared: no processor output, no
        // buffer bits and no prepared flag.
        if ((group.kind & SCombinedBuffer::ECBK_CPU) != 0 && !shared && group.meshBuffer && m_Driver != nullptr) {
            video::CVertexStreams* streams = group.meshBuffer->getVertexStreams();
            // The constant is the exact complement of CpuStaticMask, so the processor is given
            // just those dynamic attributes that skinning writes. Change the two together.
            m_Driver->processVertices(streams->getVertexCount(), dynamicMask & 0x3FC8001u, streams, group.processor,
                                      static_cast<u8>(m_ProcessDescriptor.usage),
                                      static_cast<u8>(m_ProcessDescriptor.second), m_ProcessDescriptor.flag);
            // The flags hold one bit per group in 32 bits, so a group with a higher number gets
            // none; the same goes for the member's buffer below.
            if (g < 32) {
                setBufferFlags(getBufferFlags() | (1u << g));
            }
            for (const auto& [segment, buffer] : group.members) {
                if (ISkinnedMesh* mesh = segmentMesh(segment); mesh != nullptr && buffer < 32) {
                    mesh->setBufferFlags(mesh->getBufferFlags() | (1u << buffer));
                }
            }
            m_SkinFlags |= ESMF_CPU_PREPARED;
        }
    }
    for (u32 s = 0; s < m_Segments.size(); ++s) {
        if (ISkinnedMesh* mesh = segmentMesh(s)) {
            const bool process = (mesh->getCpuMask() & 1u) != 0 || mesh->isSoftwareSkinning();
            const u32 bits = ESF_ACTIVE | ESF_PROCESS;
            // Both bits are set or cleared together, so a segment that no longer needs processing
            // loses what an earlier rebuild gave it.
            mesh->setSkinFlags(process ? mesh->getSkinFlags() | bits : mesh->getSkinFlags() & ~bits);
        }
    }
    if (!found) {
        // Registration waits until the loop above has built each group that needs buffers, so
        // other meshes do not find a half-built layout in the cache. Entries match the groups by
        // index, including those without a mesh buffer.
        std::vector<video::SSharedBatch> batches;
        for (const SCombinedBuffer& group : m_CombinedBuffers) {
            video::SSharedBatch batch;
            batch.meshBuffer = group.meshBuffer;
            batch.material = group.material;
            batch.attributeMap = group.attributeMap;
            batches.push_back(batch);
        }
        // Another thread may have registered the same layout meanwhile: its
        // buffers are the ones every holder of the key then draws.
        const std::vector<video::SSharedBatch> kept = cache.registerBatches(key, batches);
        for (size_t i = 0; i < kept.size() && i < m_CombinedBuffers.size(); ++i) {
            // Equal pointers mean this mesh's own batch was kept. Otherwise the buffers just built
            // are dropped in favour of the registered ones, again through a clone so that the
            // material stays this mesh's own.
            if (kept[i].meshBuffer != m_CombinedBuffers[i].meshBuffer && kept[i].meshBuffer) {
                SCombinedBuffer& group = m_CombinedBuffers[i];
                group.meshBuffer = kept[i].meshBuffer->clone();
                group.meshBuffer->setMaterial(group.material);
                group.indexBuffer = kept[i].meshBuffer->getIndexStream().Buffer;
                const video::CVertexStreams* streams = kept[i].meshBuffer->getVertexStreams();
                group.vertexBuffer =
                    streams != nullptr && streams->getStreamCount() > 0 ? streams->getStreams()[0].Buffer : nullptr;
                group.attributeMap = kept[i].attributeMap;
            }
        }
        // Set only after the registration, since from here on releaseLayoutKey will give the entry
        // back.
        m_HasLayoutKey = true;
    }
    m_SkinFlags &= ~u32{ESMF_REBUILD};
    const bool process = (m_SkinFlags & (u32{ESMF_CPU_PREPARED} | u32{ESF_SOFTWARE})) != 0;
    const u32 bits = ESF_ACTIVE | ESF_PROCESS;
    m_SkinFlags = process ? m_SkinFlags | bits : m_SkinFlags & ~bits;
    return true;
}

bool CSegmentedMesh::buildGroupBuffers(SCombinedBuffer& group, u32 staticMask, u32 dynamicMask)
{
    if (m_Driver == nullptr) {
        return false;
    }
    u32 vertexTotal = 0;
    u32 triangleTotal = 0;
    u16 counts[video::EVA_COUNT] = {};
    for (const auto& [segment, index] : group.members) {
        const SMeshSegment& slot = m_Segments[segment];
        const scene::CMeshBuffer* buffer = slot.mesh ? slot.mesh->getMeshBuffer(index) : nullptr;
        const video::CVertexStreams* streams = buffer != nullptr ? buffer->getVertexStreams() : nullptr;
        if (streams == nullptr || servedByOverride(segment, index)) {
            continue;
        }
        vertexTotal += streams->getVertexCount();
        triangleTotal += triangleCount(buffer->getIndexStream());
        for (const video::SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
            // A member skinned on the processor may have let go of its
            // skinnable streams' data; their format still counts.
            const bool counted = s->hasStream() ? ((staticMask | dynamicMask) & (1u << s->Attribute)) != 0
                                                : (dynamicMask & (1u << s->Attribute)) != 0;
            if (counted && s->Attribute < video::EVA_COUNT) {
                // The widest member sets the format: counts of 2 and 4 give 4, and the narrower
                // member's extra components are left at zero.
                counts[s->Attribute] = std::max(counts[s->Attribute], s->ComponentCount);
            }
        }
    }
    // Only static attributes get an offset here; the dynamic ones are not part of this buffer.
    const SCombinedVertexLayout layout = computeCombinedVertexLayout(staticMask, counts);
    const u32 vertexBytes = layout.stride * vertexTotal;
    const u32 indexBytes = 2 * 3 * triangleTotal;
    // The arrays start zeroed, which supplies the value of components and attributes that a member
    // does not have. The minimum sizes keep the buffers from being empty when the members are all
    // served through overrides.
    std::unique_ptr<u8[]> vertexData(new u8[std::max<u32>(vertexBytes, 1)]());
    std::unique_ptr<u8[]> indexData(new u8[std::max<u32>(indexBytes, 2)]());

    // Static vertex data, converted to the combined formats. The joint
    // palette runs over every member, those served through overrides too.
    u32 base = 0;
    u32 jointOffset = 0;
    for (const auto& [segment, index] : group.members) {
        const SMeshSegment& slot = m_Segments[segment];
        const scene::CMeshBuffer* buffer = slot.mesh ? slot.mesh->getMeshBuffer(index) : nullptr;
        const video::CVertexStreams* streams = buffer != nullptr ? buffer->getVertexStreams() : nullptr;
        // Taken before the member's own joints are added: its indices start where the previous
        // members' end.
        const u32 memberJointOffset = jointOffset;
        if (ISkinnedMesh* skinned = segmentMesh(segment)) {
            const ISkinTechnique* technique = skinned->getTechnique(index);
            jointOffset += technique != nullptr ? technique->getJointCount() : 0;
        }
        if (streams == nullptr || servedByOverride(segment, index)) {
            continue;
        }
        const u32 count = streams->getVertexCount();
        for (const video::SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
            const u32 a = s->Attribute;
            // A member without this stream, or with one outside the static mask, is passed over
            // and its vertices keep zeros for it.
            if (!s->hasStream() || (staticMask & (1u << a)) == 0) {
                continue;
            }
            CReadMapping source(s->Buffer.get());
            if (source.data() == nullptr || !streamFits(*s, count, source.size())) {
                os::Printer::logf(ELL_ERROR, "segmented mesh: stream %u of a member cannot be read", a);
                // An unreadable stream costs only that attribute, left at zero for this member,
                // and the build goes on. Unreadable indices are treated more strictly below and
                // end it.
                continue;
            }
            u8* target = vertexData.get() + layout.offsets[a];
            const CElementConversion convert(a, *s, layout.types[a], layout.counts[a], memberJointOffset);
            for (u32 v = 0; v < count; ++v) {
                convert(source.data() + s->Offset + static_cast<u64>(v) * s->Stride,
                        target + static_cast<u64>(base + v) * layout.stride);
            }
        }
        // Advances by the full count even if streams were skipped, so that the vertex positions
        // agree with the bases used for the indices.
        base += count;
    }

    // Indices: each member's primitives as triangles, moved past the
    // vertices of the members before it.
    base = 0;
    // This loop skips the same members in the same order as the one above. Members with 100 and
    // 250 vertices therefore give the third a base of 350, matching where its vertices were
    // written.
    u32 firstTriangle = 0;
    auto* triangles = reinterpret_cast<u16*>(indexData.get());
    for (const auto& [segment, index] : group.members) {
        const SMeshSegment& slot = m_Segments[segment];
        const scene::CMeshBuffer* buffer = slot.mesh ? slot.mesh->getMeshBuffer(index) : nullptr;
        const video::CVertexStreams* streams = buffer != nullptr ? buffer->getVertexStreams() : nullptr;
        if (streams == nullptr || servedByOverride(segment, index)) {
            continue;
        }
        const video::SIndexStream& source = buffer->getIndexStream();
        const u32 count = triangleCount(source);
        if (count > 0 && !copyTriangles(source, streams->getVertexCount(), base, triangles + 3 * firstTriangle)) {
            os::Printer::logf(ELL_ERROR, "segmented mesh: the indices of member %u.%u cannot be combined", segment,
                              index);
            // Returning here is before any buffer is made; the arrays free themselves and rebuild
            // reports the group.
            return false;
        }
        firstTriangle += count;
        base += streams->getVertexCount();
    }

    // GL may only be called where a context is current: a rebuild on a
    // loading thread keeps the content in client copies, which the driver
    // uploads when the rendering thread first draws the buffers. A process
    // descriptor of usage None, or with its flag, asks for the copies anyway.
    const bool contextCurrent = segmentedContextIsCurrent();
    // The buffers are kept as the process description asks: a processor-
    // skinned group is rewritten every frame, and usage None keeps both in
    // client memory only.
    const u8 usage = static_cast<u8>(m_ProcessDescriptor.usage);
    const bool keepClientCopies =
        (usage & video::EBU_KIND_MASK) == video::EBU_NONE || m_ProcessDescriptor.flag || !contextCurrent;
    // The arrays leave their unique_ptr here and are handed to the descriptor, so they must not be
    // used below this point. The size repeats the minimum used for the allocation.
    group.vertexBuffer = m_Driver->createBuffer(
        video::SBufferDesc(video::EBT_VERTEX, usage, std::max<u32>(vertexBytes, 1), vertexData.release(), true));
    group.indexBuffer = m_Driver->createBuffer(
        video::SBufferDesc(video::EBT_INDEX, usage, std::max<u32>(indexBytes, 2), indexData.release(), true));
    if (!group.vertexBuffer || !group.indexBuffer) {
        return false;
    }
    // Off the rendering thread both binds are skipped, as they would call GL.
    if (contextCurrent) {
        // Without copies to keep, the upload lets go of the client data; a
        // bind that fails keeps it for the next try.
        const u32 bindFlags = keepClientCopies ? 0u : u32{video::EBBF_RELEASE_CLIENT_DATA};
        group.vertexBuffer->bind(bindFlags, 0);
        group.indexBuffer->bind(bindFlags, 0);
    }

    boost::intrusive_ptr<video::CVertexStreams> streams;
    // Streams are made for both masks, since the processed attributes need a place in the same set
    // that the attribute map is built from.
    if (!video::createVertexStreams(streams, staticMask | dynamicMask)) {
        return false;
    }
    streams->setVertexCount(vertexTotal);
    for (u32 i = 0; i < streams->getStreamCount(); ++i) {
        const u32 a = streams->getStreams()[i].Attribute;
        // Static attributes share one buffer and stride and differ only in offset. A dynamic
        // attribute that skinning does not write, one the technique reads but no member has,
        // matches neither branch and keeps the stream as it was created.
        if ((staticMask & (1u << a)) != 0) {
            streams->setStream(i,
                               video::SVertexStream(group.vertexBuffer, layout.offsets[a], layout.types[a],
                                                    layout.counts[a], static_cast<u16>(layout.stride)),
                               false);
        } else if ((dynamicMask & ~CpuStaticMask & (1u << a)) != 0) {
            // Skinnable streams get no data yet, but the format the
            // processing lays out and fills (three components when no
            // member says).
            const u16 count = counts[a] != 0 ? counts[a] : 3;
            // A null buffer with stride 0 carries only type and component count. The count comes
            // from the members, including those whose data is gone.
            streams->setStream(i, video::SVertexStream(nullptr, 0, video::getDefaultComponentType(a), count, 0), false);
        }
    }
    streams->updateFlags(false);
    // The range 0 to vertexTotal covers the whole group, as the indices were already moved by
    // their bases and need no further offset when drawn.
    group.meshBuffer = new scene::CMeshBuffer(streams,
                                              video::SIndexStream(group.indexBuffer, 0, 3 * triangleTotal, 0,
                                                                  vertexTotal, video::EIT_16BIT, video::EPT_TRIANGLES),
                                              0);
    group.meshBuffer->setMaterial(group.material);
    video::CMaterialRenderer* renderer = group.material ? group.material->getMaterialRenderer() : nullptr;
    // Made last because it ties the renderer to the finished streams. Without a renderer it stays
    // null.
    group.attributeMap =
        renderer != nullptr ? video::CMaterialVertexAttributeMap::allocate(renderer, streams.get()) : nullptr;
    return true;
}

}  // namespace tessel::collada
