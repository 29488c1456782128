/*
 * Stores the values of named global shader parameters in one growing byte block, m_values, and
 * describes each run of values by a definition. addParameter reserves a run at the end of the
 * block and notes its offset in the definition; the returned id is also the position in
 * m_definitions. The typed setters and getters check id, element index and type through element()
 * before they touch the block. Plain values are copied as bytes, whereas matrices, textures and
 * lights go through the ShaderParameterValues helpers, since their slots hold pointers.
 * serializeAttributes writes definitions and values out by walking the same ids.
 */
#include "tessel/video/CGlobalMaterialParameterManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "tessel/io/IAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CLight.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ShaderParameterValues.h"
#include "zkf/mem/MemoryImpl.h"

namespace tessel::video {

namespace {

// The value storage is filed with the engine's material blocks.
constexpr u32 VALUE_STORAGE_FLAGS = 0x1000;

// Options bit: write the values only, without the definitions and the
// groups around the two parts.
constexpr u32 CONTENT_ONLY = 2;

// element() steps by getParameterTypeElementSize while the setters copy sizeof value bytes. If the
// two differed, writing one element would run into the next one or leave part of it unset. Copying
// with memcpy also requires a trivially copyable type.
#define TESSEL_GLOBAL_PARAMETER_PLAIN_SIZE(valueType, Value)                                            \
    static_assert(sizeof(Value) == getParameterTypeElementSize(valueType), "element bytes of " #Value); \
    static_assert(std::is_trivially_copyable_v<Value>);
TESSEL_GLOBAL_PARAMETER_PLAIN_TYPES(TESSEL_GLOBAL_PARAMETER_PLAIN_SIZE)
#undef TESSEL_GLOBAL_PARAMETER_PLAIN_SIZE

template <class Value>
Value readElement(const u8* source)
{
    // Runs follow one another without padding, so an element may start at an address its type is
    // not aligned for. Copying the bytes out avoids reading through a misaligned pointer.
    Value value;
    std::memcpy(static_cast<void*>(&value), source, sizeof value);
    return value;
}

}  // namespace

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : CNamedObjectCollection(32), m_driver(driver)
{
}

// The release has to come before the block is freed, because it reads the pointers kept inside
// that block.
CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager()
{
    // Nothing is left to release when the driver did it already; otherwise
    // the textures, lights and matrix blocks would be lost with the storage.
    releaseAllValues();
    MemoryImpl::Free(m_values);
}

// Adds a parameter, or finds the one that already has this name. The second member of the result
// is true for a new parameter alone, which lets a caller tell the two cases apart; failures give
// INVALID_ID and a log entry.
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
    // A known name returns its id without comparing semantic, type or array size with the request.
    // A caller that depends on them has to look at the definition.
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
        // Ids are 16-bit and INVALID_ID is reserved as the failure mark, so adding stops before
        // that number could be handed out.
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
    // The run begins where the used bytes end. With 12 bytes in use, two elements of 12 bytes need
    // 12 + 12 * 2 = 36 bytes and occupy offsets 12 to 35.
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
    // The definition lives inside the separately allocated entry, so this pointer stays good when
    // the m_definitions vector grows and moves its own storage.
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

// INVALID_ID gives null like other unknown ids, as the list cannot grow far enough to have an
// entry at that position.
const SShaderParameterDef* CGlobalMaterialParameterManager::getParameterDef(u16 id) const
{
    return id < m_definitions.size() ? m_definitions[id] : nullptr;
}

// Replaces a missing definition by the shared default one, so that callers can compare types
// without a null test first.
const SShaderParameterDef& CGlobalMaterialParameterManager::describe(u16 id) const
{
    const SShaderParameterDef* definition = getParameterDef(id);
    return definition != nullptr ? *definition : SShaderParameterDef::getDefault();
}

// Gives the address of one element, or null when the type differs or the index is out of range.
// The type must match exactly, with no conversion between, say, int and float. The address holds
// until addParameter enlarges the block, so it should not be kept.
u8* CGlobalMaterialParameterManager::element(u16 id, u16 index, u8 valueType) const
{
    const SShaderParameterDef& definition = describe(id);
    if (definition.valueType != valueType || index >= definition.arraySize) {
        return nullptr;
    }
    // For a run at offset 12 with 12-byte elements, index 1 lies at 12 + 12 * 1 = 24.
    return m_values + static_cast<std::size_t>(definition.index) + getParameterTypeElementSize(valueType) * index;
}

// A texture setter or getter does not know which sampler type the parameter has. The type is
// therefore taken from the definition and merely has to be one of the sampler types.
u8* CGlobalMaterialParameterManager::samplerElement(u16 id, u16 index) const
{
    const u8 valueType = describe(id).valueType;
    return isSamplerParameterType(valueType) ? element(id, index, valueType) : nullptr;
}

// Start of a parameter's run, without any check. The ShaderParameterValues helpers take this start
// together with an index and find the slot themselves.
u8* CGlobalMaterialParameterManager::values(const SShaderParameterDef& definition) const
{
    return m_values + static_cast<std::size_t>(definition.index);
}

// The count lives in the entry, not in the definition. Unknown ids are ignored here and in drop().
void CGlobalMaterialParameterManager::grab(u16 id)
{
    if (SEntry* entry = getEntry(id)) {
        ++static_cast<SParameterEntry*>(entry)->useCount;
    }
}

void CGlobalMaterialParameterManager::drop(u16 id)
{
    if (SEntry* entry = getEntry(id)) {
        // Reaching zero removes nothing: the parameter, its id and its values stay.
        --static_cast<SParameterEntry*>(entry)->useCount;
    }
}

s32 CGlobalMaterialParameterManager::getUseCount(u16 id) const
{
    const SEntry* entry = getEntry(id);
    // An unknown id reports 0, which cannot be told from a parameter nobody uses.
    return entry != nullptr ? static_cast<const SParameterEntry*>(entry)->useCount : 0;
}

// Generates one setter and one getter for each plain type in the list. When the check fails, both
// return false, the setter leaves the block unchanged and the getter leaves the caller's variable
// unchanged.
#define TESSEL_GLOBAL_PARAMETER_PLAIN_DEFINITIONS(valueType, Value)                           \
    bool CGlobalMaterialParameterManager::setParameter(u16 id, u16 index, const Value& value) \
    {                                                                                         \
        u8* target = element(id, index, valueType);                                           \
        if (target == nullptr) {                                                              \
            return false;                                                                     \
        }                                                                                     \
        std::memcpy(target, static_cast<const void*>(&value), sizeof value);                  \
        return true;                                                                          \
    }                                                                                         \
    bool CGlobalMaterialParameterManager::getParameter(u16 id, u16 index, Value& value) const \
    {                                                                                         \
        const u8* source = element(id, index, valueType);                                     \
        if (source == nullptr) {                                                              \
            return false;                                                                     \
        }                                                                                     \
        value = readElement<Value>(source);                                                   \
        return true;                                                                          \
    }
TESSEL_GLOBAL_PARAMETER_PLAIN_TYPES(TESSEL_GLOBAL_PARAMETER_PLAIN_DEFINITIONS)
#undef TESSEL_GLOBAL_PARAMETER_PLAIN_DEFINITIONS

bool CGlobalMaterialParameterManager::setParameter(u16 id, u16 index, const core::matrix4& value)
{
    // element() checks the type and the range only: matrix elements are the
    // pointer slots of ShaderParameterValues, not whole matrices.
    if (element(id, index, ESPT_FLOAT4X4) == nullptr) {
        return false;
    }
    // The helper's own result is passed on, so the call may return false even after id, type and
    // index were accepted.
    return setParameterMatrix(values(describe(id)), index, value);
}

// The matrix is copied into the caller's variable, so later changes to the parameter do not reach
// it.
bool CGlobalMaterialParameterManager::getParameter(u16 id, u16 index, core::matrix4& value) const
{
    if (element(id, index, ESPT_FLOAT4X4) == nullptr) {
        return false;
    }
    value = getParameterMatrix(values(describe(id)), index);
    return true;
}

// Stores a texture in a sampler slot. Null is accepted for a valid sampler slot and is passed on
// to the helper.
bool CGlobalMaterialParameterManager::setParameter(u16 id, u16 index, ITexture* texture)
{
    if (samplerElement(id, index) == nullptr) {
        return false;
    }
    const SShaderParameterDef& definition = describe(id);
    // The texture's kind must equal the parameter's sampler type, so a cube map is refused for a
    // 2D sampler. Null has no kind to compare and skips the test.
    if (texture != nullptr && getTextureSamplerType(texture) != definition.valueType) {
        return false;
    }
    setParameterTexture(values(definition), index, texture);
    return true;
}

// Hands out a plain pointer, and this overload takes no reference for the caller. The overload
// with intrusive_ptr does, and suits callers that keep the texture after the slot may have
// changed.
bool CGlobalMaterialParameterManager::getParameter(u16 id, u16 index, ITexture*& texture) const
{
    if (samplerElement(id, index) == nullptr) {
        return false;
    }
    texture = getParameterTexture(values(describe(id)), index);
    return true;
}

bool CGlobalMaterialParameterManager::getParameter(u16 id, u16 index, boost::intrusive_ptr<ITexture>& texture) const
{
    // Reading into a local first keeps the caller's pointer, and the reference it holds, unchanged
    // when the lookup fails.
    ITexture* stored = nullptr;
    if (!getParameter(id, index, stored)) {
        return false;
    }
    texture = stored;
    return true;
}

// Lights have a single value type, so element() can check it directly, without the detour that
// samplers take.
bool CGlobalMaterialParameterManager::setParameter(u16 id, u16 index, CLight* light)
{
    if (element(id, index, ESPT_LIGHT) == nullptr) {
        return false;
    }
    setParameterLight(values(describe(id)), index, light);
    return true;
}

bool CGlobalMaterialParameterManager::getParameter(u16 id, u16 index, CLight*& light) const
{
    if (element(id, index, ESPT_LIGHT) == nullptr) {
        return false;
    }
    light = getParameterLight(values(describe(id)), index);
    return true;
}

bool CGlobalMaterialParameterManager::getParameter(u16 id, u16 index, boost::intrusive_ptr<CLight>& light) const
{
    // As with textures, the caller's pointer is assigned after success and then holds a reference
    // of its own.
    CLight* stored = nullptr;
    if (!getParameter(id, index, stored)) {
        return false;
    }
    light = stored;
    return true;
}

// Setter for callers that know the type at run time only. The value is given as raw bytes, which
// need not be aligned; it is read here and then passed to the typed setter, which checks the
// element index.
bool CGlobalMaterialParameterManager::setParameter(u16 id, u16 index, u8 valueType, const void* value)
{
    // The type must be settled before the switch, because it decides how many bytes are read from
    // the caller's memory.
    if (value == nullptr || describe(id).valueType != valueType) {
        return false;
    }
    switch (valueType) {
#define TESSEL_GLOBAL_PARAMETER_PLAIN_CASE(type, Value) \
    case type:                                          \
        return setParameter(id, index, readElement<Value>(static_cast<const u8*>(value)));
        TESSEL_GLOBAL_PARAMETER_PLAIN_TYPES(TESSEL_GLOBAL_PARAMETER_PLAIN_CASE)
#undef TESSEL_GLOBAL_PARAMETER_PLAIN_CASE
    case ESPT_FLOAT4X4:
        // The caller supplies a whole matrix here, although the parameter's slot holds a pointer.
        return setParameter(id, index, readElement<core::matrix4>(static_cast<const u8*>(value)));
    case ESPT_SAMPLER1D:
    case ESPT_SAMPLER2D:
    case ESPT_SAMPLER3D:
    case ESPT_SAMPLERCUBE:
    case ESPT_SAMPLERRECT:
        // For samplers the argument points to a variable holding an ITexture pointer, not to the
        // texture itself. The same goes for lights below.
        return setParameter(id, index, readElement<ITexture*>(static_cast<const u8*>(value)));
    case ESPT_LIGHT:
        return setParameter(id, index, readElement<CLight*>(static_cast<const u8*>(value)));
    default:
        return false;
    }
}

// Releases what the slots hold while definition, id and reserved bytes stay. An unknown id is
// ignored.
void CGlobalMaterialParameterManager::releaseValues(u16 id)
{
    const SShaderParameterDef* definition = getParameterDef(id);
    if (definition != nullptr) {
        releaseParameterValues(*definition, values(*definition));
    }
}

void CGlobalMaterialParameterManager::releaseAllValues()
{
    for (u16 id : getIdsInBucketOrder()) {
        releaseValues(id);
    }
}

// Writes two groups: "Definitions" with what is needed to create the parameters, then "Content"
// with their values. With the CONTENT_ONLY bit set, the value groups go straight into the caller's
// current group.
void CGlobalMaterialParameterManager::serializeAttributes(io::IAttributes* out,
                                                          io::SAttributeReadWriteOptions* options) const
{
    if (out == nullptr) {
        return;
    }
    // One list serves both parts, so definitions and values appear in the same order. That order
    // follows the name buckets and need not be the order of the ids.
    const std::vector<u16> ids = getIdsInBucketOrder();
    // Missing options mean the full form with both groups.
    const bool framed = options == nullptr || (options->Flags & CONTENT_ONLY) == 0;
    if (framed) {
        out->beginGroup("Definitions");
        out->addInt("ParameterCount", static_cast<s32>(getEntryCount()));
        unsigned number = 0;
        for (u16 id : ids) {
            const SShaderParameterDef& definition = *getParameterDef(id);
            char group[32];
            // The number counts the groups written so far and is not the parameter's id.
            std::snprintf(group, sizeof group, "Param_%u", number++);
            out->beginGroup(group);
            out->addString("Name", definition.getName());
            out->addEnum("Type", definition.semantic, getParameterSemanticNames());
            out->addEnum("ValueType", definition.valueType, getParameterTypeNames());
            out->addInt("ArraySize", definition.arraySize);
            out->endGroup();
        }
        out->endGroup();
        out->beginGroup("Content");
    }
    for (u16 id : ids) {
        serializeValues(out, id, *getParameterDef(id));
    }
    if (framed) {
        out->endGroup();
    }
}

// Writes one group named after the parameter: a short header first, then one attribute per
// element.
void CGlobalMaterialParameterManager::serializeValues(io::IAttributes* out, u16 id,
                                                      const SShaderParameterDef& definition) const
{
    out->beginGroup(definition.getName());
    out->addInt("Id", id, 1);
    out->addEnum("Type", definition.semantic, getParameterSemanticNames(), 1);
    out->addEnum("Value Type", definition.valueType, getParameterTypeNames(), 1);
    out->addInt("Array Size", definition.arraySize, 1);
    const u8* start = values(definition);
    const std::size_t size = getParameterTypeElementSize(definition.valueType);
    // Byte parameters get the header but no values, as the condition ends the loop before its
    // first pass.
    for (u32 i = 0; i < definition.arraySize && definition.valueType != ESPT_UBYTE; ++i) {
        char name[16];
        // A single value is called "value", while array elements are named by position: "[0]",
        // "[1]" and so on. The largest index, 65534, takes 7 characters and fits the buffer.
        if (definition.arraySize == 1) {
            std::snprintf(name, sizeof name, "value");
        } else {
            std::snprintf(name, sizeof name, "[%u]", i);
        }
        const u8* at = start + i * size;
        switch (definition.valueType) {
        case ESPT_INT:
            out->addInt(name, readElement<s32>(at));
            break;
        case ESPT_INT2:
            out->addVector2di(name, readElement<core::vector2di>(at));
            break;
        case ESPT_INT3:
            out->addVector3di(name, readElement<core::vector3di>(at));
            break;
        case ESPT_INT4:
            out->addVector4di(name, readElement<core::vector4d<s32>>(at));
            break;
        case ESPT_FLOAT:
            out->addFloat(name, readElement<f32>(at));
            break;
        case ESPT_FLOAT2:
            out->addVector2d(name, readElement<core::vector2df>(at));
            break;
        case ESPT_FLOAT3:
            out->addVector3d(name, readElement<core::vector3df>(at));
            break;
        case ESPT_FLOAT4:
            out->addVector4d(name, readElement<core::vector4df>(at));
            break;
        case ESPT_FLOAT2X2:
            out->addMatrix2(name, readElement<core::matrix2>(at));
            break;
        case ESPT_FLOAT3X3:
            out->addMatrix3(name, readElement<core::matrix3>(at));
            break;
        case ESPT_FLOAT4X4:
            // Pointer slots are read with the start of the run and the index, because the helper
            // computes the slot itself. Passing the element's address together with the index
            // would count the offset twice.
            out->addMatrix(name, getParameterMatrix(start, i));
            break;
        case ESPT_COLOR:
            out->addColor(name, readElement<SColor>(at));
            break;
        case ESPT_COLORF:
            out->addColorf(name, readElement<SColorf>(at));
            break;
        case ESPT_LIGHT:
            // The temporary smart pointer holds a reference to the light for the duration of the
            // call.
            out->addLight(name, boost::intrusive_ptr<CLight>(getParameterLight(start, i)));
            break;
        default:
            out->addTexture(name, boost::intrusive_ptr<ITexture>(getParameterTexture(start, i)));
            break;
        }
    }
    out->endGroup();
}

// Makes room for the given total number of bytes, not for that many more. On failure the old block
// and its values stay as they were, so addParameter can refuse the parameter without undoing
// anything.
bool CGlobalMaterialParameterManager::reserve(std::size_t needed)
{
    if (needed <= m_capacity) {
        return true;
    }
    // Capacity doubles from 1: a first request for 36 bytes goes 1, 2, 4 and so on up to 64.
    // Doubling keeps the number of copies small as parameters are added one by one. addParameter
    // limits requests to INT32_MAX, so the doubling ends at 2^31 at the latest.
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
    // The first block has nothing to copy, and m_values need not point to storage yet.
    if (m_used != 0) {
        std::memcpy(values, m_values, m_used);
    }
    // The old block is freed without releasing the values in it, because their references now
    // belong to the new slots. Addresses obtained from element() or values() before this point are
    // no longer usable.
    MemoryImpl::Free(m_values);
    m_values = values;
    m_capacity = capacity;
    return true;
}

}  // namespace tessel::video
