/*
 * Keeps one instance of a renderer's shader parameters: a block of raw values laid out by the
 * renderer's parameter definitions, a hash per technique and a name. Setters find the definition,
 * check type and index, write into the block and mark the material dirty. Two bit masks with a bit
 * per technique then tell what is out of date: one since the material was last applied, one for
 * the sort hash. The hashes and the comparison methods let draws be grouped and ordered by
 * textures, values and state. References held inside the block are taken and given up by hand, so
 * block copies and releases must be paired.
 */
#include "tessel/video/CMaterial.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "CMaterialValueBlock.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/ShaderParameterValues.h"
#include "zkf/core/Assert.h"
#include "zkf/mem/MemoryImpl.h"

// The technique checks report under one fixed position each, the one the
// developer tools list them by, so that an answer silencing a check and a
// filter on its position survive edits of this file.
#define TESSEL_TECHNIQUE_CHECK(cond, line, ...)                                                                    \
    do {                                                                                                           \
        static std::atomic<bool> techniqueCheckNeverAgain_{false};                                                 \
        if (!techniqueCheckNeverAgain_.load(std::memory_order_relaxed) && !(cond) && ::zkf::AreAssertsEnabled()) { \
            ::zkf::detail::OnAssertResult(::zkf::Assert(kTechniqueCheckSource, line, __VA_ARGS__),                 \
                                          techniqueCheckNeverAgain_);                                              \
        }                                                                                                          \
    } while (0)

namespace tessel::video {

namespace {

constexpr const char* kTechniqueCheckSource = "include/tessel/video/CMaterial_inline";
constexpr u32 kMaterialFlags = 0x1000;
constexpr f32 kColorTolerance = 1e-6f;

// Plain values are copied in and out as bytes, with sizeof(Value) as the step between array
// elements. A type whose size differed from the renderer's element size would shift each element
// after the first.
#define TESSEL_MATERIAL_PLAIN_SIZE_CHECK(Value, valueType) \
    static_assert(sizeof(Value) == getParameterTypeElementSize(valueType), "stored as its bytes");
TESSEL_MATERIAL_PLAIN_ELEMENT_TYPES(TESSEL_MATERIAL_PLAIN_SIZE_CHECK)
#undef TESSEL_MATERIAL_PLAIN_SIZE_CHECK
static_assert(sizeof(core::vector4df) == 16 && sizeof(SColorf) == 16, "four floats");

// Rounds the record up so that the storage behind it starts aligned for the values. With an
// alignment of 16, a record of 100 bytes would take 112.
std::size_t recordSize()
{
    return (sizeof(CMaterial) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}

// Where the values, the hashes and the name sit in the storage after the
// record.
struct SMaterialStorage {
    // Offsets from the start of the storage; the values themselves sit at 0. Without a renderer
    // there are no values or hashes, and the name starts at 0.
    std::size_t hashes = 0;
    std::size_t name = 0;
    std::size_t size = 0;

    SMaterialStorage(const CMaterialRenderer* renderer, const char* text)
    {
        if (renderer != nullptr) {
            // A value block of 70 bytes puts the hashes at 72, aligned for u32. With three
            // techniques the name starts at 84, and "ab" with its terminator ends the storage at
            // 87.
            hashes = (renderer->getValueBlockSize() + alignof(u32) - 1) / alignof(u32) * alignof(u32);
            name = hashes + sizeof(u32) * renderer->getTechniqueCount();
        }
        // An empty name takes no room, so size equals name then, which is how attach tells that
        // there is none.
        size = name + (text != nullptr && text[0] != '\0' ? std::strlen(text) + 1 : 0);
    }
};

const char* textOrNull(const char* text)
{
    // A null pointer must not reach a %s in the check messages.
    return text != nullptr ? text : "(null)";
}

bool isTextureSemantic(const SShaderParameterDef& parameter)
{
    // Samplers with another semantic are not textures in this sense: the hashes take them as plain
    // bytes.
    return isSamplerParameterType(parameter.valueType) &&
           (parameter.semantic == ESPS_TEXTURE || parameter.semantic == ESPS_FRAMEBUFFER_COLOR ||
            parameter.semantic == ESPS_FRAMEBUFFER_DEPTH);
}

bool isExcluded(u8 semantic, u64 excluded)
{
    // The mask has 64 bits, so higher semantics can't be excluded, and the test also keeps the
    // shift within the width of the type.
    return semantic < 64 && ((excluded >> semantic) & 1u) != 0;
}

// A texture that stands for a parent texture counts as the parent.
const ITexture* identityOf(const ITexture* texture)
{
    return texture != nullptr && texture->getParent() ? texture->getParent().get() : texture;
}

u16 hashBytes(u16 hash, const void* bytes, std::size_t size)
{
    const u8* byte = static_cast<const u8*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        // The order of the bytes counts and the result wraps at 16 bits: from 0, the bytes 1, 2
        // give 15, and 2, 1 give 27.
        hash = static_cast<u16>(hash * 13u + byte[i]);
    }
    return hash;
}

// memcmp promises just the sign of its result, so it is brought to -1, 0 or 1.
int compareBytes(const void* a, const void* b, std::size_t size)
{
    const int order = std::memcmp(a, b, size);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The bytes of a parameter as hashes and comparisons see them: matrices by
// their content (identity for an empty element), everything else as stored.
int compareValues(const SShaderParameterDef& parameter, const u8* a, const u8* b)
{
    if (parameter.valueType != ESPT_FLOAT4X4) {
        return compareBytes(a, b, material_values::byteSize(parameter));
    }
    for (u32 i = 0; i < parameter.arraySize; ++i) {
        const int order =
            compareBytes(getParameterMatrix(a, i).pointer(), getParameterMatrix(b, i).pointer(), sizeof(f32) * 16);
        if (order != 0) {
            return order;
        }
    }
    return 0;
}

bool sameColorf(const u8* stored, const SColorf& value)
{
    // The stored bytes are copied out before they are read as floats. A NaN channel fails the
    // comparison and so counts as a change.
    f32 channels[4];
    std::memcpy(channels, stored, sizeof channels);
    return std::fabs(channels[0] - value.r) <= kColorTolerance && std::fabs(channels[1] - value.g) <= kColorTolerance &&
           std::fabs(channels[2] - value.b) <= kColorTolerance && std::fabs(channels[3] - value.a) <= kColorTolerance;
}

}  // namespace

void* CMaterial::operator new(std::size_t size)
{
    void* block = MemoryImpl::AllocWithFlags(size, kMaterialFlags);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

// The class's own operator new hides the global placement form, which allocateFrom needs to build
// the record inside a block it has already allocated.
void* CMaterial::operator new(std::size_t /*size*/, void* place) noexcept
{
    return place;
}

// The record of an allocated material stands at the start of its block, so this frees its values,
// hashes and name as well.
void CMaterial::operator delete(void* block)
{
    MemoryImpl::Free(block);
}

CMaterial::CMaterial(CMaterialRenderer* renderer, const char* name, const STechniqueState& state, u8* storage)
    : m_renderer(renderer), m_technique(state.technique), m_group(state.group)
{
    std::memcpy(m_appliedDirty, state.appliedDirty, sizeof m_appliedDirty);
    std::memcpy(m_sortKeyDirty, state.sortKeyDirty, sizeof m_sortKeyDirty);
    // Runs after m_renderer is set, since attach takes the layout from it.
    attach(storage, name);
}

// Points the members into storage laid out by SMaterialStorage. The hashes are cleared but the
// values are not: the caller has to fill them with copyValuesFrom before anything releases them.
void CMaterial::attach(u8* storage, const char* name)
{
    if (storage == nullptr) {
        return;
    }
    const SMaterialStorage layout(m_renderer.get(), name);
    if (m_renderer) {
        m_values = storage;
        m_hashes = reinterpret_cast<u32*>(storage + layout.hashes);
        std::memset(m_hashes, 0, sizeof(u32) * m_renderer->getTechniqueCount());
    }
    if (layout.size > layout.name) {
        char* text = reinterpret_cast<char*>(storage + layout.name);
        std::memcpy(text, name, layout.size - layout.name);
        m_name = text;
    }
}

// For a material that was not made by allocateFrom and so has no storage behind its record: the
// same layout goes into a block of its own. As the delegated constructor has finished by then, an
// exception thrown from this body still runs the destructor.
CMaterial::CMaterial(CMaterialRenderer* renderer, const char* name)
    : CMaterial(renderer, name, STechniqueState(), nullptr)
{
    const SMaterialStorage layout(renderer, name);
    if (layout.size == 0) {
        return;
    }
    m_separateStorage = MemoryImpl::AllocWithFlags(layout.size, kMaterialFlags);
    if (m_separateStorage == nullptr) {
        throw std::bad_alloc();
    }
    // Laid out as in a material's own block.
    attach(static_cast<u8*>(m_separateStorage), name);
    if (renderer != nullptr) {
        copyValuesFrom(renderer->getDefaultValues());
    }
}

CMaterial::~CMaterial()
{
    // The values are released while their storage and the renderer that describes them still
    // exist.
    releaseValues();
    MemoryImpl::Free(m_separateStorage);
}

boost::intrusive_ptr<CMaterial> CMaterial::allocate(CMaterialRenderer* renderer, const char* name, u8 baseTechnique)
{
    if (renderer == nullptr) {
        return nullptr;
    }
    STechniqueState state;
    // The base technique sits above the modifier bits: base 3 with two modifier bits gives 12,
    // with no modifier set.
    state.technique = static_cast<u8>(baseTechnique << renderer->getModifierBitCount());
    return allocateFrom(renderer, name, state, renderer->getDefaultValues(), nullptr);
}

// Puts record, values, hashes and name into one allocation, so that a single free ends them all.
// Given a source, the new material also takes over its hashes. Unlike operator new, a failed
// allocation gives a null result here.
boost::intrusive_ptr<CMaterial> CMaterial::allocateFrom(CMaterialRenderer* renderer, const char* name,
                                                        const STechniqueState& state, const u8* values,
                                                        const CMaterial* source)
{
    if (renderer == nullptr) {
        return nullptr;
    }
    const SMaterialStorage layout(renderer, name);
    u8* block = static_cast<u8*>(MemoryImpl::AllocWithFlags(recordSize() + layout.size, kMaterialFlags));
    if (block == nullptr) {
        return nullptr;
    }
    CMaterial* material = new (block) CMaterial(renderer, name, state, block + recordSize());
    if (values != nullptr) {
        material->copyValuesFrom(values);
    }
    // The copied hashes fit the copied values, and the source's sort key bits have come with the
    // state. The applied bits are all set, because the new material itself has not been applied
    // yet.
    if (source != nullptr && source->m_hashes != nullptr) {
        std::memcpy(material->m_hashes, source->m_hashes, sizeof(u32) * renderer->getTechniqueCount());
        std::memset(material->m_appliedDirty, 0xFF, sizeof material->m_appliedDirty);
    }
    return boost::intrusive_ptr<CMaterial>(material);
}

boost::intrusive_ptr<CMaterial> CMaterial::clone(const char* name) const
{
    // A null name keeps the present one. The state carries the technique as set, not the one
    // getTechnique maps it to.
    return allocateFrom(m_renderer.get(), name != nullptr ? name : getName(), getTechniqueState(), m_values, this);
}

void CMaterial::onReferenceDropToOne()
{
    if (m_owner != nullptr) {
        m_owner->onMaterialReferenceDropToOne(this);
    }
}

// ---- technique selection ----

u8 CMaterial::modifierMask() const
{
    // Two modifier bits give the mask 3. Without a renderer the mask is 0, and the whole technique
    // number counts as base.
    return m_renderer ? static_cast<u8>((1u << m_renderer->getModifierBitCount()) - 1u) : 0;
}

// Answers the technique to draw with, which can differ from the one that was set: the driver's
// active map may replace it, and a number beyond the renderer's techniques loses its modifiers.
// m_technique itself stays as it is, so a change of map takes effect with the next call.
u8 CMaterial::getTechnique() const
{
    if (!m_renderer) {
        return m_technique;
    }
    u8 technique = m_technique;
    const IVideoDriver* driver = m_renderer->getVideoDriver();
    if (driver != nullptr && driver->getTechniqueMapIndex() >= 0 && driver->getMaterialRendererManager() != nullptr) {
        technique = driver->getMaterialRendererManager()->getMappedTechnique(
            *m_renderer, driver->getTechniqueMapIndex(), m_group, technique);
    }
    if (technique < m_renderer->getTechniqueCount()) {
        return technique;
    }
    // Modifiers that the renderer has no technique for fall back to the
    // unmodified base technique.
    return static_cast<u8>(technique & ~modifierMask());
}

u8 CMaterial::getBaseTechnique() const
{
    // Works on the technique as set, before any mapping, as getTechniqueModifiers does.
    return m_renderer ? static_cast<u8>(m_technique >> m_renderer->getModifierBitCount()) : m_technique;
}

u8 CMaterial::getTechniqueModifiers() const
{
    return static_cast<u8>(m_technique & modifierMask());
}

// Replaces the part above the modifier bits and keeps the modifiers. The dirty masks stay as they
// are, since they already hold a bit for each technique and no value has changed.
void CMaterial::setBaseTechnique(u8 baseTechnique)
{
    const u32 modifierBits = m_renderer ? m_renderer->getModifierBitCount() : 0;
    const u32 baseCount = m_renderer ? m_renderer->getBaseTechniqueCount() : 0;
    TESSEL_TECHNIQUE_CHECK(baseTechnique < baseCount, 188,
                           "setting invalid base technique (%d) for material \"%s\" (instance of renderer \"%s\"), "
                           "base technique count is %d",
                           static_cast<int>(baseTechnique), textOrNull(getName()),
                           m_renderer ? m_renderer->getName() : "", static_cast<int>(baseCount));
    // The check above just reports, and can be silenced or switched off, so the refusal needs its
    // own test. Without a renderer the count is 0 and each value is refused.
    if (baseTechnique >= baseCount) {
        return;
    }
    // With two modifier bits, technique 9 is base 2 with modifier 1; setting base 1 gives 5.
    m_technique = static_cast<u8>((m_technique & modifierMask()) | (static_cast<u32>(baseTechnique) << modifierBits));
}

void CMaterial::setTechniqueModifiers(u8 modifiers)
{
    const u32 modifierBits = m_renderer ? m_renderer->getModifierBitCount() : 0;
    TESSEL_TECHNIQUE_CHECK(modifiers < (1u << modifierBits), 265,
                           "setting overflowed modifier mask (0x%02x) for material \"%s\" (instance of renderer "
                           "\"%s\"), only the %d least significant bits can be used",
                           static_cast<unsigned>(modifiers), textOrNull(getName()),
                           m_renderer ? m_renderer->getName() : "", static_cast<int>(modifierBits));
    // Without a renderer there are no modifier bits, and 0 is the one value accepted.
    if (modifiers >= (1u << modifierBits)) {
        return;
    }
    // With two modifier bits, technique 9 and modifiers 2 give 10: the base 2 stays. A combination
    // the renderer has no technique for is resolved later, in getTechnique.
    m_technique = static_cast<u8>(modifiers | (m_technique & ~modifierMask()));
}

// Takes base technique and modifiers in one number, the form that m_technique stores.
void CMaterial::setTechnique(u8 technique)
{
    const u32 count = m_renderer ? m_renderer->getTechniqueCount() : 0;
    TESSEL_TECHNIQUE_CHECK(technique < count, 286,
                           "setting invalid mangled technique (%d) for material \"%s\" (instance of renderer \"%s\"), "
                           "maximum technique count is %d",
                           static_cast<int>(technique), textOrNull(getName()), m_renderer ? m_renderer->getName() : "",
                           static_cast<int>(count));
    if (technique >= count) {
        return;
    }
    m_technique = technique;
}

bool CMaterial::hasTechniqueModifier(u8 modifier) const
{
    const u32 modifierBits = m_renderer ? m_renderer->getModifierBitCount() : 0;
    TESSEL_TECHNIQUE_CHECK(modifier < modifierBits, 244,
                           "querying invalid technique modifier (%d) for material \"%s\" (instance of renderer "
                           "\"%s\"), technique modifier count is %d",
                           static_cast<int>(modifier), textOrNull(getName()), m_renderer ? m_renderer->getName() : "",
                           static_cast<int>(modifierBits));
    // A technique number has eight bits, so higher modifiers answer false, and the shift stays in
    // range.
    return modifier < 8 && ((m_technique >> modifier) & 1u) != 0;
}

// The state a clone starts from. It takes m_technique directly, so a technique map active now does
// not get fixed into the copy.
CMaterial::STechniqueState CMaterial::getTechniqueState() const
{
    STechniqueState state;
    state.technique = m_technique;
    state.group = m_group;
    std::memcpy(state.appliedDirty, m_appliedDirty, sizeof m_appliedDirty);
    std::memcpy(state.sortKeyDirty, m_sortKeyDirty, sizeof m_sortKeyDirty);
    return state;
}

bool CMaterial::isBlendEnabled() const
{
    if (!m_renderer || m_renderer->getTechniqueCount() == 0) {
        return false;
    }
    // The first pass decides, for the technique that would be drawn now.
    const SRenderPass* pass = m_renderer->getPass(getTechnique(), 0);
    return pass != nullptr && pass->renderState.getBlendEnable();
}

u8 CMaterial::getPassCount() const
{
    return m_renderer ? m_renderer->getPassCount(getTechnique()) : 0;
}

bool CMaterial::isTechniqueBatchable(u8 technique) const
{
    return m_renderer && m_renderer->isTechniqueBatchable(technique);
}

// ---- whole value block ----

void CMaterial::markDirty()
{
    // A parameter can be used by several techniques, so a changed value makes the applied state
    // and the sort hash of each one out of date.
    std::memset(m_appliedDirty, 0xFF, sizeof m_appliedDirty);
    std::memset(m_sortKeyDirty, 0xFF, sizeof m_sortKeyDirty);
}

// Replaces the whole block. What the block held must have been released before, or its references
// are lost, because the copy overwrites them unseen. Copying the block onto itself does nothing;
// it would otherwise take references a second time.
void CMaterial::copyValuesFrom(const u8* values)
{
    if (m_values == nullptr || values == nullptr || values == m_values) {
        return;
    }
    std::memcpy(m_values, values, m_renderer->getValueBlockSize());
    for (u16 p = 0; p < m_renderer->getParameterCount(); ++p) {
        const SShaderParameterDef& parameter = *m_renderer->getParameterDef(p);
        // After the byte copy both blocks point to the same objects, so this block has to take its
        // own hold on them for the later release to balance.
        grabParameterValues(parameter, material_values::at(parameter, m_values));
    }
}

// Gives up what the values hold on to, parameter by parameter. The block counts as unfilled
// afterwards, and the callers overwrite it, clear it or free it.
void CMaterial::releaseValues()
{
    if (m_values == nullptr) {
        return;
    }
    for (u16 p = 0; p < m_renderer->getParameterCount(); ++p) {
        const SShaderParameterDef& parameter = *m_renderer->getParameterDef(p);
        releaseParameterValues(parameter, material_values::at(parameter, m_values));
    }
}

void CMaterial::clearValues()
{
    releaseValues();
    if (m_values != nullptr) {
        // Zeroed bytes leave nothing for a later release to give up.
        std::memset(m_values, 0, m_renderer->getValueBlockSize());
    }
}

// Succeeds just between materials of the same renderer, since the value layout and the number of
// hashes come from it. A material copied onto itself is left alone.
bool CMaterial::copyFrom(const CMaterial& other)
{
    if (&other == this) {
        return true;
    }
    if (other.m_renderer != m_renderer) {
        return false;
    }
    m_technique = other.m_technique;
    m_group = other.m_group;
    // Own references go first, as copyValuesFrom overwrites them. Objects that both materials use
    // survive this, because the other still holds them.
    releaseValues();
    copyValuesFrom(other.m_values);
    if (m_hashes != nullptr && other.m_hashes != nullptr) {
        std::memcpy(m_hashes, other.m_hashes, sizeof(u32) * m_renderer->getTechniqueCount());
    }
    // The hashes are the other's, and so is their freshness.
    std::memcpy(m_sortKeyDirty, other.m_sortKeyDirty, sizeof m_sortKeyDirty);
    // What was last applied for this material no longer matches its values, whatever the other's
    // applied bits say.
    std::memset(m_appliedDirty, 0xFF, sizeof m_appliedDirty);
    return true;
}

void CMaterial::resetToDefaults()
{
    // Keeps the modifiers and goes back to base technique 0: with two modifier bits, 9 becomes 1.
    m_technique = getTechniqueModifiers();
    m_group = 0;
    markDirty();
    // Has to precede the copy of the defaults, which would overwrite the references still held.
    releaseValues();
    if (m_renderer) {
        copyValuesFrom(m_renderer->getDefaultValues());
    }
}

// ---- setters and getters ----

const SShaderParameterDef* CMaterial::element(u16 id, u16 index, u8 valueType) const
{
    // The common gate of the typed setters and getters: exact type and an index within the array.
    // A result also means that there is a renderer, so callers go straight to m_values.
    const SShaderParameterDef* parameter = m_renderer ? m_renderer->getParameterDef(id) : nullptr;
    if (parameter == nullptr || parameter->valueType != valueType || index >= parameter->arraySize) {
        return nullptr;
    }
    return parameter;
}

const SShaderParameterDef* CMaterial::samplerElement(u16 id, u16 index) const
{
    const SShaderParameterDef* parameter = m_renderer ? m_renderer->getParameterDef(id) : nullptr;
    // Accepts each sampler type; setParameterTexture compares the texture's own type with the
    // parameter's afterwards.
    if (parameter == nullptr || !isSamplerParameterType(parameter->valueType) || index >= parameter->arraySize) {
        return nullptr;
    }
    return parameter;
}

// Writes one element if its bytes differ, so that setting the same value again costs no new hash.
// The result is true either way: it tells that the parameter took the value, not that it changed.
// The comparison is bitwise, so 0.0 and -0.0 count as different.
bool CMaterial::writeIfChanged(const SShaderParameterDef& parameter, u16 index, const void* bytes, std::size_t size)
{
    u8* stored = material_values::at(parameter, m_values) + static_cast<std::size_t>(index) * size;
    if (std::memcmp(stored, bytes, size) != 0) {
        std::memcpy(stored, bytes, size);
        markDirty();
    }
    return true;
}

bool CMaterial::setParameter(u16 id, u8 sourceType, const void* source, u32 first, u32 count, u32 stride)
{
    const SShaderParameterDef* parameter = m_renderer ? m_renderer->getParameterDef(id) : nullptr;
    // The types must be equal, except that one sampler type may stand for another here.
    const bool fits =
        parameter != nullptr && (parameter->valueType == sourceType ||
                                 (isSamplerParameterType(parameter->valueType) && isSamplerParameterType(sourceType)));
    if (!fits) {
        return false;
    }
    // Arrays are not compared with what is stored: the material becomes dirty even if the same
    // values come in or the write fails, which costs at most a needless hash.
    markDirty();
    return material_values::writeArray(*parameter, m_values, sourceType, source, first, count, stride, true);
}

// Like setParameter for arrays, but it also takes a source type that can be converted to the
// parameter's type.
bool CMaterial::setParameterConverted(u16 id, u8 sourceType, const void* source, u32 first, u32 count, u32 stride)
{
    const SShaderParameterDef* parameter = m_renderer ? m_renderer->getParameterDef(id) : nullptr;
    const bool fits =
        parameter != nullptr && (isParameterTypeCompatible(sourceType, parameter->valueType) ||
                                 (isSamplerParameterType(parameter->valueType) && isSamplerParameterType(sourceType)));
    if (!fits) {
        return false;
    }
    markDirty();
    return material_values::writeArray(*parameter, m_values, sourceType, source, first, count, stride, false);
}

bool CMaterial::setParameter(u16 id, u8 sourceType, const void* source, u32 stride)
{
    const SShaderParameterDef* parameter = m_renderer ? m_renderer->getParameterDef(id) : nullptr;
    // Covers the whole array, so the source must hold as many elements as the parameter has.
    return parameter != nullptr && setParameter(id, sourceType, source, 0, parameter->arraySize, stride);
}

// Defines a setter and a getter for each plain type. The setter goes through writeIfChanged; the
// getter leaves the caller's value alone when the parameter does not fit.
#define TESSEL_MATERIAL_PLAIN_DEFINITIONS(Value, valueType)                                                      \
    bool CMaterial::setParameter(u16 id, u16 index, const Value& value)                                          \
    {                                                                                                            \
        const SShaderParameterDef* parameter = element(id, index, valueType);                                    \
        return parameter != nullptr && writeIfChanged(*parameter, index, &value, sizeof(Value));                 \
    }                                                                                                            \
    bool CMaterial::getParameter(u16 id, u16 index, Value& value) const                                          \
    {                                                                                                            \
        const SShaderParameterDef* parameter = element(id, index, valueType);                                    \
        if (parameter == nullptr) {                                                                              \
            return false;                                                                                        \
        }                                                                                                        \
        std::memcpy(static_cast<void*>(&value),                                                                  \
                    material_values::at(*parameter, m_values) + static_cast<std::size_t>(index) * sizeof(Value), \
                    sizeof(Value));                                                                              \
        return true;                                                                                             \
    }
TESSEL_MATERIAL_PLAIN_ELEMENT_TYPES(TESSEL_MATERIAL_PLAIN_DEFINITIONS)
#undef TESSEL_MATERIAL_PLAIN_DEFINITIONS

bool CMaterial::setParameterVector4(u16 id, u16 index, const core::vector4df& value)
{
    const SShaderParameterDef* parameter = element(id, index, ESPT_FLOAT4);
    return parameter != nullptr && writeIfChanged(*parameter, index, &value, sizeof value);
}

bool CMaterial::getParameter(u16 id, u16 index, core::vector4df& value) const
{
    const SShaderParameterDef* parameter = element(id, index, ESPT_FLOAT4);
    if (parameter == nullptr) {
        return false;
    }
    // Copied as bytes because the block has no typed objects; the element index is scaled by the
    // size of the vector.
    std::memcpy(static_cast<void*>(&value), material_values::at(*parameter, m_values) + index * sizeof value,
                sizeof value);
    return true;
}

bool CMaterial::setParameter(u16 id, u16 index, const SColorf& value)
{
    const SShaderParameterDef* parameter = element(id, index, ESPT_COLORF);
    if (parameter == nullptr) {
        return false;
    }
    u8* stored = material_values::at(*parameter, m_values) + index * sizeof(SColorf);
    // Colours have a tolerance of 1e-6 per channel: with 0.5 stored, 0.5000005 is ignored and
    // 0.500002 is written. The comparison is with the stored value, so small steps add up until
    // one of them is written.
    if (!sameColorf(stored, value)) {
        const f32 channels[4] = {value.r, value.g, value.b, value.a};
        std::memcpy(stored, channels, sizeof channels);
        markDirty();
    }
    return true;
}

bool CMaterial::getParameter(u16 id, u16 index, SColorf& value) const
{
    const SShaderParameterDef* parameter = element(id, index, ESPT_COLORF);
    if (parameter == nullptr) {
        return false;
    }
    f32 channels[4];
    std::memcpy(channels, material_values::at(*parameter, m_values) + index * sizeof channels, sizeof channels);
    value = SColorf(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

// Sets a colour whatever form the parameter stores it in: float colour, four floats or packed
// colour. Other types are refused.
bool CMaterial::setParameterColor(u16 id, u16 index, const SColorf& value)
{
    const SShaderParameterDef* parameter = m_renderer ? m_renderer->getParameterDef(id) : nullptr;
    if (parameter == nullptr || index >= parameter->arraySize) {
        return false;
    }
    if (parameter->valueType == ESPT_COLORF) {
        return setParameter(id, index, value);
    }
    if (parameter->valueType == ESPT_FLOAT4) {
        return setParameterVector4(id, index, core::vector4df(value.r, value.g, value.b, value.a));
    }
    if (parameter->valueType == ESPT_COLOR) {
        // A packed colour can't hold channels out of range, so they are clamped on the way.
        return setParameter(id, index, value.toClampedSColor());
    }
    return false;
}

bool CMaterial::setParameterColor(u16 id, u16 index, const core::vector4df& value)
{
    return setParameterColor(id, index, SColorf(value.X, value.Y, value.Z, value.W));
}

bool CMaterial::setParameterColor(u16 id, u16 index, SColor value)
{
    const SShaderParameterDef* parameter = m_renderer ? m_renderer->getParameterDef(id) : nullptr;
    // A packed colour for a packed parameter is stored directly and does not go through floats. A
    // parameter that doesn't exist falls through to the float version, which refuses it.
    if (parameter != nullptr && parameter->valueType == ESPT_COLOR) {
        return setParameter(id, index, value);
    }
    return setParameterColor(id, index, SColorf(value));
}

bool CMaterial::setParameterMatrix(u16 id, u16 index, const core::matrix4& matrix)
{
    const SShaderParameterDef* parameter = element(id, index, ESPT_FLOAT4X4);
    // The member function hides the function of the same name that does the storing, hence the
    // qualified call. A failed store leaves the material clean.
    if (parameter == nullptr || !video::setParameterMatrix(material_values::at(*parameter, m_values), index, matrix)) {
        return false;
    }
    markDirty();
    return true;
}

bool CMaterial::getParameter(u16 id, u16 index, core::matrix4& matrix) const
{
    const SShaderParameterDef* parameter = element(id, index, ESPT_FLOAT4X4);
    if (parameter == nullptr) {
        return false;
    }
    // Yields a full matrix for an element that was never given one too: it reads as identity.
    matrix = getParameterMatrix(material_values::at(*parameter, m_values), index);
    return true;
}

bool CMaterial::setParameterTexture(u16 id, u16 index, ITexture* texture)
{
    const SShaderParameterDef* parameter = samplerElement(id, index);
    // Null is accepted for each sampler type and empties the slot. A texture must match the
    // parameter's type exactly.
    if (parameter == nullptr || (texture != nullptr && getTextureSamplerType(texture) != parameter->valueType)) {
        return false;
    }
    u8* value = material_values::at(*parameter, m_values);
    // Compares the texture objects themselves, not their parents, so exchanging a texture for one
    // with the same parent still counts as a change.
    if (getParameterTexture(value, index) != texture) {
        video::setParameterTexture(value, index, texture);
        markDirty();
    }
    return true;
}

bool CMaterial::getParameter(u16 id, u16 index, ITexture*& texture) const
{
    const SShaderParameterDef* parameter = samplerElement(id, index);
    if (parameter == nullptr) {
        return false;
    }
    // The pointer comes without a reference of its own; the overload with an intrusive_ptr is for
    // callers that keep the texture.
    texture = getParameterTexture(material_values::at(*parameter, m_values), index);
    return true;
}

bool CMaterial::getParameter(u16 id, u16 index, boost::intrusive_ptr<ITexture>& texture) const
{
    ITexture* plain = nullptr;
    if (!getParameter(id, index, plain)) {
        return false;
    }
    texture = plain;
    return true;
}

bool CMaterial::setParameter(u16 id, u16 index, CLight* light)
{
    const SShaderParameterDef* parameter = element(id, index, ESPT_LIGHT);
    if (parameter == nullptr) {
        return false;
    }
    u8* value = material_values::at(*parameter, m_values);
    // Another light object is what counts as a change. Changing the colours of the light already
    // set does not mark the material dirty.
    if (getParameterLight(value, index) != light) {
        setParameterLight(value, index, light);
        markDirty();
    }
    return true;
}

bool CMaterial::getParameter(u16 id, u16 index, boost::intrusive_ptr<CLight>& light) const
{
    const SShaderParameterDef* parameter = element(id, index, ESPT_LIGHT);
    if (parameter == nullptr) {
        return false;
    }
    light = getParameterLight(material_values::at(*parameter, m_values), index);
    return true;
}

// ---- hashes and ordering ----

u32 CMaterial::getParameterHash(u8 technique) const
{
    // Gives the stored hash without bringing it up to date; updateParameterHash does that. 0
    // stands for no hash as well as for one not yet computed.
    return m_hashes != nullptr && technique < m_renderer->getTechniqueCount() ? m_hashes[technique] : 0;
}

// Hashes what the technique's first pass takes from this material and stores it, textures in the
// upper 16 bits and other values in the lower. Ordering by the hash therefore brings equal
// textures together first. Without a pass or storage the old hash stays. The result is the
// technique passed in.
u8 CMaterial::computeParameterHash(u8 technique, u64 excluded)
{
    const SRenderPass* pass = m_renderer ? m_renderer->getPass(technique, 0) : nullptr;
    if (pass == nullptr || m_hashes == nullptr) {
        return technique;
    }
    u16 values = 0;
    u16 textures = 0;
    const u16* ids = pass->getBindingIds();
    const u32 bindable = ids != nullptr ? pass->getBindableCount() : 0;
    for (u32 i = 0; i < bindable; ++i) {
        // A global binding does not refer to this material's parameters, so its id must not be
        // looked up here.
        if ((ids[i] & CMaterialRenderer::GLOBAL_BINDING) != 0) {
            continue;
        }
        const SShaderParameterDef& parameter = *m_renderer->getParameterDef(ids[i]);
        const u8* value = material_values::at(parameter, m_values);
        // Tested before the exclusion, so textures are hashed even if their semantic is in the
        // excluded mask.
        if (isTextureSemantic(parameter)) {
            for (u32 e = 0; e < parameter.arraySize; ++e) {
                const ITexture* texture = identityOf(getParameterTexture(value, e));
                textures = hashBytes(textures, &texture, sizeof texture);
            }
        } else if (isExcluded(parameter.semantic, excluded)) {
            continue;
        } else if (parameter.valueType == ESPT_FLOAT4X4) {
            for (u32 e = 0; e < parameter.arraySize; ++e) {
                values = hashBytes(values, getParameterMatrix(value, e).pointer(), sizeof(f32) * 16);
            }
        } else {
            values = hashBytes(values, value, material_values::byteSize(parameter));
        }
    }
    // A texture hash of 0x0012 and a value hash of 0x0034 give 0x00120034.
    m_hashes[technique] = (static_cast<u32>(textures) << 16) | values;
    return technique;
}

u64 CMaterial::getStateKey(u8 technique) const
{
    // FNV-1a over what a draw with this material and technique sends:
    // the renderer, each pass's program and its material values (textures
    // by identity).
    u64 key = 0xcbf29ce484222325ull;
    // Both FNV-1a steps per byte: exclusive or first, then the multiplication, which wraps at 64
    // bits.
    const auto mix = [&key](const void* bytes, std::size_t size) {
        const u8* data = static_cast<const u8*>(bytes);
        for (std::size_t i = 0; i < size; ++i) {
            key = (key ^ data[i]) * 0x100000001b3ull;
        }
    };
    // Without a renderer the key is the bare start value, the same for each such material.
    if (!m_renderer) {
        return key;
    }
    const u16 rendererId = m_renderer->getId();
    mix(&rendererId, sizeof rendererId);
    mix(&technique, sizeof technique);
    const u8 passCount = m_renderer->getPassCount(technique);
    for (u8 p = 0; p < passCount; ++p) {
        const SRenderPass* pass = m_renderer->getPass(technique, p);
        if (pass == nullptr) {
            continue;
        }
        // Programs and textures enter by address, so a key holds just within this run and while
        // those objects live.
        const void* program = pass->program;
        mix(&program, sizeof program);
        const u16* ids = pass->getBindingIds();
        // Without values the key still tells renderer, technique and programs apart. Unlike
        // computeParameterHash, this covers each pass and leaves no semantic out.
        const u32 bindable = ids != nullptr && m_values != nullptr ? pass->getBindableCount() : 0;
        for (u32 i = 0; i < bindable; ++i) {
            if ((ids[i] & CMaterialRenderer::GLOBAL_BINDING) != 0) {
                continue;
            }
            const SShaderParameterDef& parameter = *m_renderer->getParameterDef(ids[i]);
            const u8* value = material_values::at(parameter, m_values);
            if (isTextureSemantic(parameter)) {
                for (u32 e = 0; e < parameter.arraySize; ++e) {
                    const ITexture* texture = identityOf(getParameterTexture(value, e));
                    mix(&texture, sizeof texture);
                }
            } else if (parameter.valueType == ESPT_FLOAT4X4) {
                for (u32 e = 0; e < parameter.arraySize; ++e) {
                    mix(getParameterMatrix(value, e).pointer(), sizeof(f32) * 16);
                }
            } else {
                mix(value, material_values::byteSize(parameter));
            }
        }
    }
    return key;
}

// Brings the sort hash of a technique up to date before sorting. Materials with several passes
// share one fixed hash, so the hash does not tell them apart.
void CMaterial::updateParameterHash(u8 technique, u64 excluded)
{
    if (m_hashes == nullptr || technique >= m_renderer->getTechniqueCount()) {
        return;
    }
    if (m_renderer->getPassCount(getTechnique()) <= 1) {
        // A clear applied bit means that onApplied has run since the last change and has already
        // made the hash if it was stale. So after a setter, onApplied hashes, and this call just
        // clears the sort key bit.
        if (isAppliedDirty(technique)) {
            computeParameterHash(technique, excluded);
        }
    } else {
        m_hashes[technique] = MULTI_PASS_HASH;
    }
    clearBit(m_sortKeyDirty, technique);
}

// Called once the material has been applied with a technique. The sort key bit stays set even when
// the hash is renewed here; clearing it is left to updateParameterHash.
void CMaterial::onApplied(u8 technique)
{
    if (!isAppliedDirty(technique)) {
        return;
    }
    clearBit(m_appliedDirty, technique);
    // A clear sort key bit means that the hash was made after the last change, so it is not made
    // twice.
    if (isSortKeyDirty(technique) && m_renderer->getPassCount(getTechnique()) == 1) {
        computeParameterHash(technique, DEFAULT_EXCLUDED_SEMANTICS);
    }
}

// Compares what the two materials feed to the passes, not the programs or the render states.
// Bindings are paired by their position in the pass, not by parameter id, as the materials may
// have different renderers. Bindings beyond the shorter list are not looked at.
bool CMaterial::areParametersEqual(u8 technique, u8 passCount, const CMaterial& other, u8 otherTechnique, u64 excluded,
                                   bool skipFlagged) const
{
    if (!m_renderer || !other.m_renderer) {
        return m_renderer == other.m_renderer;
    }
    for (u8 p = 0; p < passCount; ++p) {
        const SRenderPass* mine = m_renderer->getPass(technique, p);
        const SRenderPass* theirs = other.m_renderer->getPass(otherTechnique, p);
        if (mine == nullptr || theirs == nullptr) {
            // The first missing pass settles the answer: equal if both lack it.
            return mine == theirs;
        }
        const u16* ids = mine->getBindingIds();
        const u16* otherIds = theirs->getBindingIds();
        if (ids == nullptr || otherIds == nullptr) {
            continue;
        }
        const u32 bindable = std::min(mine->getBindableCount(), theirs->getBindableCount());
        for (u32 i = 0; i < bindable; ++i) {
            // One global side is enough to skip the pair, since a global id can't be looked up in
            // a material.
            if (((ids[i] | otherIds[i]) & CMaterialRenderer::GLOBAL_BINDING) != 0) {
                continue;
            }
            const SShaderParameterDef& parameter = *m_renderer->getParameterDef(ids[i]);
            const SShaderParameterDef& otherParameter = *other.m_renderer->getParameterDef(otherIds[i]);
            if ((skipFlagged && (parameter.flags & 1u) != 0) || parameter.semantic == ESPS_INSTANCE_TABLE ||
                isExcluded(parameter.semantic, excluded)) {
                continue;
            }
            // Has to come before the values are compared, because the comparison takes size and
            // element count from one side and applies them to both.
            if (parameter.valueType != otherParameter.valueType || parameter.arraySize != otherParameter.arraySize) {
                return false;
            }
            const u8* value = material_values::at(parameter, m_values);
            const u8* otherValue = material_values::at(otherParameter, other.m_values);
            if (isSamplerParameterType(parameter.valueType)) {
                for (u32 e = 0; e < parameter.arraySize; ++e) {
                    // Two textures with the same parent count as equal, and so do two empty slots.
                    if (identityOf(getParameterTexture(value, e)) != identityOf(getParameterTexture(otherValue, e))) {
                        return false;
                    }
                }
            } else if (parameter.valueType == ESPT_FLOAT4X4) {
                for (u32 e = 0; e < parameter.arraySize; ++e) {
                    if (getParameterMatrix(value, e) != getParameterMatrix(otherValue, e)) {
                        return false;
                    }
                }
            } else if (compareValues(parameter, value, otherValue) != 0) {
                return false;
            }
        }
    }
    return true;
}

// A strict order for sorting draws: within a pass the program id comes first, then the textures,
// the render state and last the other values. Later passes count if the earlier ones tie. A
// material without a renderer comes before one that has it, and equal materials answer false both
// ways.
bool CMaterial::isLessThan(u8 technique, u8 passCount, const CMaterial& other, u8 otherTechnique) const
{
    if (!m_renderer || !other.m_renderer) {
        return !m_renderer && other.m_renderer;
    }
    for (u8 p = 0; p < passCount; ++p) {
        const SRenderPass* mine = m_renderer->getPass(technique, p);
        const SRenderPass* theirs = other.m_renderer->getPass(otherTechnique, p);
        if (mine == nullptr || theirs == nullptr) {
            return mine == nullptr && theirs != nullptr;
        }
        if (mine->getProgramId() != theirs->getProgramId()) {
            return mine->getProgramId() < theirs->getProgramId();
        }
        // Keeps the first difference among the plain values until textures and render state have
        // been compared, since both rank higher.
        int valueOrder = 0;
        const u16* ids = mine->getBindingIds();
        const u16* otherIds = theirs->getBindingIds();
        const u32 bindable =
            ids != nullptr && otherIds != nullptr ? std::min(mine->getBindableCount(), theirs->getBindableCount()) : 0;
        for (u32 i = 0; i < bindable; ++i) {
            if (((ids[i] | otherIds[i]) & CMaterialRenderer::GLOBAL_BINDING) != 0) {
                continue;
            }
            const SShaderParameterDef& parameter = *m_renderer->getParameterDef(ids[i]);
            const SShaderParameterDef& otherParameter = *other.m_renderer->getParameterDef(otherIds[i]);
            const u8* value = material_values::at(parameter, m_values);
            const u8* otherValue = material_values::at(otherParameter, other.m_values);
            if (isTextureSemantic(parameter) && isTextureSemantic(otherParameter)) {
                const u32 elements = std::min(parameter.arraySize, otherParameter.arraySize);
                for (u32 e = 0; e < elements; ++e) {
                    // Addresses are compared as integers because the order of pointers to
                    // unrelated objects is not defined by the language. The order has no meaning
                    // beyond grouping equal textures and can change from run to run.
                    const auto a = reinterpret_cast<std::uintptr_t>(identityOf(getParameterTexture(value, e)));
                    const auto b = reinterpret_cast<std::uintptr_t>(identityOf(getParameterTexture(otherValue, e)));
                    if (a != b) {
                        // A texture difference decides at once, even if an earlier binding has
                        // already set valueOrder.
                        return a < b;
                    }
                }
            } else if (valueOrder == 0 && parameter.valueType == otherParameter.valueType &&
                       parameter.arraySize == otherParameter.arraySize) {
                valueOrder = compareValues(parameter, value, otherValue);
            }
        }
        const int stateOrder = compareBytes(&mine->renderState, &theirs->renderState, sizeof(SRenderState));
        if (stateOrder != 0) {
            return stateOrder < 0;
        }
        if (valueOrder != 0) {
            return valueOrder < 0;
        }
    }
    return false;
}

}  // namespace tessel::video
