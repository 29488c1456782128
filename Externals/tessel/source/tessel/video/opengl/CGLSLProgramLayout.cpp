/*
 * Keeps a program's vertex attributes, parameter definitions and the links between them in one
 * heap block, so a layout is allocated, moved and freed as a unit. build sizes the three arrays,
 * copies the first two and fills the link table; reset destroys the copies and frees the block.
 * Both build and move assignment run reset first. A layout with a null m_block is empty.
 */
#include "tessel/video/opengl/CGLSLProgramLayout.h"

#include <new>
#include <utility>

#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "zkf/mem/MemoryImpl.h"

namespace tessel::video {

namespace {

// The game's memory tracker files program layouts under this flag.
constexpr u32 LAYOUT_ALLOCATION_FLAGS = 0x1000;
constexpr u16 NO_LINK = 0xFFFF;

// Rounds up to a multiple of alignment: with an alignment of 4, 13 becomes 16 while 12 stays 12.
constexpr size_t alignLayoutOffset(size_t offset, size_t alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

bool isLinkedTexture(const SShaderParameterDef& parameter, u8 attributeType)
{
    return parameter.semantic == ESPS_TEXTURE && parameter.extra == attributeType;
}

}  // namespace

CGLSLProgramLayout::CGLSLProgramLayout(CGLSLProgramLayout&& other) noexcept
{
    *this = std::move(other);
}

CGLSLProgramLayout& CGLSLProgramLayout::operator=(CGLSLProgramLayout&& other) noexcept
{
    // Without this check a self-move would free the block it is meant to keep.
    if (this != &other) {
        reset();
        m_block = std::exchange(other.m_block, nullptr);
        m_attributes = std::exchange(other.m_attributes, nullptr);
        m_parameters = std::exchange(other.m_parameters, nullptr);
        m_links = std::exchange(other.m_links, nullptr);
        m_attributeCount = std::exchange(other.m_attributeCount, u8(0));
        m_parameterCount = std::exchange(other.m_parameterCount, u16(0));
    }
    return *this;
}

bool CGLSLProgramLayout::build(const SShaderVertexAttribute* attributes, u8 attributeCount,
                               const SShaderParameterDef* parameters, u16 parameterCount)
{
    // The old copies are destroyed before the input is read, so the arguments must not point into
    // this layout. If the allocation below fails, the layout stays empty.
    reset();
    // This pass counts what the fill loop below writes; the conditions in both must match, or the
    // table overruns the block.
    size_t linkCount = attributeCount + 1u;
    for (u32 i = 0; i < attributeCount; ++i) {
        linkCount += attributes[i].parameterLink != NO_LINK ? 1 : 0;
        for (u32 p = 0; p < parameterCount; ++p) {
            linkCount += isLinkedTexture(parameters[p], attributes[i].type) ? 1 : 0;
        }
    }
    const size_t parametersOffset =
        alignLayoutOffset(sizeof(SShaderVertexAttribute) * attributeCount, alignof(SShaderParameterDef));
    const size_t linksOffset =
        alignLayoutOffset(parametersOffset + sizeof(SShaderParameterDef) * parameterCount, alignof(u16));
    auto* block = static_cast<unsigned char*>(
        MemoryImpl::AllocWithFlags(linksOffset + sizeof(u16) * linkCount, LAYOUT_ALLOCATION_FLAGS));
    if (block == nullptr) {
        return false;
    }
    m_block = block;
    m_attributes = reinterpret_cast<SShaderVertexAttribute*>(block);
    m_parameters = reinterpret_cast<SShaderParameterDef*>(block + parametersOffset);
    m_links = reinterpret_cast<u16*>(block + linksOffset);
    m_attributeCount = attributeCount;
    m_parameterCount = parameterCount;
    for (u32 i = 0; i < attributeCount; ++i) {
        new (&m_attributes[i]) SShaderVertexAttribute(attributes[i]);
    }
    for (u32 p = 0; p < parameterCount; ++p) {
        new (&m_parameters[p]) SShaderParameterDef(parameters[p]);
    }
    // The first attributeCount + 1 slots hold offsets into this same table, and the links of
    // attribute i run from m_links[i] up to, but not including, m_links[i + 1]. With two
    // attributes, the first having parameterLink 5 and a matching texture at index 3 and the
    // second having nothing, the table reads 3, 5, 5, 5, 3.
    u16 entry = static_cast<u16>(attributeCount + 1u);
    for (u32 i = 0; i < attributeCount; ++i) {
        m_links[i] = entry;
        if (attributes[i].parameterLink != NO_LINK) {
            m_links[entry++] = attributes[i].parameterLink;
        }
        for (u32 p = 0; p < parameterCount; ++p) {
            if (isLinkedTexture(parameters[p], attributes[i].type)) {
                m_links[entry++] = static_cast<u16>(p);
            }
        }
    }
    m_links[attributeCount] = entry;
    return true;
}

void CGLSLProgramLayout::reset()
{
    if (m_block == nullptr) {
        return;
    }
    for (u32 i = 0; i < m_attributeCount; ++i) {
        m_attributes[i].~SShaderVertexAttribute();
    }
    for (u32 p = 0; p < m_parameterCount; ++p) {
        m_parameters[p].~SShaderParameterDef();
    }
    MemoryImpl::Free(m_block);
    m_block = nullptr;
    m_attributes = nullptr;
    m_parameters = nullptr;
    m_links = nullptr;
    m_attributeCount = 0;
    m_parameterCount = 0;
}

void CGLSLProgramLayout::releaseAttributeNames()
{
    // Only the names are replaced; the attributes themselves, the parameters and the links stay in
    // place.
    for (u32 i = 0; i < m_attributeCount; ++i) {
        m_attributes[i].name = core::SSharedString();
    }
}

}  // namespace tessel::video
