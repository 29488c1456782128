#pragma once

#include <cstddef>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCountedBase.h"
#include "tessel/core/SSharedString.h"
#include "tessel/core/matrix3.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/core/vector4d.h"
#include "tessel/video/CLightFwd.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IMaterialOwner.h"
#include "tessel/video/ITextureFwd.h"
#include "tessel/video/SColor.h"

namespace tessel::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace tessel::io

namespace tessel::video {

// The single-element setters and getters whose values are their bytes:
// X(C++ type, value type). Setting one marks the material dirty only when
// the stored bytes change.
#define TESSEL_MATERIAL_PLAIN_ELEMENT_TYPES(X) \
    X(s32, ESPT_INT)                           \
    X(core::vector2di, ESPT_INT2)              \
    X(core::vector3di, ESPT_INT3)              \
    X(core::vector4d<s32>, ESPT_INT4)          \
    X(f32, ESPT_FLOAT)                         \
    X(core::vector2df, ESPT_FLOAT2)            \
    X(core::vector3df, ESPT_FLOAT3)            \
    X(core::matrix3, ESPT_FLOAT3X3)            \
    X(SColor, ESPT_COLOR)

// An instance of a material renderer: its own copy of the renderer's
// parameter values, the technique it draws with, a name, and what lets the
// driver and the scene manager skip redundant work: two sets of dirty bits
// (bit t for technique t: values changed since the driver applied t; the
// hash of t may be stale) and one parameter hash per technique.
//
// The technique byte holds the modifiers in the renderer's low modifier
// bits and the base technique above them; the group picks the row of the
// renderer manager's technique maps.
//
// A material made by allocate, allocateFrom or clone is one block: the
// record, the value block, the hashes, then the name.
class CMaterial : public IReferenceCountedBase {
public:
    // The semantics that parameter hashes and comparisons leave out when the
    // program names none: bone matrices and weight masks change per draw.
    static constexpr u64 DEFAULT_EXCLUDED_SEMANTICS = (1ull << ESPS_BONE_MATRICES) | (1ull << ESPS_WEIGHT_MASK);
    // The hash of a technique of several passes: it never matches.
    static constexpr u32 MULTI_PASS_HASH = 0xFFFFFFFFu;
    // Techniques the dirty bits can tell apart.
    static constexpr u32 DIRTY_TECHNIQUES = 128;

    struct STechniqueState {
        u8 technique = 0;
        u8 group = 0;
        u32 appliedDirty[4] = {~0u, ~0u, ~0u, ~0u};
        u32 sortKeyDirty[4] = {~0u, ~0u, ~0u, ~0u};
    };

    // A new material with the renderer's default values, the base
    // technique without modifiers, everything dirty and hashes 0. Null when
    // memory is out or there is no renderer.
    static boost::intrusive_ptr<CMaterial> allocate(CMaterialRenderer* renderer, const char* name = nullptr,
                                                    u8 baseTechnique = 0);
    // The general form: values copied from `values` (a value block of the
    // renderer, references taken), and with a source material its hashes
    // (the applied-state bits then all set).
    static boost::intrusive_ptr<CMaterial> allocateFrom(CMaterialRenderer* renderer, const char* name,
                                                        const STechniqueState& state, const u8* values,
                                                        const CMaterial* source);
    // Same renderer, technique state, values (own references and matrix
    // blocks) and hashes; this material's name when `name` is null.
    boost::intrusive_ptr<CMaterial> clone(const char* name = nullptr) const;

    // A material with the renderer's default values (none without a
    // renderer) and technique 0.
    explicit CMaterial(CMaterialRenderer* renderer, const char* name = nullptr);
    ~CMaterial();

    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, void* place) noexcept;
    static void operator delete(void* block);

    CMaterialRenderer* getMaterialRenderer() const { return m_renderer.get(); }
    // Null while the name is unset.
    const char* getName() const { return m_name; }

    IMaterialOwner* getOwner() const { return m_owner; }
    void setOwner(IMaterialOwner* owner) { m_owner = owner; }
    // Tells the owner; called by a release that finds two references.
    void onReferenceDropToOne();

    // ---- technique selection ----
    u8 getTechniqueByte() const { return m_technique; }
    // The technique to draw with: the stored one, through the driver's
    // active technique map for the material's group when there is one;
    // modifiers the renderer has no technique for fall back to the base.
    u8 getTechnique() const;
    u8 getBaseTechnique() const;
    u8 getTechniqueModifiers() const;
    // Each check that fails is reported and the previous technique kept:
    // an index beyond the renderer's techniques would be drawn past its
    // technique table.
    void setBaseTechnique(u8 baseTechnique);
    void setTechniqueModifiers(u8 modifiers);
    void setTechnique(u8 technique);
    // Bit i of the technique; a modifier beyond the renderer's is reported.
    bool hasTechniqueModifier(u8 modifier) const;
    u8 getGroup() const { return m_group; }
    void setGroup(u8 group) { m_group = group; }
    STechniqueState getTechniqueState() const;

    // BlendEnable of pass 0 of the technique in use.
    bool isBlendEnabled() const;
    // Passes of the technique in use.
    u8 getPassCount() const;
    bool isTechniqueBatchable(u8 technique) const;

    // ---- whole value block ----
    // False across renderers (nothing changes); true at once with itself.
    bool copyFrom(const CMaterial& other);
    // Base technique 0 (modifiers kept), group 0, the renderer's defaults,
    // everything dirty; the hashes stay.
    void resetToDefaults();
    // Releases the values and zeroes the block.
    void clearValues();
    // Gives back matrix blocks and releases textures and lights.
    void releaseValues();
    u8* getValues() const { return m_values; }

    u16 getParameterID(const char* name, u16 start = 0) const
    {
        return m_renderer ? m_renderer->getParameterID(name, start) : CMaterialRenderer::INVALID_ID;
    }

    // ---- array setters ----
    // Elements first .. first + count - 1 from a source whose elements lie
    // `stride` bytes apart (0: the source type's element width, pointer-
    // sized for textures and lights). Exact: the parameter's own type only
    // (any sampler type for a sampler). False, with nothing marked dirty,
    // when the id or type does not fit; false also when the elements leave
    // the array or a texture of another sampler type was refused.
    bool setParameter(u16 id, u8 sourceType, const void* source, u32 first, u32 count, u32 stride);
    // Converting: float4, color and colorf go into one another.
    bool setParameterConverted(u16 id, u8 sourceType, const void* source, u32 first, u32 count, u32 stride);
    // The whole array through the exact family.
    bool setParameter(u16 id, u8 sourceType, const void* source, u32 stride);

    // ---- single elements, dirty only on change ----
#define TESSEL_MATERIAL_PLAIN_ACCESSORS(Value, valueType)       \
    bool setParameter(u16 id, u16 element, const Value& value); \
    bool getParameter(u16 id, u16 element, Value& value) const;
    TESSEL_MATERIAL_PLAIN_ELEMENT_TYPES(TESSEL_MATERIAL_PLAIN_ACCESSORS)
#undef TESSEL_MATERIAL_PLAIN_ACCESSORS
    // Element 0 of a float parameter.
    bool setParameter(u16 id, f32 value)
    {
        return setParameter(id, 0, value);
    }
    // Equal within 1e-6 per component counts as unchanged.
    bool setParameter(u16 id, u16 element, const SColorf& value);
    bool getParameter(u16 id, u16 element, SColorf& value) const;
    bool setParameter(u16 id, u16 element, CLight* light);
    bool setParameter(u16 id, u16 element, const boost::intrusive_ptr<CLight>& light)
    {
        return setParameter(id, element, light.get());
    }
    bool getParameter(u16 id, u16 element, boost::intrusive_ptr<CLight>& light) const;
    bool setParameterVector4(u16 id, u16 element, const core::vector4df& value);
    bool getParameter(u16 id, u16 element, core::vector4df& value) const;
    // Always counts as a change.
    bool setParameterMatrix(u16 id, u16 element, const core::matrix4& matrix);
    // The identity for an element never set.
    bool getParameter(u16 id, u16 element, core::matrix4& matrix) const;
    // The texture must bind to the parameter's sampler type; null fits any.
    bool setParameterTexture(u16 id, u16 element, ITexture* texture);
    bool setParameterTexture(u16 id, u16 element, const boost::intrusive_ptr<ITexture>& texture)
    {
        return setParameterTexture(id, element, texture.get());
    }
    // Any sampler type; the plain form takes no reference.
    bool getParameter(u16 id, u16 element, ITexture*& texture) const;
    bool getParameter(u16 id, u16 element, boost::intrusive_ptr<ITexture>& texture) const;

    // Converting single elements: the number forms behave like the exact
    // ones; the colour forms write float4, color or colorf.
    bool setParameterConverted(u16 id, u16 element, f32 value)
    {
        return setParameter(id, element, value);
    }
    bool setParameterConverted(u16 id, u16 element, const core::vector2df& value)
    {
        return setParameter(id, element, value);
    }
    bool setParameterConverted(u16 id, u16 element, const core::vector3df& value)
    {
        return setParameter(id, element, value);
    }
    bool setParameterColor(u16 id, u16 element, const core::vector4df& value);
    bool setParameterColor(u16 id, u16 element, SColor value);
    bool setParameterColor(u16 id, u16 element, const SColorf& value);

    // ---- dirty bits, hashes and ordering ----
    // Techniques from 128 up have no bits: never dirty.
    bool isAppliedDirty(u8 technique) const
    {
        return testBit(m_appliedDirty, technique);
    }
    bool isSortKeyDirty(u8 technique) const
    {
        return testBit(m_sortKeyDirty, technique);
    }
    // What the driver does when it applied the values of a technique.
    void clearAppliedDirty(u8 technique)
    {
        clearBit(m_appliedDirty, technique);
    }
    u32 getParameterHash(u8 technique) const;
    // A 64-bit key of the program and parameter state `technique` draws
    // with: equal for materials whose programs and values are equal.
    u64 getStateKey(u8 technique) const;

    // (texture hash << 16) | value hash of the parameters pass 0 of the
    // technique binds, leaving out the semantics of `excluded` (bit s for
    // semantic s); stored and answered with the technique.
    u8 computeParameterHash(u8 technique, u64 excluded = DEFAULT_EXCLUDED_SEMANTICS);
    // For a technique whose sort-key bit is set: a fresh hash when values
    // changed (MULTI_PASS_HASH when the technique in use has several
    // passes); the bit is cleared either way.
    void updateParameterHash(u8 technique, u64 excluded = DEFAULT_EXCLUDED_SEMANTICS);
    // The driver applied the technique: clears its applied bit and, when the
    // hash is stale and the technique in use has one pass, rehashes.
    void onApplied(u8 technique);
    // Whether the parameters the first `passCount` passes bind are equal in
    // both materials; `skipFlagged` leaves out parameters with flag bit 0.
    bool areParametersEqual(u8 technique, u8 passCount, const CMaterial& other, u8 otherTechnique,
                            u64 excluded = DEFAULT_EXCLUDED_SEMANTICS, bool skipFlagged = false) const;
    // Render-list order: program, then textures in binding order, then the
    // render state, then the other values. Texture order follows their
    // addresses, so it holds within one run only.
    bool isLessThan(u8 technique, u8 passCount, const CMaterial& other, u8 otherTechnique) const;

    // ---- Debug dumps ----
    // "Name", "Material Renderer", "BDAE File" (the first loaded resource
    // file defining the renderer's effect), "BaseTechnique", the modifiers,
    // "Used Technique" (after technique maps), "Group" and group
    // "Parameters"; only the technique choices and the values are editable.
    void serializeAttributes(io::IAttributes* out, const io::SAttributeReadWriteOptions* options = nullptr) const;
    // One group per parameter over the material's values.
    void serializeParameters(io::IAttributes* out, const io::SAttributeReadWriteOptions* options = nullptr) const;

private:
    CMaterial(CMaterialRenderer* renderer, const char* name, const STechniqueState& state, u8* storage);
    // Points the values, hashes and name into `storage`.
    void attach(u8* storage, const char* name);

    static bool testBit(const u32 (&bits)[4], u32 index)
    {
        return index < DIRTY_TECHNIQUES && ((bits[index >> 5] >> (index & 31)) & 1u) != 0;
    }
    static void clearBit(u32 (&bits)[4], u32 index)
    {
        if (index < DIRTY_TECHNIQUES) {
            bits[index >> 5] &= ~(1u << (index & 31));
        }
    }
    void markDirty();
    u8 modifierMask() const;
    void copyValuesFrom(const u8* values);
    // The definition of `id` when it has exactly `valueType` and the element
    // is in its array; null otherwise.
    const SShaderParameterDef* element(u16 id, u16 index, u8 valueType) const;
    const SShaderParameterDef* samplerElement(u16 id, u16 index) const;
    // Writes `size` bytes at the element when they differ; marks dirty then.
    bool writeIfChanged(const SShaderParameterDef& parameter, u16 index, const void* bytes, std::size_t size);

    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    u8 m_technique = 0;
    u8 m_group = 0;
    u32 m_appliedDirty[4];
    u32 m_sortKeyDirty[4];
    u32* m_hashes = nullptr;
    // Kept in the material's block, so that a name needs neither an
    // allocation of its own nor the shared string heap.
    const char* m_name = nullptr;
    IMaterialOwner* m_owner = nullptr;
    u8* m_values = nullptr;
    // The values' block when it is not this record's own.
    void* m_separateStorage = nullptr;
};

inline void intrusive_ptr_release(const CMaterial* material)
{
    const bool last = dropWithCacheNotice(material, [](const CMaterial* record) {
        if (record->getOwner() != nullptr) {
            const_cast<CMaterial*>(record)->onReferenceDropToOne();
        }
    });
    if (last) {
        delete material;
    }
}

}  // namespace tessel::video
