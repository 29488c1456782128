/*
 * Holds what the renderer needs to know about a shader program: parameter tables for the vertex
 * and fragment stages, vertex attributes with their links, and up to two substitute programs.
 * Parameters are addressed by stage and index. For a substitute, setSubstitute matches parameters
 * by name and stores an index table, which remapBindings later uses to rewrite binding lists
 * without comparing names. The stage tables therefore have to be in place before setSubstitute and
 * updateFlags run, since both derive their results from them.
 */
#include "tessel/video/IShaderProgram.h"

#include "tessel/core/SSharedString.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IBatcher.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SShaderVertexAttribute.h"

namespace tessel::video {

namespace {

// Marks a missing parameter in lookups and remap tables alike, so index 0xFFFF can never name a
// real one.
constexpr u16 kNoParameter = 0xFFFF;
constexpr u32 kSkinAttributes = (1u << EVA_SKIN_WEIGHTS) | (1u << EVA_SKIN_INDICES);

static_assert(ESPS_IRRADIANCE_CAR == 134 && ESPS_IRRADIANCE_CAMERA == 143, "the irradiance semantics are one run");

// The substitute by selection code (mode x 4 + request). Modes: 0 same or
// none, 1 same or trivial, 2 same or derived, 3 force none, 4 force trivial,
// 5 force derived; a request of 3 never takes a substitute.
constexpr u8 kSubstituteSelection[6 * 4] = {
    0, 1, 2, 0,  // mode 0
    1, 1, 2, 0,  // mode 1
    2, 1, 2, 0,  // mode 2
    0, 0, 0, 0,  // mode 3
    1, 1, 1, 0,  // mode 4
    2, 2, 2, 0,  // mode 5
};

const char* stageName(u32 stage)
{
    switch (stage) {
    case 0:
        return "Vertex";
    case 1:
        return "Fragment";
    default:
        return "unknown";
    }
}

bool isIrradianceSemantic(u8 semantic)
{
    // A plain range test, valid only while these semantics stay consecutive; the static_assert on
    // the two ends guards that.
    return semantic >= ESPS_IRRADIANCE_CAR && semantic <= ESPS_IRRADIANCE_CAMERA;
}

}  // namespace

IShaderProgram::IShaderProgram(u16 id, const char* name, IVideoDriver* driver)
    : m_driver(driver), m_name(name != nullptr ? name : ""), m_id(id)
{
}

// An unknown stage yields a shared empty table, so callers can loop over its count without a check
// of their own.
const IShaderProgram::SStage& IShaderProgram::getStage(u32 stage) const
{
    static const SStage sEmpty;
    return stage < 2 ? m_stages[stage] : sEmpty;
}

const SShaderParameterDef* IShaderProgram::getParameter(u32 stage, u32 index) const
{
    const SStage& table = getStage(stage);
    return index < table.count ? &table.parameters[index] : nullptr;
}

void IShaderProgram::retagParameter(u32 stage, u32 index, u8 semantic)
{
    // Tables handed over read-only have no writable pointer; their parameters keep the semantic
    // they came with.
    if (stage >= 2 || index >= m_stages[stage].count || m_writableParameters[stage] == nullptr) {
        return;
    }
    SShaderParameterDef& parameter = m_writableParameters[stage][index];
    parameter.semantic = semantic;
    parameter.flags = 0;
    parameter.extra = 0xFFFF;
}

// Keeps the pointer without copying, so the table must outlive its use here. A null table counts
// as empty whatever count says, and firstBindable is limited to the count: with 5 parameters, 9
// becomes 5.
void IShaderProgram::setStage(u32 stage, SShaderParameterDef* parameters, u16 firstBindable, u16 count)
{
    if (stage >= 2) {
        return;
    }
    m_writableParameters[stage] = parameters;
    m_stages[stage].parameters = parameters;
    m_stages[stage].count = parameters != nullptr ? count : 0;
    m_stages[stage].firstBindable = firstBindable < m_stages[stage].count ? firstBindable : m_stages[stage].count;
}

boost::intrusive_ptr<IDynamicBatcher> IShaderProgram::getProgramInstance() const
{
    IShaderManager* manager = m_driver != nullptr ? m_driver->getShaderManager() : nullptr;
    // The manager looks programs up by id alone. If another program or none is registered under
    // this id, its batcher would not belong to this one.
    if (manager == nullptr || manager->getProgram(m_id).get() != this) {
        return nullptr;
    }
    return manager->getProgramInstance(m_id);
}

// One array holds both parts: an offset per attribute plus a closing one, then the links, with
// offsets counted from the array's start. For two attributes, {3, 5, 5, 7, 9} gives attribute 0
// the links 7 and 9 and attribute 1 none, hence null.
const u16* IShaderProgram::getAttributeLinks(u32 attribute, u32& count) const
{
    count = 0;
    if (m_attributeLinks == nullptr || attribute >= m_vertexAttributeCount) {
        return nullptr;
    }
    const u16 first = m_attributeLinks[attribute];
    const u16 end = m_attributeLinks[attribute + 1];
    count = end > first ? end - first : 0;
    return count != 0 ? m_attributeLinks + first : nullptr;
}

// Passing the last hit plus one as start finds further parameters of the same semantic.
u16 IShaderProgram::getParameterIDBySemantic(u8 semantic, u32 stage, u16 start) const
{
    const SStage& table = getStage(stage);
    for (u32 i = start; i < table.count; ++i) {
        if (table.parameters[i].semantic == semantic) {
            return static_cast<u16>(i);
        }
    }
    return kNoParameter;
}

u16 IShaderProgram::findParameterByName(const char* name, u32 stage, u16 start) const
{
    // Only looked up: a text nobody interned names no parameter.
    const core::SSharedString key(name, false);
    if (key.isNull()) {
        return kNoParameter;
    }
    const SStage& table = getStage(stage);
    for (u32 i = start; i < table.count; ++i) {
        if (table.parameters[i].name == key) {
            return static_cast<u16>(i);
        }
    }
    return kNoParameter;
}

void IShaderProgram::setSubstitute(u32 index, boost::intrusive_ptr<IShaderProgram> substitute)
{
    // The subtraction is unsigned, so index 0 wraps to a huge value and is refused too; 1 and 2
    // remain.
    if (index - 1 >= 2) {
        return;
    }
    std::unique_ptr<u16[]>& remap = m_substituteRemaps[index - 1];
    remap.reset();
    if (substitute) {
        // One block serves both stages, stage 0 first. With 3 and 2 parameters, parameter 1 of
        // stage 1 is entry 3 + 1 = 4. Later changes to the counts would shift this layout.
        const u32 total = u32(m_stages[0].count) + m_stages[1].count;
        remap.reset(new u16[total != 0 ? total : 1]);
        u16* table = remap.get();
        for (u32 stage = 0; stage < 2; ++stage) {
            const SStage& own = m_stages[stage];
            const SStage& theirs = substitute->getStage(stage);
            std::vector<bool> matched(theirs.count, false);
            for (u32 i = 0; i < own.count; ++i) {
                const u16 found = substitute->findParameterByName(own.parameters[i].getName(), stage, 0);
                table[i] = found;
                // An own parameter without a counterpart stores 0xFFFF, which fails this test and
                // marks nothing.
                if (found < theirs.count) {
                    matched[found] = true;
                }
            }
            // Parameters that exist only in the substitute get no value through the remap, so they
            // are reported; the substitute is installed all the same.
            for (u32 j = 0; j < theirs.count; ++j) {
                if (!matched[j]) {
                    const char* name = theirs.parameters[j].getName();
                    os::Printer::logf(
                        ELL_ERROR, "setting up debugger substitute shader for \"%s\": unmatched parameter: \"%s\" (%s)",
                        m_name.c_str(), name != nullptr ? name : "", stageName(stage));
                }
            }
            table += own.count;
        }
    }
    m_substitutes[index - 1] = std::move(substitute);
}

const u16* IShaderProgram::getSubstituteRemap(u32 index, u32 stage) const
{
    // A stage without parameters has no entries in the block, so null is returned instead of a
    // pointer to the other stage's part.
    if (index - 1 >= 2 || stage >= 2 || !m_substituteRemaps[index - 1] || m_stages[stage].count == 0) {
        return nullptr;
    }
    return m_substituteRemaps[index - 1].get() + (stage == 1 ? m_stages[0].count : 0);
}

// The code is mode * 4 + request: mode 1 with request 2 is code 6 and selects substitute 2. Codes
// from 24 on select none.
u32 IShaderProgram::getSubstituteIndex(u32 code)
{
    return code < sizeof(kSubstituteSelection) ? kSubstituteSelection[code] : 0;
}

// Creates the chosen substitute on first use. The index is returned even if creation brought
// nothing, so the substitute itself must still be checked for null, as remapBindings does.
u32 IShaderProgram::selectSubstitute(u32 code)
{
    const u32 index = getSubstituteIndex(code);
    if (index != 0 && getSubstitute(index) == nullptr) {
        IShaderManager* manager = m_driver != nullptr ? m_driver->getShaderManager() : nullptr;
        if (manager != nullptr) {
            manager->createSubstitute(*this, index);
        }
    }
    return index;
}

// Redirects the caller's lists to copies in scratch that carry the substitute's indices. Without a
// substitute, or with both lists empty, the pointers stay as they are. Otherwise they point into
// scratch, which must live, untouched, as long as they are used.
IShaderProgram* IShaderProgram::remapBindings(u32 index, const u32*& first, const u32*& middle, const u32*& end,
                                              const u16*& references, const u16*& referencesEnd,
                                              SSubstituteBindings& scratch) const
{
    IShaderProgram* substitute = getSubstitute(index);
    if (substitute == nullptr) {
        return nullptr;
    }
    const size_t entryCount = size_t(end - first);
    const size_t referenceCount = size_t(referencesEnd - references);
    if (entryCount == 0 && referenceCount == 0) {
        return substitute;
    }
    // The substitute's reference for `reference`, or 0xFFFF when the
    // parameter has no counterpart there.
    auto remap = [&](u32 reference) -> u32 {
        // A reference carries the stage in bits 14-15 and the parameter in bits 0-13, so 0x4002 is
        // parameter 2 of stage 1. If the table maps 2 to 7, the result is 0x4007.
        const u32 stage = (reference >> 14) & 3;
        const u32 parameter = reference & 0x3FFF;
        const u16* table = getSubstituteRemap(index, stage);
        if (table == nullptr || parameter >= m_stages[stage].count || table[parameter] == kNoParameter) {
            return kNoParameter;
        }
        return (stage << 14) | table[parameter];
    };
    scratch.entries.clear();
    scratch.references.clear();
    size_t firstGroup = 0;
    for (const u32* entry = first; entry != end; ++entry) {
        // middle separates two groups of entries. Dropped entries shift it, so its new place is
        // the number kept so far: with one of three lost, 2.
        if (entry == middle) {
            firstGroup = scratch.entries.size();
        }
        const u32 mapped = remap(*entry & 0xFFFF);
        if (mapped != kNoParameter) {
            // Only the low half is a reference; the upper 16 bits pass through unchanged.
            scratch.entries.push_back((*entry & 0xFFFF0000u) | mapped);
        }
    }
    // The loop stops before it would meet a middle equal to end; in that case the kept entries all
    // belong to the first group.
    if (middle == end) {
        firstGroup = scratch.entries.size();
    }
    for (const u16* reference = references; reference != referencesEnd; ++reference) {
        const u32 mapped = remap(*reference);
        if (mapped != kNoParameter) {
            scratch.references.push_back(u16(mapped));
        }
    }
    // Pointers are taken only after the last push_back, because growing a vector may move its
    // storage.
    first = scratch.entries.data();
    middle = first + firstGroup;
    end = first + scratch.entries.size();
    references = scratch.references.data();
    referencesEnd = references + scratch.references.size();
    return substitute;
}

void IShaderProgram::updateFlags()
{
    const SStage& vertex = m_stages[0];
    bool bones = false;
    bool irradiance = false;
    for (u32 i = 0; i < vertex.count; ++i) {
        bones = bones || vertex.parameters[i].semantic == ESPS_BONE_MATRICES;
        irradiance = irradiance || isIrradianceSemantic(vertex.parameters[i].semantic);
    }
    // Skinning needs both sides: a weight or index attribute in the mask and bone matrices among
    // the vertex parameters. A program that is not skinned but reads irradiance gets neither flag.
    const bool skinned = (m_vertexAttributeMask & kSkinAttributes) != 0 && bones;
    m_flags = static_cast<u16>(m_flags & ~(FLAG_SKINNED | FLAG_PLAIN));
    if (skinned) {
        m_flags |= FLAG_SKINNED;
    } else if (!irradiance) {
        m_flags |= FLAG_PLAIN;
    }
}

void IShaderProgram::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* /*options*/) const
{
    if (out == nullptr) {
        return;
    }
    out->addString("Name", m_name.c_str(), 1);
    out->addInt("Id", m_id, 1);
    out->beginGroup("Vertex Attributes");
    for (u32 i = 0; i < m_vertexAttributeCount; ++i) {
        const SShaderVertexAttribute& attribute = m_vertexAttributes[i];
        out->beginGroup(attribute.name.isNull() ? "" : attribute.name.c_str());
        out->addEnum("Type", attribute.type, getVertexAttributeNames(), 1);
        out->addEnum("ValueType", attribute.componentType, getComponentTypeNames(), 1);
        out->addInt("ArraySize", attribute.componentCount, 1);
        out->addInt("Index", attribute.location, 1);
        out->addInt("ParameterLink", attribute.parameterLink, 1);
        out->endGroup();
    }
    out->endGroup();
    out->addInt("VertexAttributeMask", s32(m_vertexAttributeMask), 1);
    for (u32 stage = 0; stage < 2; ++stage) {
        const SStage& table = m_stages[stage];
        out->beginGroup(stage == 0 ? "Stage 0" : "Stage 1");
        out->addInt("ParameterCount", table.count, 1);
        out->beginGroup("Parameters");
        for (u32 i = 0; i < table.count; ++i) {
            table.parameters[i].serializeAttributes(out);
        }
        out->endGroup();
        out->endGroup();
    }
    out->addBool("HasDiscard", (m_flags & FLAG_HAS_DISCARD) != 0, 1);
}

void IShaderProgram::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* /*options*/)
{
    // The attribute and parameter records belong to the concrete program,
    // which may share them read-only; only the program's own fields are
    // read back here.
    if (in == nullptr) {
        return;
    }
    // Each field is looked up first, so data without it leaves the current value alone.
    if (in->findAttribute("Name") >= 0) {
        m_name = in->getString("Name");
    }
    if (in->findAttribute("VertexAttributeMask") >= 0) {
        m_vertexAttributeMask = u32(in->getInt("VertexAttributeMask"));
    }
    if (in->findAttribute("HasDiscard") >= 0 && in->getBool("HasDiscard")) {
        m_flags |= FLAG_HAS_DISCARD;
    }
}

}  // namespace tessel::video
