/*
 * Gives items that share a shader program one material, one vertex layout and one attribute map,
 * so that they can be drawn from a common batch buffer. computeLayout packs the program's pass
 * attributes into an interleaved vertex, and both createBatchStreams and setUpBatchLayout take
 * their offsets from it, which keeps the two in agreement. The first successful getBatchMaterial
 * call builds a private renderer, material and attribute map from the source technique; later
 * calls only refresh its render state and parameters. Until that has happened,
 * isCompatibleWithBatch answers false and setUpBatchLayout has no attribute map to update.
 */
#include "tessel/video/CBatcher.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tessel/core/matrix3.h"
#include "tessel/core/matrix4.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/video/BatchItem.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexAttributeMap.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SShaderVertexAttribute.h"

namespace tessel::video {

namespace {

// Components of an attribute in a batch; a count of 0 is not laid out.
void batchComponents(u32 attribute, u16& type, u16& count)
{
    // Float with a count of 0 is the answer for an attribute that none of the branches names, and
    // computeLayout drops such attributes.
    type = ECT_FLOAT;
    count = 0;
    if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD13) {
        count = 2;
    } else if (attribute == EVA_COLOR0 || attribute == EVA_COLOR1) {
        // A colour takes four bytes, the size of a single float, so it leaves the next offset
        // aligned without padding.
        type = ECT_UNSIGNED_BYTE;
        count = 4;
    } else if (attribute == EVA_INSTANCE_ID) {
        type = ECT_UNSIGNED_BYTE;
        count = 1;
    } else if (attribute == EVA_POSITION || attribute == EVA_NORMAL ||
               (attribute >= EVA_TANGENT0 && attribute < EVA_BINORMAL0 + 4)) {
        // Tangents and binormals are tested as one range from EVA_TANGENT0 up to the fourth
        // binormal, so this relies on the binormals following the tangents in the enumeration.
        count = 3;
    }
}

u32 roundUp4(u32 n)
{
    // Adding 3 and clearing the low two bits moves 13 up to 16 and leaves 16 as it is.
    return (n + 3u) & ~3u;
}

// Whether program parameter `index` of stage 0 gives the coordinates of a
// texture-coordinate attribute that has a transform of its own.
bool isTransformedTexture(const IShaderProgram& program, u32 bindable)
{
    const IShaderProgram::SStage& vertex = program.getStage(0);
    // Bindables are numbered from 0 across the pass, with those of stage 0 first. With count 10
    // and firstBindable 4, bindables 0 to 5 are parameters 4 to 9, and bindable 6 already belongs
    // to the next stage.
    const u32 vertexBindable = vertex.count - vertex.firstBindable;
    // Links name stage-0 parameters; fragment textures are linked through
    // their stage-0 counterpart, so only stage 0 is looked at.
    if (bindable >= vertexBindable) {
        return false;
    }
    const u16 index = static_cast<u16>(vertex.firstBindable + bindable);
    for (u32 r = 0; r < program.getVertexAttributeCount(); ++r) {
        // 0xFFFF marks an attribute without links, so there is no list to fetch for it.
        if (program.getVertexAttributes()[r].parameterLink == 0xFFFF) {
            continue;
        }
        u32 count = 0;
        const u16* links = program.getAttributeLinks(r, count);
        for (u32 i = 0; i < count; ++i) {
            if (links[i] == index) {
                return true;
            }
        }
    }
    return false;
}

// Copies the elements of one parameter the getters and setters share a type for.
template <class Value>
void copyElements(const CMaterial& from, u16 fromId, CMaterial& to, u16 toId, u32 elements)
{
    // An element the source cannot deliver is skipped, and the target keeps the value it had.
    for (u32 e = 0; e < elements; ++e) {
        Value value{};
        if (from.getParameter(fromId, static_cast<u16>(e), value)) {
            to.setParameter(toId, static_cast<u16>(e), value);
        }
    }
}

// Copies one parameter between materials whose ids may differ. The type of the target definition
// picks the accessor for both sides, so the two definitions are expected to agree in type.
void copyValue(const CMaterial& from, u16 fromId, const SShaderParameterDef& fromDef, CMaterial& to, u16 toId,
               const SShaderParameterDef& toDef)
{
    // Only the elements both arrays have are copied: from 4 into 8, the last 4 of the target stay
    // untouched.
    const u32 elements = std::min<u32>(fromDef.arraySize, toDef.arraySize);
    switch (toDef.valueType) {
    case ESPT_INT:
        copyElements<s32>(from, fromId, to, toId, elements);
        break;
    case ESPT_INT2:
        copyElements<core::vector2di>(from, fromId, to, toId, elements);
        break;
    case ESPT_INT3:
        copyElements<core::vector3di>(from, fromId, to, toId, elements);
        break;
    case ESPT_INT4:
        copyElements<core::vector4d<s32>>(from, fromId, to, toId, elements);
        break;
    case ESPT_FLOAT:
        copyElements<f32>(from, fromId, to, toId, elements);
        break;
    case ESPT_FLOAT2:
        copyElements<core::vector2df>(from, fromId, to, toId, elements);
        break;
    case ESPT_FLOAT3:
        copyElements<core::vector3df>(from, fromId, to, toId, elements);
        break;
    case ESPT_FLOAT4:
        // Vectors of four floats, like the matrices below, go through a setter with a name of its
        // own, which is why copyElements does not serve them.
        for (u32 e = 0; e < elements; ++e) {
            core::vector4df value;
            if (from.getParameter(fromId, static_cast<u16>(e), value)) {
                to.setParameterVector4(toId, static_cast<u16>(e), value);
            }
        }
        break;
    case ESPT_FLOAT4X4:
        for (u32 e = 0; e < elements; ++e) {
            core::matrix4 value;
            if (from.getParameter(fromId, static_cast<u16>(e), value)) {
                to.setParameterMatrix(toId, static_cast<u16>(e), value);
            }
        }
        break;
    case ESPT_SAMPLER1D:
    case ESPT_SAMPLER2D:
    case ESPT_SAMPLER3D:
    case ESPT_SAMPLERCUBE:
    case ESPT_SAMPLERRECT:
        for (u32 e = 0; e < elements; ++e) {
            ITexture* texture = nullptr;
            // The result is not checked here, unlike for the other types: when the getter delivers
            // nothing, the null texture is still set, so the target does not go on holding the
            // texture of an earlier source.
            from.getParameter(fromId, static_cast<u16>(e), texture);
            to.setParameterTexture(toId, static_cast<u16>(e), texture);
        }
        break;
    case ESPT_COLOR:
        copyElements<SColor>(from, fromId, to, toId, elements);
        break;
    case ESPT_COLORF:
        copyElements<SColorf>(from, fromId, to, toId, elements);
        break;
    case ESPT_LIGHT:
        for (u32 e = 0; e < elements; ++e) {
            // The smart pointer holds a reference to the light while it passes from one material
            // to the other.
            boost::intrusive_ptr<CLight> light;
            if (from.getParameter(fromId, static_cast<u16>(e), light)) {
                to.setParameter(toId, static_cast<u16>(e), light);
            }
        }
        break;
    default:
        // ubyte, float2x2 and float3x3 values are not copied.
        break;
    }
}

}  // namespace

// Lays the attributes out in the order the pass lists them, each starting on a multiple of 4.
// Position, colour and one texture coordinate land at 0, 12 and 16 with a stride of 24; an
// instance id after them sits at 24, ends at 25 and brings the stride to 28.
void CBatcher::computeLayout(const IShaderProgram* program, SLayout& layout)
{
    u8 attributes[256];
    const u32 count = getPassVertexAttributes(program, attributes);
    layout.count = 0;
    u32 size = 0;
    for (u32 i = 0; i < count && layout.count < EVA_COUNT; ++i) {
        u16 type = 0;
        u16 components = 0;
        // The attribute tables elsewhere in this class have EVA_COUNT entries, so a larger number
        // must not enter the layout, where it would later serve as an index.
        if (attributes[i] >= EVA_COUNT) {
            continue;
        }
        batchComponents(attributes[i], type, components);
        if (components == 0) {
            continue;
        }
        const u32 offset = roundUp4(size);
        layout.attributes[layout.count] = attributes[i];
        layout.offsets[layout.count] = offset;
        layout.componentTypes[layout.count] = type;
        layout.componentCounts[layout.count] = components;
        ++layout.count;
        size = offset + getComponentTypeSize(type) * components;
    }
    // The stride is rounded as well, so that the first attribute of every following vertex is
    // aligned too.
    layout.stride = roundUp4(size);
}

CBatcher::CBatcher(const IShaderProgram& program) : m_program(&program)
{
    for (u32 stage = 0; stage < 2; ++stage) {
        const IShaderProgram::SStage& table = program.getStage(stage);
        for (u32 i = 0; i < table.count; ++i) {
            // One parameter with bit 0 set, in either stage, is enough to set m_exempt, which
            // isCompatible hands to the parameter comparison. copyParameters leaves parameters
            // with the same bit alone.
            if ((table.parameters[i].flags & 1) != 0) {
                m_exempt = true;
            }
        }
    }
}

CBatcher::~CBatcher() = default;

bool CBatcher::batchItem(const SBatchSource& source, const SBatchTarget& target, const core::matrix4& world)
{
    // The namespace qualifier is needed: a plain batchItem would find this member and call it
    // again without end.
    return video::batchItem(source, target, world);
}

// Returns the batch material brought up to date with the source's technique. The result is null
// when the material could not be made, so callers have to check it.
boost::intrusive_ptr<CMaterial> CBatcher::getBatchMaterial(const CMaterial& source, u8 technique)
{
    CMaterialRenderer* sourceRenderer = source.getMaterialRenderer();
    // Without a first pass there is nothing to copy from, so the material is returned as it
    // stands, which is null if none was made before.
    if (sourceRenderer == nullptr || sourceRenderer->getPass(technique, 0) == nullptr) {
        return m_material;
    }
    // An id of -1 means that nothing has been built yet. It is replaced only after every step
    // below has succeeded, so a failed attempt is repeated on the next call.
    if (m_rendererId == -1) {
        IVideoDriver* driver = sourceRenderer->getVideoDriver();
        CMaterialRendererManager* manager = driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
        if (manager == nullptr) {
            return nullptr;
        }
        static constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        std::string name = std::string(sourceRenderer->getName()) + "_";
        for (u32 i = 0; i < 10; ++i) {
            // Ten characters out of 62 (10 digits and twice 26 letters) make it unlikely that two
            // renderers derived from the same source get the same name.
            name += kCharacters[std::rand() % 62];
        }
        // Only the one technique is taken over, so whatever its number in the source, it is
        // technique 0 in the new renderer. That is why the batch side is addressed as technique 0
        // throughout.
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            manager->createRendererFromTechniques(sourceRenderer, &technique, 1, name.c_str(), 0);
        if (!renderer || renderer->getTechniqueCount() == 0) {
            os::Printer::logf(ELL_WARNING, "Cannot make the batch material of %s", sourceRenderer->getName());
            return nullptr;
        }
        m_material = CMaterial::allocate(renderer.get());
        m_attributeMap = CMaterialVertexAttributeMap::allocate(renderer.get());
        if (!m_material || !m_attributeMap) {
            // Material and map are kept or dropped together, since the update branch below and
            // setUpBatchLayout expect them to belong to the same renderer.
            m_material = nullptr;
            m_attributeMap = nullptr;
            return nullptr;
        }
        // This map has no streams behind it and only fills the slot until setUpBatchLayout puts in
        // one made for a real buffer.
        m_attributeMap->setPassMap(0, 0, new CVertexAttributeMap(nullptr));
        m_rendererId = static_cast<s16>(renderer->getId());
    } else {
        CMaterialRenderer* batchRenderer = m_material->getMaterialRenderer();
        const SRenderPass* from = sourceRenderer->getPass(technique, 0);
        const SRenderPass* to = batchRenderer->getPass(0, 0);
        // The state may have changed since the last call, or come from another source material. It
        // is written only if its bytes differ, so an unchanged state does not touch the renderer.
        if (from != to && to != nullptr &&
            std::memcmp(&from->renderState, &to->renderState, sizeof(SRenderState)) != 0) {
            batchRenderer->setRenderState(0, 0, from->renderState);
        }
    }
    // Parameter values are copied on every call, the first included, because a new material does
    // not yet carry those of the source.
    copyParameters(source, technique);
    return m_material;
}

// Walks the bindables of both first passes side by side and copies or neutralises each value. It
// needs m_material to exist and the source to have a renderer, both of which getBatchMaterial has
// made sure of.
void CBatcher::copyParameters(const CMaterial& source, u8 technique)
{
    const CMaterialRenderer* sourceRenderer = source.getMaterialRenderer();
    const CMaterialRenderer* batchRenderer = m_material->getMaterialRenderer();
    const SRenderPass* from = sourceRenderer->getPass(technique, 0);
    const SRenderPass* to = batchRenderer->getPass(0, 0);
    if (from == nullptr || to == nullptr || from->getBindingIds() == nullptr || to->getBindingIds() == nullptr) {
        return;
    }
    const u16* fromIds = from->getBindingIds();
    const u16* toIds = to->getBindingIds();
    // Position k has to mean the same parameter in both passes. That holds because the batch
    // renderer was made from a technique of the same program; the minimum only keeps the index
    // inside both lists.
    const u32 count = std::min(from->getBindableCount(), to->getBindableCount());
    for (u32 k = 0; k < count; ++k) {
        const u16 fromId = fromIds[k];
        const u16 toId = toIds[k];
        // An id with this bit is not an index into the material's own parameters, so there is no
        // value to copy for it.
        if ((fromId & CMaterialRenderer::GLOBAL_BINDING) != 0 || (toId & CMaterialRenderer::GLOBAL_BINDING) != 0) {
            continue;
        }
        const SShaderParameterDef* fromDef = sourceRenderer->getParameterDef(fromId);
        const SShaderParameterDef* toDef = batchRenderer->getParameterDef(toId);
        if (fromDef == nullptr || toDef == nullptr || (toDef->flags & 1u) != 0) {
            continue;
        }
        switch (toDef->semantic) {
        case ESPS_TEXTURE: {
            ITexture* texture = nullptr;
            source.getParameter(fromId, 0, texture);
            // Items of an atlas draw from the whole atlas: their texture
            // transforms are baked into their coordinates.
            if (texture != nullptr && texture->getParent() && from->program != nullptr &&
                isTransformedTexture(*from->program, k)) {
                texture = texture->getParent().get();
            }
            m_material->setParameterTexture(toId, 0, texture);
            break;
        }
        case ESPS_TEXTURE_MATRIX:
            // The vertices already hold transformed coordinates, so the matrix must be the
            // identity; copying the source's matrix would apply the transform a second time.
            if (toDef->valueType == ESPT_FLOAT3X3) {
                core::matrix3 identity;
                m_material->setParameter(toId, 0, identity);
            } else {
                m_material->setParameterMatrix(toId, 0, core::matrix4());
            }
            break;
        // The instance table is not taken from the source; the batch material keeps what it holds.
        case ESPS_INSTANCE_TABLE:
            break;
        case ESPS_TEXCOORD_SCALE_OFFSET:
            // The scale is in x and y and the offset in z and w, so a coordinate u comes out as u
            // * 1 + 0. The separate scale and offset cases below use the same neutral values.
            m_material->setParameterVector4(toId, 0, core::vector4df(1.0f, 1.0f, 0.0f, 0.0f));
            break;
        case ESPS_TEXCOORD_SCALE:
            if (toDef->valueType == ESPT_FLOAT2) {
                m_material->setParameter(toId, 0, core::vector2df(1.0f, 1.0f));
            } else {
                m_material->setParameter(toId, 0, core::vector3df(1.0f, 1.0f, 1.0f));
            }
            break;
        case ESPS_TEXCOORD_OFFSET:
            if (toDef->valueType == ESPT_FLOAT2) {
                m_material->setParameter(toId, 0, core::vector2df(0.0f, 0.0f));
            } else {
                m_material->setParameter(toId, 0, core::vector3df(0.0f, 0.0f, 0.0f));
            }
            break;
        default:
            copyValue(source, fromId, *fromDef, *m_material, toId, *toDef);
            break;
        }
    }
}

// Without streams the caller gets the shared map, which setUpBatchLayout keeps changing; with
// streams each call makes a separate map for the batch renderer.
boost::intrusive_ptr<CMaterialVertexAttributeMap> CBatcher::getBatchAttributeMap(const CVertexStreams* streams)
{
    if (streams == nullptr || !m_material) {
        return m_attributeMap;
    }
    return CMaterialVertexAttributeMap::allocate(m_material->getMaterialRenderer(), streams);
}

// Makes a stream set for the program's attributes and records in streamOfAttribute which stream
// each one uses. Entries stay BATCH_NO_STREAM for attributes that have none, and all of them do
// when null is returned.
boost::intrusive_ptr<CVertexStreams> CBatcher::createBatchStreams(u8 (&streamOfAttribute)[EVA_COUNT])
{
    std::memset(streamOfAttribute, BATCH_NO_STREAM, sizeof(streamOfAttribute));
    boost::intrusive_ptr<CVertexStreams> streams;
    // The mask drops bits beyond the known attributes. The shift requires EVA_COUNT to stay below
    // 32.
    if (!createVertexStreams(streams, m_program->getVertexAttributeMask() & ((1u << EVA_COUNT) - 1u)) || !streams) {
        return nullptr;
    }
    SLayout layout;
    computeLayout(m_program, layout);
    // Texture coordinates take the set's texture-coordinate entries in the
    // order the pass lists them.
    u32 nextTexCoord = EVA_TEXCOORD0;
    for (u32 i = 0; i < layout.count; ++i) {
        u32 attribute = layout.attributes[i];
        if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD13) {
            // A pass that lists coordinates 3 and 5 fills the set's entries 0 and 1.
            attribute = nextTexCoord++;
        }
        const SVertexStream* entry = streams->getStream(attribute);
        // getStream answers with the end pointer for an attribute the set lacks, and that must not
        // be written through.
        if (entry == streams->getStreamsEnd()) {
            continue;
        }
        const u32 index = static_cast<u32>(entry - streams->getStreams());
        SVertexStream stream;
        stream.Offset = layout.offsets[i];
        stream.ComponentType = layout.componentTypes[i];
        stream.ComponentCount = layout.componentCounts[i];
        stream.Stride = static_cast<u16>(layout.stride);
        streams->getStreams()[index] = stream;
        // The key is the attribute as the pass names it, not the renumbered one, so a lookup for
        // coordinate 5 still finds its stream.
        streamOfAttribute[layout.attributes[i]] = static_cast<u8>(index);
    }
    return streams;
}

// Empties the batch and gives it the program's layout, then points the shared attribute map at its
// streams. That map therefore describes the batch that was set up last. The result is the vertex
// stride in bytes.
u32 CBatcher::setUpBatchLayout(scene::CBatchMeshBuffer& batch)
{
    batch.clear();
    SLayout layout;
    computeLayout(m_program, layout);
    CVertexStreams* streams = batch.getVertexStreams();
    u8 pairs[2 * EVA_COUNT];
    u32 pairCount = 0;
    for (u32 i = 0; i < layout.count && streams != nullptr; ++i) {
        const SVertexStream* entry = streams->getStream(layout.attributes[i]);
        if (entry == streams->getStreamsEnd()) {
            // A skipped attribute still has its bytes in the stride, so the offsets of the others
            // do not move.
            continue;
        }
        batch.addStream(static_cast<u32>(entry - streams->getStreams()), layout.offsets[i], layout.componentTypes[i],
                        layout.componentCounts[i]);
        // Both halves of a pair are the same attribute: the batch feeds each shader input from the
        // stream of the same name.
        pairs[2 * pairCount] = layout.attributes[i];
        pairs[2 * pairCount + 1] = layout.attributes[i];
        ++pairCount;
    }
    batch.setVertexStride(static_cast<u16>(layout.stride));
    if (m_attributeMap) {
        m_attributeMap->setPassMap(0, 0, new CVertexAttributeMap(streams, pairCount, pairs, false));
    }
    return layout.stride;
}

// Tells whether two techniques would draw alike. The cheap tests on pass count, shader and render
// state come first, and the parameters are compared only when all passes agree.
bool CBatcher::isCompatible(const CMaterial& a, u8 techniqueA, const CMaterial* b, u8 techniqueB)
{
    if (b == nullptr) {
        return false;
    }
    const CMaterialRenderer* ra = a.getMaterialRenderer();
    const CMaterialRenderer* rb = b->getMaterialRenderer();
    if (ra == nullptr || rb == nullptr) {
        return false;
    }
    const u8 passes = ra->getPassCount(techniqueA);
    // A technique without passes matches nothing, not even another empty one.
    if (passes == 0 || passes != rb->getPassCount(techniqueB)) {
        return false;
    }
    for (u8 p = 0; p < passes; ++p) {
        const SRenderPass* pa = ra->getPass(techniqueA, p);
        const SRenderPass* pb = rb->getPass(techniqueB, p);
        // Shaders are compared by address and render states byte by byte, so any difference in the
        // state keeps the materials apart.
        if (pa->shader != pb->shader || std::memcmp(&pa->renderState, &pb->renderState, sizeof(SRenderState)) != 0) {
            return false;
        }
    }
    return a.areParametersEqual(techniqueA, passes, *b, techniqueB, getIgnoreMask(), m_exempt);
}

bool CBatcher::isCompatibleWithBatch(const CMaterial& material, u8 technique)
{
    // The batch material has its single technique at 0, while the candidate is compared with the
    // technique it is drawn with.
    return m_material && isCompatible(*m_material, 0, &material, technique);
}

}  // namespace tessel::video
