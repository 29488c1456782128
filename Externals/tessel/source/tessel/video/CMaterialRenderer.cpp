/*
 * Packs a material renderer into one block of memory and answers queries on it. The static create
 * function measures the definitions, allocates the block, puts the record at its front and has
 * build fill the arrays behind it. Measuring and filling repeat the same size arithmetic, so
 * measure, build and buildPassBindings have to change together. A second constructor takes
 * techniques alone and keeps the arrays in a separate block. Lookups and setters then work on
 * indices into these arrays, and technique sort keys are refreshed on demand from the first pass.
 */
#include "tessel/video/CMaterialRenderer.h"

#include <cstring>
#include <new>

#include "CMaterialValueBlock.h"
#include "tessel/core/SSharedString.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/ShaderParameterValues.h"
#include "zkf/core/Assert.h"
#include "zkf/mem/MemoryImpl.h"

namespace tessel::video {

namespace {

// Returned by passIndex for a technique or pass out of range; callers must test for it before
// indexing m_passes.
constexpr u32 kNoPass = 0xFFFFFFFFu;
// The allocator files renderer, material and attribute-map blocks under it.
constexpr u32 kRecordFlags = 0x1000;

// isTextureRelated tests these semantics as a single range, so moving either end of the run has to
// stop the build here.
static_assert(ESPS_TEXTURE_BIAS == 59 && ESPS_TEXTURE_SCALE_OFFSET == 75, "the texture-stage semantics are one run");

// Rounds up to a multiple of alignment, which must not be zero: (6, 4) gives 9 / 4 * 4 = 8, and
// (8, 4) gives 11 / 4 * 4 = 8, so aligned offsets stay put.
std::size_t alignUp(std::size_t offset, std::size_t alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

// The program's parameters split by the first bindable index of each stage.
struct SProgramShape {
    // Parameters of a stage below this index are supplied by the engine and have no binding id.
    u32 first[2] = {0, 0};
    u32 count[2] = {0, 0};

    // A null program leaves the zeros in place, so both sums below are 0 and callers need no test
    // of their own.
    explicit SProgramShape(const IShaderProgram* program)
    {
        if (program == nullptr) {
            return;
        }
        for (u32 s = 0; s < 2; ++s) {
            first[s] = program->getStage(s).firstBindable;
            count[s] = program->getStage(s).count;
        }
    }
    // With first {2, 1} and count {5, 4} this is 3 + 3 = 6 binding ids, while engine() gives 2 + 1
    // = 3.
    u32 bindable() const { return (count[0] - first[0]) + (count[1] - first[1]); }
    u32 engine() const { return first[0] + first[1]; }
};

// Decides whether a pass consumes ids from the shared binding data. The measuring and the building
// code both ask here, which keeps their read positions equal.
bool usesBindingIds(const CMaterialRenderer::SPassDefinition& definition)
{
    return definition.hasBindingIds && definition.program;
}

// Packs the stage above bit 13 and the parameter index below it: stage 1, index 3 gives 0x4003. An
// index of 0x4000 or more would spill into the stage bits.
u16 engineEntry(u32 stage, u32 index)
{
    return static_cast<u16>((stage << 14) | index);
}

}  // namespace

// Byte offsets of the arrays in the storage that follows the record (or in
// the separate block of a renderer built from techniques alone).
struct CMaterialRenderer::SLayout {
    // The offsets count from the start of the storage handed to build, not from the array before.
    std::size_t techniques = 0;
    std::size_t parameters = 0;
    std::size_t values = 0;
    std::size_t sortKeys = 0;
    std::size_t modifierNames = 0;
    std::size_t passes = 0;
    std::size_t bindings = 0;
    // The renderer's name comes first, then the technique names in order, each with its
    // terminator.
    std::size_t name = 0;
    std::size_t size = 0;
    // Sum over the techniques, where one that declares no passes still counts as one.
    u32 passCount = 0;

    // False (reported) when the definitions do not fit together.
    bool measure(std::size_t start, const char* rendererName, u8 modifierCount, u8 techniqueCount,
                 const STechnique* techniqueDefs, u16 parameterCount, const SShaderParameterDef* parameterDefs,
                 u32 valueBlockSize, u32 bindingEntryCount, const u16* bindingData)
    {
        // Checks each parameter's bytes against the value block, since later writes go to this
        // offset without a further look at the block's size.
        for (u16 p = 0; p < parameterCount; ++p) {
            const SShaderParameterDef& parameter = parameterDefs[p];
            // The sum is done in 64 bits so that a large index plus a size cannot wrap around and
            // pass the test. Index 12 with 16 bytes ends at 28, which needs a block of at least
            // 28.
            const u64 end = static_cast<u64>(static_cast<u32>(parameter.index)) + material_values::byteSize(parameter);
            if (parameter.index < 0 || parameter.valueType >= ESPT_COUNT || end > valueBlockSize) {
                os::Printer::logf(ELL_ERROR, "creating renderer %s: parameter %s lies outside the %u value bytes",
                                  rendererName, parameter.getName() != nullptr ? parameter.getName() : "",
                                  valueBlockSize);
                return false;
            }
        }
        std::size_t bindingBytes = 0;
        u32 consumed = 0;
        for (u8 t = 0; t < techniqueCount; ++t) {
            // A technique without passes gets one default pass, so that passes[0] exists for the
            // sort key code. build applies the same rule.
            const u32 passes = techniqueDefs[t].passCount > 0 ? techniqueDefs[t].passCount : 1;
            passCount += passes;
            if (techniqueDefs[t].passes == nullptr) {
                continue;
            }
            // The second condition skips the default pass added above, which has no definition to
            // read.
            for (u32 p = 0; p < passes && p < techniqueDefs[t].passCount; ++p) {
                const SPassDefinition& definition = techniqueDefs[t].passes[p];
                const SProgramShape shape(definition.program.get());
                if (!usesBindingIds(definition)) {
                    // Without ids a pass stores only its engine entries, and only if the
                    // definition asks for them. Three entries take 6 bytes, rounded up to 8.
                    bindingBytes += alignUp((definition.engineCount != 0 ? shape.engine() : 0) * sizeof(u16), 4);
                    continue;
                }
                const u32 bindable = shape.bindable();
                // consumed grows only after this test has passed, so it stays at or below
                // bindingEntryCount and the subtraction cannot wrap.
                if (bindingEntryCount - consumed < bindable || bindingData == nullptr) {
                    os::Printer::logf(ELL_ERROR, "creating renderer %s: binding data ends in technique %s",
                                      rendererName, techniqueDefs[t].name.c_str());
                    return false;
                }
                u32 unbound = 0;
                for (u32 i = 0; i < bindable; ++i) {
                    const u16 id = bindingData[consumed + i];
                    // Unbound is tested before the range check, because it is a marker and not a
                    // parameter index. Global ids are left to the parameter manager.
                    if (id == UNBOUND) {
                        ++unbound;
                    } else if ((id & GLOBAL_BINDING) == 0 && id >= parameterCount) {
                        os::Printer::logf(ELL_ERROR,
                                          "creating renderer %s: technique %s binds parameter %u, which does not exist",
                                          rendererName, techniqueDefs[t].name.c_str(), static_cast<unsigned>(id));
                        return false;
                    }
                }
                consumed += bindable;
                // A bindable parameter left unbound moves to the engine list, so that list needs
                // room for it as well.
                const u32 engine = shape.engine() + unbound;
                // With 5 bindable parameters, 1 of them unbound, and 2 engine ones: ids take 10
                // bytes rounded to 12, bound entries 4 * 4 = 16, engine entries 3 * 2 = 6 rounded
                // to 8, in total 36. Each part is a multiple of 4, which keeps the 32-bit entries
                // aligned.
                bindingBytes += alignUp(bindable * sizeof(u16), 4) + (bindable - unbound) * sizeof(u32) +
                                alignUp(engine * sizeof(u16), 4);
            }
        }
        // From here on each array begins at the next offset that suits its element type.
        std::size_t offset = start;
        techniques = offset = alignUp(offset, alignof(STechniqueEntry));
        offset += techniqueCount * sizeof(STechniqueEntry);
        parameters = offset = alignUp(offset, alignof(SShaderParameterDef));
        offset += parameterCount * sizeof(SShaderParameterDef);
        // Aligned for the largest fundamental type, since the block holds values of mixed types at
        // offsets chosen by the caller.
        values = offset = alignUp(offset, alignof(std::max_align_t));
        offset += valueBlockSize;
        sortKeys = offset = alignUp(offset, alignof(u32));
        offset += techniqueCount * sizeof(u32);
        modifierNames = offset = alignUp(offset, alignof(core::SSharedString));
        offset += modifierCount * sizeof(core::SSharedString);
        passes = offset = alignUp(offset, alignof(SRenderPass));
        offset += passCount * sizeof(SRenderPass);
        bindings = offset = alignUp(offset, alignof(u32));
        offset += bindingBytes;
        name = offset = alignUp(offset, 4);
        offset += std::strlen(rendererName) + 1;
        // Must add the same lengths that build later copies, terminators included.
        for (u8 t = 0; t < techniqueCount; ++t) {
            offset += techniqueDefs[t].name.size() + 1;
        }
        size = offset;
        return true;
    }
};

// An operator new that may throw must not return null, so a failed allocation becomes bad_alloc
// here.
void* CMaterialRenderer::operator new(std::size_t size)
{
    void* block = MemoryImpl::AllocWithFlags(size, kRecordFlags);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

// Declaring an operator new in the class hides the global placement form, so create needs this one
// to construct the record inside its own block.
void* CMaterialRenderer::operator new(std::size_t /*size*/, void* place) noexcept
{
    return place;
}

// The record lies at the very start of the block made by create, so freeing its address releases
// the arrays behind it too.
void CMaterialRenderer::operator delete(void* block)
{
    MemoryImpl::Free(block);
}

// Stores the counts only. The array pointers are not usable until build has run.
CMaterialRenderer::CMaterialRenderer(IVideoDriver* driver, u16 id, u8 modifierCount, u8 techniqueCount,
                                     u16 parameterCount, u32 valueBlockSize)
    : m_driver(driver),
      m_id(id),
      m_parameterCount(parameterCount),
      m_modifierBitCount(modifierCount),
      m_techniqueCount(techniqueCount),
      m_valueBlockSize(valueBlockSize)
{
}

// Returns null, after a message where the definitions are at fault, when they do not fit together
// or memory runs out. bindingData holds the ids of the passes one after another, in technique,
// pass, stage and parameter order.
boost::intrusive_ptr<CMaterialRenderer> CMaterialRenderer::create(
    IVideoDriver* driver, u16 id, const char* name, u8 modifierCount, const char* const* modifierNames,
    u8 techniqueCount, const STechnique* techniques, u16 parameterCount, const SShaderParameterDef* parameters,
    u32 valueBlockSize, u32 bindingEntryCount, const u16* bindingData)
{
    const char* rendererName = name != nullptr ? name : "";
    // Seven modifiers make 128 techniques per base, a step that a byte index still holds; eight
    // would make 256.
    if (modifierCount > 7 || (modifierCount > 0 && modifierNames == nullptr) ||
        (techniqueCount > 0 && techniques == nullptr) || (parameterCount > 0 && parameters == nullptr)) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: inconsistent definitions", rendererName);
        return nullptr;
    }
    SLayout layout;
    // The arrays start behind the record, at an offset aligned for any fundamental type.
    const std::size_t start = alignUp(sizeof(CMaterialRenderer), alignof(std::max_align_t));
    if (!layout.measure(start, rendererName, modifierCount, techniqueCount, techniques, parameterCount, parameters,
                        valueBlockSize, bindingEntryCount, bindingData)) {
        return nullptr;
    }
    u8* block = static_cast<u8*>(MemoryImpl::AllocWithFlags(layout.size, kRecordFlags));
    if (block == nullptr) {
        return nullptr;
    }
    // Uses the placement form, as the block is already allocated and larger than the object.
    CMaterialRenderer* renderer =
        new (block) CMaterialRenderer(driver, id, modifierCount, techniqueCount, parameterCount, valueBlockSize);
    renderer->build(layout, block, rendererName, modifierNames, techniques, parameters, bindingData);
    return boost::intrusive_ptr<CMaterialRenderer>(renderer);
}

// Makes a renderer that has technique names and default passes but no driver, programs or
// parameters.
CMaterialRenderer::CMaterialRenderer(const char* name, const std::vector<STechnique>& techniques, u8 modifierBitCount)
    : m_driver(nullptr),
      m_id(INVALID_ID),
      m_parameterCount(0),
      m_modifierBitCount(modifierBitCount < 8 ? modifierBitCount : 7),
      m_techniqueCount(static_cast<u8>(techniques.size() < 255 ? techniques.size() : 255)),
      m_valueBlockSize(0)
{
    const char* rendererName = name != nullptr ? name : "";
    ZKF_ASSERT_MSG(m_techniqueCount == techniques.size(), "renderer \"%s\": %zu techniques, at most 255 kept",
                   rendererName, techniques.size());
    // Techniques alone: no programs, so no bindings to measure.
    std::vector<STechnique> plain(techniques.begin(), techniques.begin() + m_techniqueCount);
    for (STechnique& technique : plain) {
        // Passes are dropped but passCount stays, so a technique with three passes still gets
        // three default ones.
        technique.passes = nullptr;
    }
    // build interns one text per modifier, so the names not given here are filled with empty
    // strings.
    std::vector<const char*> modifierNames(m_modifierBitCount, "");
    SLayout layout;
    // Cannot fail: there are no parameters to check and no passes that bind anything. Offsets
    // start at 0 because this storage does not follow the record.
    layout.measure(0, rendererName, m_modifierBitCount, m_techniqueCount, plain.data(), 0, nullptr, 0, 0, nullptr);
    m_separateStorage = MemoryImpl::AllocWithFlags(layout.size, kRecordFlags);
    if (m_separateStorage == nullptr) {
        throw std::bad_alloc();
    }
    build(layout, static_cast<u8*>(m_separateStorage), rendererName, modifierNames.data(), plain.data(), nullptr,
          nullptr);
}

// Turns raw storage into live arrays by constructing each element in place. It relies on measure
// having accepted the same definitions and checks nothing again.
bool CMaterialRenderer::build(const SLayout& layout, u8* storage, const char* name, const char* const* modifierNames,
                              const STechnique* techniques, const SShaderParameterDef* parameters,
                              const u16* bindingData)
{
    m_techniques = reinterpret_cast<STechniqueEntry*>(storage + layout.techniques);
    m_parameters = reinterpret_cast<SShaderParameterDef*>(storage + layout.parameters);
    m_defaultValues = storage + layout.values;
    m_sortKeys = reinterpret_cast<u32*>(storage + layout.sortKeys);
    m_modifierNames = reinterpret_cast<core::SSharedString*>(storage + layout.modifierNames);
    m_passes = reinterpret_cast<SRenderPass*>(storage + layout.passes);
    m_passCount = layout.passCount;

    for (u8 i = 0; i < m_modifierBitCount; ++i) {
        // Elements constructed in place need the explicit destructor calls made in the destructor.
        new (&m_modifierNames[i]) core::SSharedString(modifierNames[i]);
    }
    // Before the passes: their binding groups read the semantics.
    for (u16 p = 0; p < m_parameterCount; ++p) {
        new (&m_parameters[p]) SShaderParameterDef(parameters[p]);
    }
    char* text = reinterpret_cast<char*>(storage + layout.name);
    // The text is copied into the storage, so the caller's string may go away afterwards.
    std::memcpy(text, name, std::strlen(name) + 1);
    m_name = text;
    text += std::strlen(name) + 1;
    u8* cursor = storage + layout.bindings;
    const u16* ids = bindingData;
    // Runs on across techniques, which puts a technique's passes side by side and lets passIndex
    // find them by pointer difference.
    u32 passIndex = 0;
    for (u8 t = 0; t < m_techniqueCount; ++t) {
        const STechnique& definition = techniques[t];
        const u8 passCount = definition.passCount > 0 ? definition.passCount : 1;
        SRenderPass* first = &m_passes[passIndex];
        for (u8 p = 0; p < passCount; ++p, ++passIndex) {
            SRenderPass* pass = new (&m_passes[passIndex]) SRenderPass();
            // The pass stays as constructed when there is no definition for it.
            if (definition.passes == nullptr || p >= definition.passCount) {
                continue;
            }
            const SPassDefinition& passDefinition = definition.passes[p];
            pass->renderState = passDefinition.renderState;
            pass->shader = passDefinition.program;
            // Must be set before the bindings are built, because they take the program's shape
            // from the pass.
            pass->program = passDefinition.program.get();
            buildPassBindings(*pass, passDefinition, ids, cursor);
            if (usesBindingIds(passDefinition)) {
                // Steps over the ids this pass has used, by the same amount that measure added to
                // consumed.
                ids += SProgramShape(pass->program).bindable();
            }
        }
        // A plain program is neither skinned nor lit per draw: its draws may
        // be merged.
        const bool batchingAllowed = first->program != nullptr && first->program->isPlain();
        std::memcpy(text, definition.name.c_str(), definition.name.size() + 1);
        // The text pointer is kept beside the interned name, as findTechnique and the attribute
        // output fall back on it when the name is null.
        new (&m_techniques[t]) STechniqueEntry(core::SSharedString(text), passCount, first, batchingAllowed, text);
        text += definition.name.size() + 1;
        m_sortKeys[t] = 0;
    }
    if (m_valueBlockSize != 0) {
        // Clears gaps between parameters as well, so the block has known contents before each
        // parameter is set up.
        std::memset(m_defaultValues, 0, m_valueBlockSize);
        for (u16 p = 0; p < m_parameterCount; ++p) {
            material_values::initialize(m_parameters[p], m_defaultValues);
        }
    }
    // Tells the destructor that the array elements exist and have to be destroyed.
    m_built = true;
    return true;
}

// Lays out one pass's tables at cursor and moves it on. The steps must add up to what measure
// reserved, or the next pass would overlap or run past the storage.
void CMaterialRenderer::buildPassBindings(SRenderPass& pass, const SPassDefinition& definition, const u16* ids,
                                          u8*& cursor)
{
    const SProgramShape shape(pass.program);
    if (!usesBindingIds(definition)) {
        // Nothing was reserved for this case, so the cursor must not move.
        if (definition.engineCount == 0) {
            return;
        }
        u16* engine = reinterpret_cast<u16*>(cursor);
        u16 engineCount = 0;
        for (u32 s = 0; s < 2; ++s) {
            // Only the parameters below the first bindable index are listed; the rest have no ids
            // in this kind of pass.
            for (u32 i = 0; i < shape.first[s]; ++i) {
                engine[engineCount++] = engineEntry(s, i);
            }
        }
        pass.bindingTables[2] = engine;
        pass.bindingCounts[2] = engineCount;
        cursor += alignUp(engineCount * sizeof(u16), 4);
        return;
    }
    const u32 bindable = shape.bindable();
    u16* bindingIds = reinterpret_cast<u16*>(cursor);
    // The ids are kept in program order beside the sorted entries, because the semantic search and
    // the light count read them by position.
    std::memcpy(bindingIds, ids, bindable * sizeof(u16));
    cursor += alignUp(bindable * sizeof(u16), 4);
    u32 unbound = 0;
    for (u32 i = 0; i < bindable; ++i) {
        unbound += bindingIds[i] == UNBOUND ? 1 : 0;
    }
    u32* bound = reinterpret_cast<u32*>(cursor);
    cursor += (bindable - unbound) * sizeof(u32);
    u16* engine = reinterpret_cast<u16*>(cursor);
    cursor += alignUp((shape.engine() + unbound) * sizeof(u16), 4);

    CGlobalMaterialParameterManager* globals =
        m_driver != nullptr ? m_driver->getGlobalMaterialParameterManager() : nullptr;
    // Three sweeps in program order give the static, per-draw and global
    // groups, each stable, without scratch memory.
    enum EGroup { STATIC, PER_DRAW, GLOBAL, ENGINE };
    // Entries found so far per group. Later groups are still 0 during a sweep, so the sum of the
    // first three is the next free place in bound.
    u32 counts[4] = {0, 0, 0, 0};
    for (int group = STATIC; group <= ENGINE; ++group) {
        // Walks the ids of both stages and starts over in each sweep. It has to advance for
        // entries that the current sweep skips, which is why the increment sits in the read
        // itself.
        u32 position = 0;
        for (u32 s = 0; s < 2; ++s) {
            for (u32 i = 0; i < shape.count[s]; ++i) {
                const bool engineSupplied = i < shape.first[s];
                const u16 id = engineSupplied ? UNBOUND : bindingIds[position++];
                int entryGroup = ENGINE;
                if (id != UNBOUND) {
                    // The global flag is tested first because isTextureRelated uses the id as an
                    // index into this renderer's own parameters.
                    entryGroup = (id & GLOBAL_BINDING) != 0                               ? GLOBAL
                                 : isTextureRelated(id, pass.program->getParameter(s, i)) ? PER_DRAW
                                                                                          : STATIC;
                }
                if (entryGroup != group) {
                    continue;
                }
                if (group == ENGINE) {
                    engine[counts[ENGINE]++] = engineEntry(s, i);
                    continue;
                }
                const u32 source = group == GLOBAL ? (id & 0x7FFFu) : id;
                // Source in the upper half, stage and index in the lower: id 5 for stage 1, index
                // 3 becomes 0x00054003.
                bound[counts[STATIC] + counts[PER_DRAW] + counts[GLOBAL]] = (source << 16) | engineEntry(s, i);
                ++counts[group];
                if (group == GLOBAL && globals != nullptr) {
                    // One reference per bound entry, so a global bound twice is grabbed twice. The
                    // destructor drops them the same way.
                    globals->grab(static_cast<u16>(source));
                }
            }
        }
    }
    pass.bindingTables[0] = bindingIds;
    pass.bindingTables[1] = bound;
    pass.bindingTables[2] = engine;
    // The number of global entries is not stored with these three; they are the entries of bound
    // that follow the static and per-draw ones.
    pass.bindingCounts[0] = static_cast<u16>(counts[STATIC]);
    pass.bindingCounts[1] = static_cast<u16>(counts[PER_DRAW]);
    pass.bindingCounts[2] = static_cast<u16>(counts[ENGINE]);
}

// Chooses between the per-draw and the static group. The id must be a plain parameter index,
// neither global nor unbound.
bool CMaterialRenderer::isTextureRelated(u16 id, const SShaderParameterDef* programParameter) const
{
    const u8 semantic = m_parameters[id].semantic;
    switch (semantic) {
    case ESPS_TEXTURE:
    case ESPS_LIGHT:
    case ESPS_FRAMEBUFFER_COLOR:
    case ESPS_FRAMEBUFFER_DEPTH:
        return true;
    case ESPS_TEXTURE_MATRIX:
    case ESPS_TEXCOORD_SCALE_OFFSET:
    case ESPS_TEXCOORD_SCALE:
    case ESPS_TEXCOORD_OFFSET:
        // Only when it feeds a parameter tied to a texture unit.
        return programParameter != nullptr && programParameter->subId != 255;
    default:
        // Both ends belong to the range; the assertion at the top pins them.
        return semantic >= ESPS_TEXTURE_BIAS && semantic <= ESPS_TEXTURE_SCALE_OFFSET;
    }
}

// Undoes build by hand, since the arrays live in raw storage. The driver is a plain pointer that
// is used here, so it has to outlive the renderer.
CMaterialRenderer::~CMaterialRenderer()
{
    if (m_built) {
        for (u16 p = 0; p < m_parameterCount; ++p) {
            // The definitions say where the values are and what they hold, so the values must be
            // released before the definitions are destroyed.
            releaseParameterValues(m_parameters[p], material_values::at(m_parameters[p], m_defaultValues));
        }
        CGlobalMaterialParameterManager* globals =
            m_driver != nullptr ? m_driver->getGlobalMaterialParameterManager() : nullptr;
        for (u32 i = 0; i < m_passCount; ++i) {
            SRenderPass& pass = m_passes[i];
            const u32 globalStart = pass.getStaticCount() + pass.getPerDrawCount();
            for (u32 k = globalStart; globals != nullptr && k < pass.getBoundCount(); ++k) {
                // The upper half is the global's id with its flag already removed, as grab
                // received it.
                globals->drop(static_cast<u16>(pass.getBoundEntries()[k] >> 16));
            }
            pass.~SRenderPass();
        }
        for (u8 i = 0; i < m_modifierBitCount; ++i) {
            m_modifierNames[i].~SSharedString();
        }
        for (u8 t = 0; t < m_techniqueCount; ++t) {
            m_techniques[t].~STechniqueEntry();
        }
        for (u16 p = 0; p < m_parameterCount; ++p) {
            m_parameters[p].~SShaderParameterDef();
        }
    }
    // Holds the arrays of a renderer made from techniques alone. Arrays behind the record go with
    // operator delete.
    MemoryImpl::Free(m_separateStorage);
}

// Visits every step-th technique: 1 looks at all of them, a power of two at the bases only.
u8 CMaterialRenderer::findTechnique(const char* name, u32 step) const
{
    if (name == nullptr) {
        return INVALID_TECHNIQUE;
    }
    // Interned names compare by identity; a text the heap does not know
    // matches only names that were never interned either.
    const core::SSharedString key(name, false);
    // The index is wider than a byte because with a step of 128 a byte would go from 128 back to 0
    // and never end the loop.
    for (u32 t = 0; t < m_techniqueCount; t += step) {
        const STechniqueEntry& entry = m_techniques[t];
        const bool same = !key.isNull() ? entry.name == key : entry.name.isNull() && std::strcmp(entry.text, name) == 0;
        if (same) {
            return static_cast<u8>(t);
        }
    }
    return INVALID_TECHNIQUE;
}

u8 CMaterialRenderer::getTechniqueID(const char* name) const
{
    return findTechnique(name, 1);
}

// Variants follow their base, so with 2 modifiers the techniques 4 to 7 belong to base 1, and
// index 4 >> 2 gives 1.
u8 CMaterialRenderer::getBaseTechniqueID(const char* name) const
{
    const u8 technique = findTechnique(name, 1u << m_modifierBitCount);
    // The invalid marker is passed on unshifted, or callers could not recognise it.
    return technique == INVALID_TECHNIQUE ? technique : static_cast<u8>(technique >> m_modifierBitCount);
}

const core::SSharedString& CMaterialRenderer::getTechniqueModifierName(u8 index) const
{
    // Gives an index out of range something to refer to, since the method returns a reference.
    static const core::SSharedString sNone;
    ZKF_ASSERT_MSG(index < m_modifierBitCount, "invalid techinque modifier (%d) for renderer \"%s\", count is %d",
                   static_cast<int>(index), m_name, static_cast<int>(m_modifierBitCount));
    return index < m_modifierBitCount ? m_modifierNames[index] : sNone;
}

// Searches from start on; passing the last hit plus one continues the search.
u16 CMaterialRenderer::getParameterID(const char* name, u16 start) const
{
    // Looked up only: a text nobody interned names no parameter.
    const core::SSharedString key(name, false);
    if (key.isNull()) {
        return INVALID_ID;
    }
    for (u32 p = start; p < m_parameterCount; ++p) {
        if (m_parameters[p].name == key) {
            return static_cast<u16>(p);
        }
    }
    return INVALID_ID;
}

// In loose mode a plain texture and the two framebuffer textures count as the same thing.
bool CMaterialRenderer::isSameSemantic(u8 a, u8 b, bool loose)
{
    if (a == b) {
        return true;
    }
    const auto isTextureLike = [](u8 semantic) {
        return semantic == ESPS_TEXTURE || semantic == ESPS_FRAMEBUFFER_COLOR || semantic == ESPS_FRAMEBUFFER_DEPTH;
    };
    return loose && isTextureLike(a) && isTextureLike(b);
}

u16 CMaterialRenderer::getParameterIDBySemantic(u8 semantic, u16 start, bool loose) const
{
    for (u32 p = start; p < m_parameterCount; ++p) {
        if (isSameSemantic(m_parameters[p].semantic, semantic, loose)) {
            return static_cast<u16>(p);
        }
    }
    return INVALID_ID;
}

// Resolves an id from a pass's table, whichever side it belongs to. A global id gives null when
// there is no driver or no manager.
const SShaderParameterDef* CMaterialRenderer::bindingDef(u16 bindingId) const
{
    if ((bindingId & GLOBAL_BINDING) == 0) {
        return getParameterDef(bindingId);
    }
    CGlobalMaterialParameterManager* globals =
        m_driver != nullptr ? m_driver->getGlobalMaterialParameterManager() : nullptr;
    return globals != nullptr ? globals->getParameterDef(static_cast<u16>(bindingId & 0x7FFF)) : nullptr;
}

// Searches the stages from firstStage up to but not including endStage: 0 and 2 cover both, 1 and
// 2 only the second. The id returned may carry the global flag.
u16 CMaterialRenderer::findPassParameterBySemantic(u8 technique, u8 pass, u32 firstStage, u32 endStage, u8 semantic,
                                                   bool loose) const
{
    const SRenderPass* record = getPass(technique, pass);
    if (record == nullptr || record->getBindingIds() == nullptr) {
        return INVALID_ID;
    }
    const SProgramShape shape(record->program);
    u32 position = 0;
    for (u32 s = 0; s < 2; ++s) {
        const u32 bindable = shape.count[s] - shape.first[s];
        for (u32 i = 0; i < bindable && s >= firstStage && s < endStage; ++i) {
            const u16 id = record->getBindingIds()[position + i];
            const SShaderParameterDef* definition = id != UNBOUND ? bindingDef(id) : nullptr;
            if (definition != nullptr && definition->getName() != nullptr &&
                isSameSemantic(definition->semantic, semantic, loose)) {
                return id;
            }
        }
        // Ids of a stage outside the range still have to be stepped over.
        position += bindable;
    }
    return INVALID_ID;
}

// Counts different light parameters, not bindings: with lights 4 and 7 bound as 4, 7, 4 the result
// is 2. Global lights are left out.
u32 CMaterialRenderer::getPassLightParameterCount(u8 technique, u8 pass) const
{
    const SRenderPass* record = getPass(technique, pass);
    if (record == nullptr || record->getBindingIds() == nullptr) {
        return 0;
    }
    const u16* ids = record->getBindingIds();
    const u32 bindable = record->getBindableCount();
    u32 count = 0;
    for (u32 i = 0; i < bindable; ++i) {
        const u16 id = ids[i];
        if ((id & GLOBAL_BINDING) != 0 || m_parameters[id].semantic != ESPS_LIGHT) {
            continue;
        }
        bool seen = false;
        // Looks back through the earlier ids instead of keeping a set, which needs no memory.
        for (u32 k = 0; k < i && !seen; ++k) {
            seen = ids[k] == id;
        }
        count += seen ? 0 : 1;
    }
    return count;
}

// The setters write the renderer's own default values and return false when the id names no
// parameter.
bool CMaterialRenderer::setParameter(u16 id, u8 sourceType, const void* source, u32 first, u32 count, u32 stride)
{
    const SShaderParameterDef* parameter = getParameterDef(id);
    return parameter != nullptr &&
           material_values::writeArray(*parameter, m_defaultValues, sourceType, source, first, count, stride, false);
}

bool CMaterialRenderer::setParameter(u16 id, u16 element, SColor color)
{
    const SShaderParameterDef* parameter = getParameterDef(id);
    return parameter != nullptr && material_values::writeColor(*parameter, m_defaultValues, element, color);
}

// Accepts only a 4x4 parameter and an element inside its array; there is no conversion as in the
// array form.
bool CMaterialRenderer::setParameter(u16 id, u16 element, const core::matrix4& matrix)
{
    const SShaderParameterDef* parameter = getParameterDef(id);
    if (parameter == nullptr || parameter->valueType != ESPT_FLOAT4X4 || element >= parameter->arraySize) {
        return false;
    }
    return setParameterMatrix(material_values::at(*parameter, m_defaultValues), element, matrix);
}

bool CMaterialRenderer::setParameter(u16 id, u16 element, ITexture* texture)
{
    const SShaderParameterDef* parameter = getParameterDef(id);
    if (parameter == nullptr || !isSamplerParameterType(parameter->valueType) || element >= parameter->arraySize) {
        return false;
    }
    // A null texture is accepted for a sampler of any type, while a real one must have exactly the
    // declared sampler type.
    if (texture != nullptr && getTextureSamplerType(texture) != parameter->valueType) {
        return false;
    }
    setParameterTexture(material_values::at(*parameter, m_defaultValues), element, texture);
    return true;
}

bool CMaterialRenderer::setParameter(u16 id, u16 element, CLight* light)
{
    const SShaderParameterDef* parameter = getParameterDef(id);
    if (parameter == nullptr || parameter->valueType != ESPT_LIGHT || element >= parameter->arraySize) {
        return false;
    }
    setParameterLight(material_values::at(*parameter, m_defaultValues), element, light);
    return true;
}

void CMaterialRenderer::resetDefaultValues()
{
    for (u16 p = 0; p < m_parameterCount; ++p) {
        material_values::resetToNeutral(m_parameters[p], m_defaultValues);
    }
}

// Turns technique and pass into an index into the shared pass array. If technique 0 has 2 passes,
// technique 1, pass 2 is at 2 + 2 = 4.
u32 CMaterialRenderer::passIndex(u8 technique, u8 pass) const
{
    if (technique >= m_techniqueCount || pass >= m_techniques[technique].passCount) {
        return kNoPass;
    }
    return static_cast<u32>(m_techniques[technique].passes - m_passes) + pass;
}

const SRenderPass* CMaterialRenderer::getPass(u8 technique, u8 pass) const
{
    const u32 index = passIndex(technique, pass);
    return index == kNoPass ? nullptr : &m_passes[index];
}

const SRenderState& CMaterialRenderer::getRenderState(u8 technique, u8 pass) const
{
    // Handed out for an invalid pass, so the reference returned is valid in either case.
    static const SRenderState sDefault;
    const u32 index = passIndex(technique, pass);
    ZKF_ASSERT_MSG(index != kNoPass, "renderer \"%s\" has no pass %u in technique %u", m_name,
                   static_cast<unsigned>(pass), static_cast<unsigned>(technique));
    return index == kNoPass ? sDefault : m_passes[index].renderState;
}

bool CMaterialRenderer::setRenderState(u8 technique, u8 pass, const SRenderState& state)
{
    const u32 index = passIndex(technique, pass);
    ZKF_ASSERT_MSG(index != kNoPass, "renderer \"%s\" has no pass %u in technique %u", m_name,
                   static_cast<unsigned>(pass), static_cast<unsigned>(technique));
    if (index == kNoPass) {
        return false;
    }
    // Compares the raw bytes and leaves the pass alone when they are equal; that still counts as
    // success.
    if (std::memcmp(&m_passes[index].renderState, &state, sizeof state) != 0) {
        m_passes[index].setRenderState(state);
    }
    return true;
}

void CMaterialRenderer::setStencilFuncRef(u8 technique, u8 pass, u8 value)
{
    const u32 index = passIndex(technique, pass);
    ZKF_ASSERT_MSG(index != kNoPass, "renderer \"%s\" has no pass %u in technique %u", m_name,
                   static_cast<unsigned>(pass), static_cast<unsigned>(technique));
    if (index == kNoPass) {
        return;
    }
    SRenderPass& target = m_passes[index];
    if (target.renderState.getStencilFuncRef() == value) {
        return;
    }
    target.renderState.setStencilFuncRef(value);
    // The value was written straight into the state, so the flags are raised here. bindingsChanged
    // also makes getTechniqueSortKey compute the key again.
    target.renderStateChanged = true;
    target.bindingsChanged = true;
}

// Hashes the raw bytes of the first pass's state into the lower half of the key and marks the key
// as current.
void CMaterialRenderer::updateRenderStateHash(u8 technique)
{
    if (technique >= m_techniqueCount) {
        return;
    }
    SRenderPass& pass = m_techniques[technique].passes[0];
    u8 bytes[sizeof(SRenderState)];
    std::memcpy(bytes, &pass.renderState, sizeof bytes);
    u16 hash = 0;
    for (u8 byte : bytes) {
        // Kept modulo 65536: bytes 1 and 2 give 1, then 1 * 13 + 2 = 15.
        hash = static_cast<u16>(hash * 13u + byte);
    }
    m_sortKeys[technique] = (m_sortKeys[technique] & 0xFFFF0000u) | hash;
    pass.bindingsChanged = false;
}

// The first pass's program id is in the upper half and its state hash in the lower, so sorting by
// key groups by program first. Id 7 with hash 0x1234 gives 0x00071234.
u32 CMaterialRenderer::getTechniqueSortKey(u8 technique)
{
    if (technique >= m_techniqueCount) {
        return 0;
    }
    const STechniqueEntry& entry = m_techniques[technique];
    // A technique with several passes is computed on each call; one with a single pass only after
    // a change.
    if (entry.passCount > 1 || entry.passes[0].bindingsChanged) {
        m_sortKeys[technique] = static_cast<u32>(entry.passes[0].getProgramId()) << 16;
        updateRenderStateHash(technique);
    }
    return m_sortKeys[technique];
}

}  // namespace tessel::video
