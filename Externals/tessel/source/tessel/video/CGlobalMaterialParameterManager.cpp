#include "tessel/video/CGlobalMaterialParameterManager.h"

#include <cstdint>
#include <cstring>

#include "zkf/mem/MemoryImpl.h"
#include "tessel/os/Printer.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace tessel::video {

namespace {

// The value storage is filed with the engine's material blocks.
constexpr u32 VALUE_STORAGE_FLAGS = 0x1000;

}  // namespace

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : CNamedObjectCollection(32), m_driver(driver)
{
}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager()
{
    MemoryImpl::Free(m_values);
}

CGlobalMaterialParameterManager::SAddResult CGlobalMaterialParameterManager::addParameter(const char* name, u8 semantic,
                                                                                         u8 valueType, u16 arraySize,
                                                                                         u8 textureUnit)
{
    if (name == nullptr || *name == '\0') {
        os::Printer::log("tessel::video::CGlobalMaterialParameterManager::addParameter", "invalid parameter name",
                         ELL_ERROR);
        return {INVALID_ID, false};
    }
    const u16 existing = getParameterID(name);
    if (existing != INVALID_ID) {
        return {existing, false};
    }
    // Values beyond the lists are refused like the "none" values: neither
    // has a name to write, and an unknown type has no element size.
    const char* refusal = nullptr;
    if (semantic >= ESPS_COUNT) {
        refusal = "unknown parameter type";
    } else if (valueType >= ESPT_COUNT) {
        refusal = "unknown parameter value type";
    } else if (arraySize == 0) {
        refusal = "null array size";
    } else if (getEntryCount() >= INVALID_ID) {
        refusal = "no parameter id left";
    }
    if (refusal != nullptr) {
        os::Printer::log(name, refusal, ELL_ERROR);
        return {INVALID_ID, false};
    }

    core::SSharedString interned(name);
    if (interned.isNull()) {
        os::Printer::log(name, "parameter name could not be interned", ELL_ERROR);
        return {INVALID_ID, false};
    }
    const std::size_t offset = m_used;
    const std::size_t needed = m_used + getParameterTypeElementSize(valueType) * arraySize;
    // Value offsets are kept in the signed 32-bit index of the definition.
    if (needed > static_cast<std::size_t>(INT32_MAX) || !reserve(needed)) {
        os::Printer::log(name, "no memory for the parameter's values", ELL_ERROR);
        return {INVALID_ID, false};
    }

    SParameterEntry* entry = new SParameterEntry(SShaderParameterDef(
        interned, semantic, valueType, arraySize, static_cast<s32>(offset), textureUnit, u16{65535}, u8{0}));
    if (entry == nullptr) {
        os::Printer::log(name, "no memory for the parameter", ELL_ERROR);
        return {INVALID_ID, false};
    }
    const SShaderParameterDef* definition = &entry->definition;
    const u16 id = add(entry);
    if (id == INVALID_ID) {
        return {INVALID_ID, false};
    }
    // Nothing is ever removed, so the new id is the next free position.
    m_definitions.push_back(definition);
    // The bytes reserved above become the parameter's only once it is in.
    m_used = needed;
    return {id, true};
}

const SShaderParameterDef* CGlobalMaterialParameterManager::getParameterDef(u16 id) const
{
    return id < m_definitions.size() ? m_definitions[id] : nullptr;
}

const SShaderParameterDef& CGlobalMaterialParameterManager::describe(u16 id) const
{
    const SShaderParameterDef* definition = getParameterDef(id);
    return definition != nullptr ? *definition : SShaderParameterDef::getDefault();
}

u8* CGlobalMaterialParameterManager::element(u16 id, u16 index, u8 valueType) const
{
    const SShaderParameterDef& definition = describe(id);
    if (definition.valueType != valueType || index >= definition.arraySize) {
        return nullptr;
    }
    return m_values + static_cast<std::size_t>(definition.index) + getParameterTypeElementSize(valueType) * index;
}

bool CGlobalMaterialParameterManager::setParameter(u16 id, u16 index, const core::vector4df& value)
{
    u8* target = element(id, index, ESPT_FLOAT4);
    if (target == nullptr) {
        return false;
    }
    const f32 floats[4] = {value.X, value.Y, value.Z, value.W};
    std::memcpy(target, floats, sizeof floats);
    return true;
}

bool CGlobalMaterialParameterManager::getParameter(u16 id, u16 index, core::vector4df& value) const
{
    const u8* source = element(id, index, ESPT_FLOAT4);
    if (source == nullptr) {
        return false;
    }
    f32 floats[4];
    std::memcpy(floats, source, sizeof floats);
    value = core::vector4df(floats[0], floats[1], floats[2], floats[3]);
    return true;
}

bool CGlobalMaterialParameterManager::reserve(std::size_t needed)
{
    if (needed <= m_capacity) {
        return true;
    }
    std::size_t capacity = m_capacity != 0 ? m_capacity : 1;
    while (capacity < needed) {
        capacity *= 2;
    }
    // The new block comes zero-filled, so values beyond the copied ones read
    // 0 and reference slots hold null. Values move bytewise: a reference
    // keeps its count when its slot moves.
    u8* values = static_cast<u8*>(MemoryImpl::AllocWithFlags(capacity, VALUE_STORAGE_FLAGS));
    if (values == nullptr) {
        return false;
    }
    if (m_used != 0) {
        std::memcpy(values, m_values, m_used);
    }
    MemoryImpl::Free(m_values);
    m_values = values;
    m_capacity = capacity;
    return true;
}

}  // namespace tessel::video
