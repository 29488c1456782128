#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCountedBase.h"
#include "tessel/core/SSharedString.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/CLightFwd.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/ITextureFwd.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SRenderPass.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::core {
class matrix4;
}

namespace tessel::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace tessel::io

namespace tessel::video {

class IVideoDriver;

// An effect: named parameters with default values and techniques indexed by
// an 8-bit index, each a run of passes. The low `modifierBitCount` bits of a
// technique index are modifiers and the upper bits the base technique.
//
// A renderer built by `create` is one block: the record, then its technique
// records, parameter definitions, default values, technique sort keys,
// modifier names, passes, the passes' binding lists and its name, so that
// drawing walks contiguous memory and a renderer costs one allocation. Its
// structure never changes afterwards; only default values, pass render
// states and sort keys are written. Parameter definitions hold their value
// offset in `index`.
class CMaterialRenderer : public IReferenceCountedBase {
public:
    static constexpr u16 INVALID_ID = 0xFFFF;
    static constexpr u8 INVALID_TECHNIQUE = 0xFF;
    // Set in a binding id that names a global parameter.
    static constexpr u16 GLOBAL_BINDING = 0x8000;
    static constexpr u16 UNBOUND = 0xFFFF;

    // What a pass is built from: its state, its program, whether the
    // renderer's binding data holds ids for it, and (without ids) whether
    // the engine supplies the program's leading parameters.
    struct SPassDefinition {
        SRenderState renderState;
        boost::intrusive_ptr<IShaderProgram> program;
        bool hasBindingIds = false;
        u16 engineCount = 0;
    };

    // A technique to build: its name and its passes. Without pass
    // definitions the passes have the default state and no program.
    struct STechnique {
        std::string name;
        u8 passCount = 0;
        const SPassDefinition* passes = nullptr;
    };

    // The record of a technique of a built renderer (video::STechnique).
    struct STechniqueEntry {
        // Holds a reference to the name. Only a technique of one pass whose
        // construction allowed it may join the driver's dynamic batch.
        STechniqueEntry(const core::SSharedString& techniqueName, u8 count, SRenderPass* firstPass,
                        bool batchingAllowed, const char* nameText = nullptr)
            : name(techniqueName),
              text(nameText != nullptr ? nameText : techniqueName.c_str()),
              passes(firstPass),
              passCount(count),
              constructed(1),
              batchable(count == 1 && batchingAllowed ? 1 : 0)
        {
        }

        core::SSharedString name;
        // The same text, kept in the renderer's block: without the shared
        // string heap (tools, tests) names are still found by their text.
        const char* text;
        SRenderPass* passes;
        u8 passCount;
        u8 constructed;
        u8 batchable;
    };

    // A renderer with one reference, or null (reported) when the
    // definitions do not fit together: a parameter's values outside the
    // value block, binding data shorter than the passes need, a binding to
    // a parameter that does not exist. `bindingData` holds, pass after pass,
    // the binding ids of the passes that have them. Global parameters bound
    // gain a use in the driver's global parameter manager for the
    // renderer's lifetime. The default values start at zero, with 2x2 and
    // 3x3 matrices at identity.
    static boost::intrusive_ptr<CMaterialRenderer> create(IVideoDriver* driver, u16 id, const char* name,
                                                          u8 modifierCount, const char* const* modifierNames,
                                                          u8 techniqueCount, const STechnique* techniques,
                                                          u16 parameterCount, const SShaderParameterDef* parameters,
                                                          u32 valueBlockSize, u32 bindingEntryCount,
                                                          const u16* bindingData);

    // A renderer of techniques alone, without parameters or programs. Every
    // technique has at least one pass; at most 255 techniques.
    CMaterialRenderer(const char* name, const std::vector<STechnique>& techniques, u8 modifierBitCount);
    ~CMaterialRenderer();

    CMaterialRenderer(const CMaterialRenderer&) = delete;
    CMaterialRenderer& operator=(const CMaterialRenderer&) = delete;

    // Renderers live in blocks of the process's allocator.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, void* place) noexcept;
    static void operator delete(void* block);

    const char* getName() const { return m_name; }
    u16 getId() const { return m_id; }
    // Set by the renderer manager when it registers the renderer.
    void setId(u16 id) { m_id = id; }
    IVideoDriver* getVideoDriver() const { return m_driver; }
    // The renderer manager clears it when the driver goes first.
    void setVideoDriver(IVideoDriver* driver) { m_driver = driver; }

    u8 getTechniqueCount() const { return m_techniqueCount; }
    u8 getModifierBitCount() const { return m_modifierBitCount; }
    u8 getBaseTechniqueCount() const { return static_cast<u8>(m_techniqueCount >> m_modifierBitCount); }
    const STechniqueEntry* getTechnique(u8 technique) const
    {
        return technique < m_techniqueCount ? &m_techniques[technique] : nullptr;
    }
    u8 getPassCount(u8 technique) const { return technique < m_techniqueCount ? m_techniques[technique].passCount : 0; }
    bool isTechniqueBatchable(u8 technique) const
    {
        return technique < m_techniqueCount && m_techniques[technique].batchable != 0;
    }
    // All passes of all techniques, technique after technique.
    u32 getTotalPassCount() const { return m_passCount; }
    SRenderPass* getPasses() const { return m_passes; }

    u16 getParameterCount() const { return m_parameterCount; }
    // Null for an id out of range.
    const SShaderParameterDef* getParameterDef(u16 id) const
    {
        return id < m_parameterCount ? &m_parameters[id] : nullptr;
    }
    u8* getDefaultValues() const { return m_defaultValues; }
    u32 getValueBlockSize() const { return m_valueBlockSize; }

    // 0xFF when no technique has that name.
    u8 getTechniqueID(const char* name) const;
    // Among techniques without modifiers; the answer is the base technique.
    u8 getBaseTechniqueID(const char* name) const;
    // A modifier index at or beyond the count is reported and answered with
    // a null string.
    const core::SSharedString& getTechniqueModifierName(u8 index) const;

    // The first parameter at or after `start` named `name`; 0xFFFF when
    // none. Never interns the text.
    u16 getParameterID(const char* name, u16 start = 0) const;
    // The first parameter at or after `start` with the semantic; `loose`
    // lets texture and frame-buffer semantics stand for each other.
    u16 getParameterIDBySemantic(u8 semantic, u16 start = 0, bool loose = false) const;
    // The first binding id of the pass, over stages firstStage ..
    // endStage - 1, whose parameter (material, or global when the id has
    // 0x8000) has the semantic; 0xFFFF when none.
    u16 findPassParameterBySemantic(u8 technique, u8 pass, u32 firstStage, u32 endStage, u8 semantic, bool loose) const;
    // Distinct material parameters with the light semantic the pass binds.
    u32 getPassLightParameterCount(u8 technique, u8 pass) const;
    // Whether two semantics match, with or without the loose rule.
    static bool isSameSemantic(u8 a, u8 b, bool loose);

    // Default values. The array form takes a source of `sourceType`
    // (float4, color and colorf convert into one another) whose elements lie
    // `stride` bytes apart; a stride of 0 means the source type's element
    // width. False when the id, the type pair or the elements do not fit.
    bool setParameter(u16 id, u8 sourceType, const void* source, u32 first, u32 count, u32 stride);
    bool setParameter(u16 id, u16 element, SColor color);
    bool setParameter(u16 id, u16 element, const core::matrix4& matrix);
    // A texture must bind to the parameter's sampler type; null fits any.
    bool setParameter(u16 id, u16 element, ITexture* texture);
    bool setParameter(u16 id, u16 element, CLight* light);
    // Every parameter to its type's neutral value: zero, (1, 1, 1, 1) for
    // float4 and colorf, identity matrices, opaque white, no references.
    void resetDefaultValues();

    // The state of a pass; a technique or pass that does not exist is
    // reported and answered with the default state.
    const SRenderState& getRenderState(u8 technique, u8 pass) const;
    // Copies a state that differs from the pass's and marks it changed;
    // false for a pass that does not exist.
    bool setRenderState(u8 technique, u8 pass, const SRenderState& state);

    const SRenderPass* getPass(u8 technique, u8 pass) const;
    // Writes the stencil reference of a pass, keeping the rest of its
    // state; only a new value marks the state changed.
    void setStencilFuncRef(u8 technique, u8 pass, u8 value);

    // Sort keys: (pass-0 program id << 16) | a 16-bit hash of pass 0's
    // render state, recomputed when that state changed (always for several
    // passes, whose key still comes from pass 0 alone).
    void updateRenderStateHash(u8 technique);
    u32 getTechniqueSortKey(u8 technique);

    // ---- Debug dumps ----
    // "Name", "Parameter Count", group "Parameters and Default Values",
    // group "Technique Modifier" ("count" and, when there are modifiers, group
    // "names"), "Technique Count" and group "Techniques" with each technique's
    // "Id" and a group "Pass %u" per pass.
    void serializeAttributes(io::IAttributes* out, const io::SAttributeReadWriteOptions* options = nullptr) const;
    // One group per parameter over the default values.
    void serializeParameters(io::IAttributes* out, const io::SAttributeReadWriteOptions* options = nullptr) const;

private:
    struct SLayout;

    CMaterialRenderer(IVideoDriver* driver, u16 id, u8 modifierCount, u8 techniqueCount, u16 parameterCount,
                      u32 valueBlockSize);
    // Lays the arrays out in `storage` and builds them; false (reported)
    // when the definitions do not fit.
    bool build(const SLayout& layout, u8* storage, const char* name, const char* const* modifierNames,
               const STechnique* techniques, const SShaderParameterDef* parameters, const u16* bindingData);
    void buildPassBindings(SRenderPass& pass, const SPassDefinition& definition, const u16* ids, u8*& cursor);
    bool isTextureRelated(u16 id, const SShaderParameterDef* programParameter) const;
    u32 passIndex(u8 technique, u8 pass) const;
    u8 findTechnique(const char* name, u32 step) const;
    const SShaderParameterDef* bindingDef(u16 bindingId) const;

    IVideoDriver* m_driver;
    const char* m_name = "";
    u16 m_id;
    u16 m_parameterCount;
    u8 m_modifierBitCount;
    u8 m_techniqueCount;
    u32 m_valueBlockSize;
    u32 m_passCount = 0;
    core::SSharedString* m_modifierNames = nullptr;
    STechniqueEntry* m_techniques = nullptr;
    SRenderPass* m_passes = nullptr;
    SShaderParameterDef* m_parameters = nullptr;
    u8* m_defaultValues = nullptr;
    u32* m_sortKeys = nullptr;
    // The arrays' block when it is not this record's own.
    void* m_separateStorage = nullptr;
    bool m_built = false;
};

// The technique record of a renderer.
using STechnique = CMaterialRenderer::STechniqueEntry;

inline void intrusive_ptr_release(const CMaterialRenderer* renderer)
{
    if (renderer->drop()) {
        delete renderer;
    }
}

}  // namespace tessel::video
