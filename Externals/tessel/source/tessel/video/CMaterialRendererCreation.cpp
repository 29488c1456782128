/*
 * Collects a renderer's techniques, passes, parameters and bindings step by step, then reduces
 * them to the ids and value offsets that a finished renderer needs. A technique is opened, given
 * passes, and closed; closing it also appends the variants made from the factory's modifiers and
 * can bind parameters automatically. Bindings live in one slot per bindable program parameter and
 * are checked when made. Finalising binds what is still open, settles semantics, types and array
 * sizes left to deduction, and numbers the parameters in use. The context methods check that a
 * creation is running and pass the work to the shared state.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <tuple>

#include "CMaterialRendererCreationState.h"
#include "MakeUniqueName.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/ShaderParameterSemanticNames.h"

// The creation protocol: techniques and passes, parameters and bindings,
// and the finalisation that turns a creation into a renderer.

namespace tessel::video {

namespace {

using SParameter = CMaterialRendererManager::SParameter;
using STechniqueDefinition = CMaterialRendererManager::STechniqueDefinition;

// These three are interchangeable wherever semantics are compared, and they must go with a sampler
// value type.
bool isTextureKind(u32 s)
{
    return s == ESPS_TEXTURE || s == ESPS_FRAMEBUFFER_COLOR || s == ESPS_FRAMEBUFFER_DEPTH;
}
// One component of a light, as opposed to the whole light. Like the other range tests here it
// depends on the order of the enumeration.
bool isLightSubtype(u32 s)
{
    return s >= ESPS_LIGHT_POSITION && s <= ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE;
}
bool isLightKind(u32 s)
{
    return s == ESPS_LIGHT || isLightSubtype(s);
}
// The range starts at the light semantic itself, so whole lights count as scene values too. Such
// parameters may stay unbound and are then left to the engine.
bool isSceneValue(u32 s)
{
    return s >= ESPS_LIGHT && s <= ESPS_CLIP_PLANE;
}
// Values that belong to a texture. Nobody binds them; finalise gives them the id of the texture on
// the same unit.
bool isTextureDerived(u32 s)
{
    return s >= ESPS_TEXTURE_BIAS && s <= ESPS_TEXTURE_SCALE_OFFSET;
}
// These can be neither added to a material nor bound; addParameter and bindParameter both refuse
// them.
bool isAutomatic(u32 s)
{
    return s >= ESPS_POINT_SIZE && s <= ESPS_GI_HOTSPOT_COLOR;
}
bool isSamplerValueType(u32 t)
{
    return t >= ESPT_SAMPLER1D && t <= ESPT_SAMPLERRECT;
}
bool semanticsMatch(u32 a, u32 b)
{
    return a == b || (isTextureKind(a) && isTextureKind(b));
}
// Only for messages, so a number outside the table gives a text instead of reading past its end.
const char* semanticName(u32 s)
{
    return s < ESPS_COUNT ? getParameterSemanticNames()[s] : "unknown";
}

// The pass's slot of program parameter `index` of `stage`; -1 when the
// parameter is not bindable.
s32 slotOf(const IShaderProgram& program, u32 stage, u32 index)
{
    const IShaderProgram::SStage& own = program.getStage(stage);
    if (index < own.firstBindable || index >= own.count) {
        return -1;
    }
    u32 slot = index - own.firstBindable;
    if (stage == 1) {
        // Slots of stage 1 follow those of stage 0. If stage 0 has first 2 and count 5, it owns
        // slots 0 to 2, and index 2 of a stage 1 with first 1 gets slot 1 + 3 = 4.
        slot += program.getStage(0).count - program.getStage(0).firstBindable;
    }
    return static_cast<s32>(slot);
}

// Number of slots a pass needs, the sum over both stages; 0 for a pass without a program.
u32 bindableCount(const IShaderProgram* program)
{
    if (program == nullptr) {
        return 0;
    }
    u32 count = 0;
    for (u32 s = 0; s < 2; ++s) {
        count += program->getStage(s).count - program->getStage(s).firstBindable;
    }
    return count;
}

// The material parameter name of a light the creator left unbound.
std::string lightParameterName(const char* programName)
{
    // Maps the pieces of one light to one name: "u_LightPosition1" and "LightColor1" both give
    // "light1". The search runs on a lower-case copy, so the spelling in the program does not
    // matter.
    std::string lower(programName);
    for (char& c : lower) {
        // The cast to unsigned char is needed because tolower is undefined for negative values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t at = lower.find("light");
    if (at == std::string::npos) {
        // Without "light" in it the name is returned in its original case.
        return programName;
    }
    std::size_t digits = at + 5;
    // Skips whatever stands between "light" and the first digit, so the number may come after
    // other words.
    while (digits < lower.size() && !std::isdigit(static_cast<unsigned char>(lower[digits]))) {
        ++digits;
    }
    std::size_t end = digits;
    while (end < lower.size() && std::isdigit(static_cast<unsigned char>(lower[end]))) {
        ++end;
    }
    // Without a digit both positions are at the end of the string and the result is plain "light".
    return "light" + lower.substr(digits, end - digits);
}

}  // namespace

// ---- Context ----

CMaterialRendererManager::SCreationContext::SCreationContext() = default;
CMaterialRendererManager::SCreationContext::~SCreationContext() = default;

// Ends the creation. Technique and parameter pointers handed out earlier point into this state,
// and the methods below fail quietly once it is gone.
void CMaterialRendererManager::SCreationContext::reset()
{
    m_state.reset();
}

// Null when no creation is running; otherwise the text belongs to the state.
const char* CMaterialRendererManager::SCreationContext::getRendererName() const
{
    return m_state ? m_state->name.c_str() : nullptr;
}

// Opens a technique for beginPass calls. With exact the name must be given and be free; otherwise
// it is only a base from which a unique name is made, "Technique" if it is null.
bool CMaterialRendererManager::SCreationContext::beginTechnique(const char* name, bool exact)
{
    if (!m_state) {
        return false;
    }
    SCreationState& state = *m_state;
    const char* renderer = state.name.c_str();
    // Only one technique can be open, because the pending passes and the current name exist once.
    if (state.techniqueOpen) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: %s", renderer,
                          "trying to create a technique while already creating one");
        return false;
    }
    // May set the modifier mask as a side effect, which is why the failures further down clear it.
    if (name != nullptr && !state.checkModifierTechniqueName(name)) {
        return false;
    }
    // Technique indices are bytes and materials track the first 128; the
    // generated variants of a base come with it, so they count by bases.
    const bool generated = state.generatedModifierCount() > 0;
    // With 2 generated modifiers each base adds 4 techniques, so the limit has to be checked per
    // base, before its variants are made.
    const bool full =
        generated ? state.baseTechniqueCount >= state.maxBaseTechniques : state.techniques.size() >= MAX_TECHNIQUES;
    if (full) {
        os::Printer::logf(ELL_ERROR,
                          "creating renderer %s: can not add technique %s, maximum number of base techniques reached "
                          "(%d)",
                          renderer, name != nullptr ? name : "", static_cast<int>(state.techniques.size()));
        // A mask left over here would make finishTechnique take the next technique for a variant
        // and not count it as a base.
        state.currentModifierMask = 0;
        return false;
    }
    if (name != nullptr && name[0] == '\0') {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: empty technique name", renderer);
        state.currentModifierMask = 0;
        return false;
    }
    // Compares with the names of generated variants as well, so a new technique cannot take one of
    // those.
    auto used = [&state](const char* text) {
        return std::any_of(state.techniques.begin(), state.techniques.end(),
                           [text](const STechniqueDefinition& t) { return t.text == text; });
    };
    if (exact) {
        if (name == nullptr || used(name)) {
            os::Printer::logf(ELL_ERROR, "creating renderer %s: technique name \"%s\" exists already", renderer,
                              name != nullptr ? name : "");
            state.currentModifierMask = 0;
            return false;
        }
        state.currentTechnique = name;
    } else {
        const char* base = name != nullptr ? name : "Technique";
        std::string unique = makeUniqueName(base, NAME_LIMIT, used);
        // An empty result means that no free name was found within the length limit.
        if (unique.empty()) {
            os::Printer::logf(ELL_ERROR,
                              "creating renderer %s: could not generate a unique technique name based on \"%s\"",
                              renderer, base);
            state.currentModifierMask = 0;
            return false;
        }
        state.currentTechnique = std::move(unique);
    }
    state.techniqueOpen = true;
    return true;
}

// Checks a name of the form base|modifier|modifier when the factory defines such variants
// explicitly. The base must be the last base technique finished, and modifiers must appear in the
// factory's order. On success the modifiers are noted as bits in currentModifierMask.
bool CMaterialRendererManager::SCreationState::checkModifierTechniqueName(const char* technique)
{
    const u8 count = factory->getTechniqueModifierCount();
    // Names without a bar, and factories without explicit variants, need no check and leave the
    // mask alone.
    if (count == 0 || !factory->hasExplicitModifierTechniques() || std::strchr(technique, '|') == nullptr) {
        return true;
    }
    if (lastBaseTechnique == nullptr) {
        os::Printer::logf(ELL_ERROR,
                          "creating renderer \"%s\": bad technique definition order using explicitly defined "
                          "technique modifiers; there are no base technique for \"%s\"",
                          name.c_str(), technique);
        return false;
    }
    std::vector<std::string> pieces;
    const char* start = technique;
    // The terminator is handled like a bar, so that the last piece is stored before the loop ends.
    for (const char* c = technique;; ++c) {
        if (*c == '|' || *c == '\0') {
            pieces.emplace_back(start, c);
            if (*c == '\0') {
                break;
            }
            start = c + 1;
        }
    }
    if (pieces[0] != lastBaseTechnique->text) {
        os::Printer::logf(ELL_ERROR,
                          "creating renderer \"%s\": bad technique definition order using explicitly defined "
                          "technique modifiers; base technique mismatch for \"%s\" (previous base is \"%s\"",
                          name.c_str(), technique, lastBaseTechnique->text.c_str());
        return false;
    }
    u8 mask = 0;
    // Not set back between pieces, which enforces the order. With modifiers A, B, C the name
    // "T|A|C" gives mask 1 | 4 = 5, while "T|C|A" fails because the search for A begins at C.
    u8 i = 0;
    for (std::size_t p = 1; p < pieces.size(); ++p) {
        while (i < count) {
            const char* modifier = factory->getTechniqueModifierName(i);
            if (modifier != nullptr && pieces[p] == modifier) {
                break;
            }
            ++i;
        }
        if (i >= count) {
            os::Printer::logf(ELL_ERROR,
                              "creating renderer \"%s\": unknown technique modifier \"%s\" inside modified technique "
                              "name \"%s\", or wrong relative order",
                              name.c_str(), pieces[p].c_str(), technique);
            return false;
        }
        mask = static_cast<u8>(mask | (1u << i));
    }
    // Set only after the whole name has been accepted.
    currentModifierMask = mask;
    return true;
}

bool CMaterialRendererManager::SCreationContext::beginPass(IShaderProgram* program, const SRenderState& state,
                                                           const void* /*extra*/)
{
    return m_state && m_state->beginPass(program, state);
}

// Appends a pass to the open technique. Passes are kept aside until finishTechnique divides them
// among the base and its variants.
bool CMaterialRendererManager::SCreationState::beginPass(IShaderProgram* program, const SRenderState& state)
{
    if (!techniqueOpen) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: %s", name.c_str(),
                          "adding a renderpass outside of technique definition");
        return false;
    }
    // A missing program is replaced by the pink pass, and the caller still gets false. While
    // addingPinkPass is set a null program is taken as it is, so the fallback does not ask for
    // itself again.
    if (program == nullptr && !addingPinkPass) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: Could not find shader, using pink wireframe...",
                          name.c_str());
        addPinkPass();
        return false;
    }
    SCreationPass pass;
    pass.renderState = state;
    pass.program = program;
    const u32 slots = bindableCount(program);
    // New slots have neither parameter nor global, which is what finalise recognises as unbound.
    pass.slots.resize(slots);
    // Counts the slots of variant passes as well, since they are added through this method;
    // finalise reserves its id list by this number.
    bindingSlotCount += slots;
    pendingPasses.push_back(std::move(pass));
    return true;
}

// Closes the open technique and, if asked, binds its parameters automatically. Returns the base
// technique, or null if none was open or it had no passes.
const STechniqueDefinition* CMaterialRendererManager::SCreationContext::endTechnique(bool autoBind, u32 lightLimit)
{
    if (!m_state) {
        return nullptr;
    }
    SCreationState& state = *m_state;
    if (!state.techniqueOpen) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: %s", state.name.c_str(),
                          "ending a renderpass when none is begun");
        return nullptr;
    }
    const STechniqueDefinition* technique = state.finishTechnique();
    if (technique == nullptr) {
        return nullptr;
    }
    if (autoBind) {
        // Only the base's programs are walked. The binding is made by parameter name, which
        // carries it to the generated variants.
        for (u32 p = 0; p < technique->passes.size(); ++p) {
            const IShaderProgram* program = technique->passes[p].program.get();
            for (u32 s = 0; program != nullptr && s < 2; ++s) {
                for (u32 k = 0; k < program->getStage(s).count; ++k) {
                    const u8 semantic = program->getParameter(s, k)->semantic;
                    // Derived values are resolved in finalise, and parameters below the first
                    // bindable index have no slot to fill.
                    if (isAutomatic(semantic) || isTextureDerived(semantic) || slotOf(*program, s, k) < 0) {
                        continue;
                    }
                    bool engine = false;
                    // The counter is kept in the state, so lights made for earlier techniques
                    // count against the limit too.
                    state.autoBindLightCounter = state.autoBindParameter(
                        technique, true, p, k, s, state.autoBindLightCounter, lightLimit, &engine);
                }
            }
        }
    }
    // Comes last, because a new binding replaces the one in its slot: deferred bindings win over
    // automatic ones.
    state.applyDeferredBindings(technique);
    return technique;
}

// Turns the pending passes into a technique and, with generated modifiers, into 2^n techniques in
// a row, the base first.
const STechniqueDefinition* CMaterialRendererManager::SCreationState::finishTechnique()
{
    if (!techniqueOpen) {
        os::Printer::logf(ELL_ERROR, "Ending an inexisting technique definition");
        return nullptr;
    }
    // A technique without passes is dropped quietly, and its name becomes free again.
    if (pendingPasses.empty()) {
        techniqueOpen = false;
        currentTechnique.clear();
        currentModifierMask = 0;
        return nullptr;
    }
    // Has to be read before the variants are added, since they go into the same list.
    const u32 passCount = static_cast<u32>(pendingPasses.size());
    const u8 n = generatedModifierCount();
    if (n > 0) {
        // Must run while techniqueOpen is still set, because beginPass refuses passes outside a
        // technique. The count before the increment below is this base's index.
        addModifierVariantPasses(baseTechniqueCount);
    }
    techniqueOpen = false;
    techniques.emplace_back();
    // The reference is used after more techniques are appended, and its address is kept as the
    // last base, so the container must not move elements when it grows.
    STechniqueDefinition& base = techniques.back();
    base.text = currentTechnique;
    base.name = core::SSharedString(currentTechnique.c_str());
    base.index = static_cast<u32>(techniques.size() - 1);
    base.passes.assign(pendingPasses.begin(), pendingPasses.begin() + passCount);
    // An explicit variant has modifier bits set, so it neither counts as a base nor becomes the
    // base for later names.
    if (currentModifierMask == 0) {
        ++baseTechniqueCount;
        lastBaseTechnique = &base;
    }
    currentModifierMask = 0;
    // The mask is also the distance from the base. With modifiers A and B the names are "T|A" at
    // 1, "T|B" at 2 and "T|A|B" at 3; the renderer's base lookup depends on this spacing.
    for (u32 m = 1; n > 0 && m < (1u << n); ++m) {
        techniques.emplace_back();
        STechniqueDefinition& variant = techniques.back();
        variant.text = currentTechnique;
        for (u8 i = 0; i < n; ++i) {
            if ((m & (1u << i)) != 0) {
                const char* modifier = factory->getTechniqueModifierName(i);
                variant.text += '|';
                variant.text += modifier != nullptr ? modifier : "";
            }
        }
        variant.name = core::SSharedString(variant.text.c_str());
        variant.index = static_cast<u32>(techniques.size() - 1);
        // The passes lie in blocks of passCount, ordered by mask: with 2 passes, mask 3 owns the
        // pending passes 6 and 7.
        variant.passes.assign(pendingPasses.begin() + m * passCount, pendingPasses.begin() + (m + 1) * passCount);
    }
    pendingPasses.clear();
    currentTechnique.clear();
    return &base;
}

// Asks the factory for a program for each combination of modifiers and each base pass. Every round
// must add exactly one pass, or the division into blocks in finishTechnique would shift.
void CMaterialRendererManager::SCreationState::addModifierVariantPasses(u32 baseTechnique)
{
    const u8 n = generatedModifierCount();
    // Fixed in advance, as the list grows inside the loop.
    const u32 passCount = static_cast<u32>(pendingPasses.size());
    for (u32 m = 1; m < (1u << n); ++m) {
        for (u32 k = 0; k < passCount; ++k) {
            // A copy, so that the factory can change the variant's state without altering the base
            // pass.
            SRenderState variantState = pendingPasses[k].renderState;
            u8 flags = 0;
            IShaderProgram* baseProgram = pendingPasses[k].program.get();
            std::optional<boost::intrusive_ptr<IShaderProgram>> program =
                factory->getShader(static_cast<u8>(baseTechnique), static_cast<u8>(k), static_cast<u8>(m), baseProgram,
                                   IMaterialRendererFactory::SPassState{&flags, &variantState});
            // The factory has three answers: no value means not found and is reported, a null
            // program means the pink pass without a message, and anything else is used.
            if (!program) {
                os::Printer::logf(ELL_ERROR,
                                  "creating renderer %s: Could not find shader for modifier set %s, using pink "
                                  "wireframe...",
                                  name.c_str(), "<TODO>");
                addPinkPass();
            } else if (!*program) {
                addPinkPass();
            } else {
                beginPass(program->get(), variantState);
            }
        }
    }
}

// Finds bases and variants alike by their full name. The text is only looked up, not interned, and
// one that was never interned cannot name a technique.
const STechniqueDefinition* CMaterialRendererManager::SCreationContext::findTechnique(const char* name) const
{
    if (!m_state || name == nullptr) {
        return nullptr;
    }
    const core::SSharedString wanted(name, false);
    if (wanted.c_str() == nullptr) {
        return nullptr;
    }
    for (const STechniqueDefinition& t : m_state->techniques) {
        if (t.name == wanted) {
            return &t;
        }
    }
    return nullptr;
}

// ---- Parameters ----

SParameter* CMaterialRendererManager::SCreationContext::addParameter(const char* name, u8 semantic, u8 valueType,
                                                                     u16 arraySize)
{
    // A creator who adds a name twice gets an error; automatic binding passes false instead and
    // shares the existing parameter.
    return m_state ? m_state->addParameter(name, semantic, valueType, arraySize, true) : nullptr;
}

SParameter* CMaterialRendererManager::SCreationContext::findParameter(const char* name) const
{
    if (!m_state || name == nullptr) {
        return nullptr;
    }
    auto found = m_state->parametersByName.find(name);
    return found != m_state->parametersByName.end() ? found->second : nullptr;
}

// Registers a material parameter. ESPS_NONE, ESPT_NONE and an array size of 0xFFFF leave the
// semantic, the value type or the size open until finalise reads them from the program parameters
// bound to it.
SParameter* CMaterialRendererManager::SCreationState::addParameter(const char* parameterName, u8 s, u8 v, u16 a,
                                                                   bool duplicateIsError)
{
    const char* renderer = name.c_str();
    if (parameterName == nullptr) {
        return nullptr;
    }
    // Sampler types and texture semantics need each other, so either one alone is refused. An open
    // value type passes, as it is deduced later.
    if (v != ESPT_NONE && isSamplerValueType(v) != isTextureKind(s)) {
        os::Printer::logf(ELL_ERROR,
                          "creating renderer %s: texture parameter \"%s\"'s type (%s) and value type (%s) mismatch",
                          renderer, parameterName, semanticName(s), getParameterTypeName(v));
        return nullptr;
    }
    // A material holds whole lights only. The single components exist on the program side and are
    // bound to such a light.
    if (isLightSubtype(s)) {
        os::Printer::logf(ELL_ERROR,
                          "creating renderer %s: adding parameter \"%s\": light parameter subtypes not allowed in "
                          "materials, only in shaders.",
                          renderer, parameterName);
        return nullptr;
    }
    if (isAutomatic(s)) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: can not add automatic parameters to materials.", renderer);
        return nullptr;
    }
    if (isTextureDerived(s)) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: can not add automatically bound parameters to materials.",
                          renderer);
        return nullptr;
    }
    auto found = parametersByName.find(parameterName);
    if (found != parametersByName.end()) {
        if (duplicateIsError) {
            os::Printer::logf(ELL_ERROR, "creating renderer %s: duplicate parameter name: \"%s\"", renderer,
                              parameterName);
            return nullptr;
        }
        // The existing parameter is returned as it is; the semantic, type and size asked for are
        // not compared.
        return found->second;
    }
    parameters.emplace_back();
    SParameter& p = parameters.back();
    p.definition = SShaderParameterDef(parameterName, s, v, a, -1, 255, 65535, 0);
    // Remembered separately because finalise overwrites the open values in the definition with the
    // deduced ones.
    p.deduceSemantic = s == ESPS_NONE;
    p.deduceValueType = v == ESPT_NONE;
    p.deduceArraySize = a == 0xFFFF;
    // The map and the binding slots keep this address, so the container must not move its elements
    // when it grows.
    parametersByName.emplace(parameterName, &p);
    return &p;
}

// Binds one slot to a material parameter or, when g is a valid id, to a global one. For a global,
// parameter is null and P describes it. The checks come first, and a failed one leaves the slot's
// old binding in place.
bool CMaterialRendererManager::SCreationState::bindParameter(SShaderParameterDef* P, SParameter* parameter, u16 g, u8 s,
                                                             const STechniqueDefinition* technique, u32 pass, u32 k,
                                                             u32 stage)
{
    const char* renderer = name.c_str();
    const char* techniqueName = technique->text.c_str();
    const char* pName = P->getName() != nullptr ? P->getName() : "";
    // Techniques are handed out as const but belong to this state, which is why the cast is
    // acceptable here.
    SCreationPass& target = const_cast<STechniqueDefinition*>(technique)->passes[pass];
    const IShaderProgram* program = target.program.get();
    const s32 slot = program != nullptr ? slotOf(*program, stage, k) : -1;
    // Also catches a pass without a program and parameters below the first bindable index.
    if (slot < 0) {
        os::Printer::logf(ELL_ERROR, "%s/%s: binding parameter \"%s\": invalid shader parameter id (%u)", renderer,
                          techniqueName, pName, k);
        return false;
    }
    const SShaderParameterDef& q = *program->getParameter(stage, k);
    const char* qName = q.getName() != nullptr ? q.getName() : "";
    // A global bound without a stated semantic takes the one of the program parameter.
    if (s == ESPS_NONE && g != INVALID_ID) {
        s = q.semantic;
    }
    // A texture parameter of the program accepts a texture, or a parameter whose semantic is still
    // open.
    if (isTextureKind(q.semantic) && !isTextureKind(P->semantic) && P->semantic != ESPS_NONE) {
        os::Printer::logf(
            ELL_ERROR, "%s/%s: binding parameter \"%s\": texture parameter type mismatch with shader parameter \"%s\"",
            renderer, techniqueName, pName, qName);
        return false;
    }
    // s must equal the parameter's semantic or be a kind of it: a whole light may be bound as a
    // light position, and texture kinds are interchangeable.
    if (!(P->semantic == s || (P->semantic == ESPS_LIGHT && isLightSubtype(s)) ||
          (isTextureKind(P->semantic) && isTextureKind(s)))) {
        os::Printer::logf(ELL_ERROR, "%s/%s: binding parameter \"%s\": type '%s' is not a subtype of '%s'", renderer,
                          techniqueName, pName, semanticName(s), semanticName(P->semantic));
        return false;
    }
    if (isAutomatic(s) || isTextureDerived(s) ||
        (P->semantic == ESPS_NONE && (isAutomatic(q.semantic) || isTextureDerived(q.semantic)))) {
        os::Printer::logf(ELL_ERROR,
                          "%s/%s: binding parameter \"%s\": shader parameter \"%s\" is not bindable (type is '%s')",
                          renderer, techniqueName, pName, qName, semanticName(q.semantic));
        return false;
    }
    // A semantic that came from the program parameter's name alone gives way
    // to the one the creator binds it with: the program parameter takes it,
    // so that the driver feeds it as what it was bound to.
    const bool retag = s != ESPS_NONE && !semanticsMatch(s, q.semantic);
    // Allowed only if the program parameter's semantic is what its name alone suggests. If it
    // differs from that, it was set on purpose and the binding is refused.
    if (retag && !semanticsMatch(getParameterSemanticFromName(qName, false), q.semantic)) {
        os::Printer::logf(
            ELL_ERROR, "%s/%s: binding parameter \"%s\": subtype '%s' mismatches shader parameter \"%s\"'s type ('%s')",
            renderer, techniqueName, pName, semanticName(s), qName, semanticName(q.semantic));
        return false;
    }
    if (retag) {
        // Changes the program object itself, so other passes that hold the same program see the
        // new semantic too.
        target.program->retagParameter(stage, k, s);
    }
    // Two cases pass although the types differ: a light parameter feeding any light component, and
    // a three-component value feeding a two-component one.
    if (P->valueType != ESPT_NONE && !(isLightKind(q.semantic) && P->valueType == ESPT_LIGHT) &&
        !isParameterTypeCompatible(P->valueType, q.valueType) &&
        !(P->valueType == ESPT_FLOAT3 && (q.valueType == ESPT_FLOAT3 || q.valueType == ESPT_FLOAT2))) {
        os::Printer::logf(
            ELL_ERROR,
            "%s/%s: binding parameter \"%s\": value type '%s' mismatches shader parameter \"%s\"'s value type ('%s')",
            renderer, techniqueName, pName, getParameterTypeName(P->valueType), qName,
            getParameterTypeName(q.valueType));
        return false;
    }
    // A parameter whose size is still open fits any array; finalise takes the size over.
    if (P->arraySize != 0xFFFF && P->arraySize != q.arraySize) {
        if ((q.flags & 1) == 0) {
            os::Printer::logf(
                ELL_ERROR,
                "%s/%s: binding parameter \"%s\": array size %u mismatches shader parameter \"%s\"'s array size (%u)",
                renderer, techniqueName, pName, P->arraySize, qName, q.arraySize);
            return false;
        }
        if (g != INVALID_ID) {
            os::Printer::logf(ELL_ERROR,
                              "%s/%s: binding parameter \"%s\": cannot bind the global parameter to a instanciable "
                              "shader parameter \"%s\"",
                              renderer, techniqueName, pName, qName);
            return false;
        }
        // For an instanciable program parameter the fixed size is given up and deduced again in
        // finalise.
        P->arraySize = 0xFFFF;
        if (parameter != nullptr) {
            parameter->deduceArraySize = true;
        }
    }
    SCreationBindingSlot& bound = target.slots[static_cast<u32>(slot)];
    // The old binding loses its use before the new one is counted. A parameter whose count falls
    // to 0 goes back to subId 255, the value that means no texture unit.
    if (bound.parameter != nullptr && --bound.parameter->useCount == 0) {
        bound.parameter->definition.subId = 255;
    }
    bound = SCreationBindingSlot{};
    // A global has no use count here and gets no place in the renderer's own value block.
    if (g != INVALID_ID) {
        bound.global = true;
        bound.globalId = g;
        return true;
    }
    bound.parameter = parameter;
    ++parameter->useCount;
    // With several bindings the last one decides the unit. The index taken over next is
    // provisional, because finalise replaces it with the value offset.
    parameter->definition.subId = q.subId;
    parameter->definition.index = q.index;
    return true;
}

// Makes the same binding in a technique and its generated variants, which follow it directly. With
// 2 modifiers that is 4 techniques.
bool CMaterialRendererManager::SCreationState::bindParameterByName(SShaderParameterDef* P, SParameter* parameter, u16 g,
                                                                   u8 s, const STechniqueDefinition* technique,
                                                                   u32 pass, const char* programParameter, u32 stage)
{
    const u8 n = generatedModifierCount();
    const u32 variants = n > 0 ? (1u << n) : 1u;
    bool found = false;
    bool bound = false;
    for (u32 v = 0; v < variants && technique->index + v < techniques.size(); ++v) {
        const STechniqueDefinition* t = &techniques[technique->index + v];
        if (pass >= t->passes.size() || !t->passes[pass].program) {
            continue;
        }
        // Looked up again for each variant, since its program may have the parameter at another
        // index or not at all.
        const u16 k = t->passes[pass].program->findParameterByName(programParameter, stage, 0);
        if (k == 0xFFFF) {
            continue;
        }
        found = true;
        // The call stands before the old result; the other way round, the first success would keep
        // the remaining variants from being bound.
        bound = bindParameter(P, parameter, g, s, t, pass, k, stage) || bound;
    }
    // It is no error if some variants lack the parameter, only if none has it. One successful
    // binding is enough for true.
    if (!found) {
        os::Printer::logf(ELL_ERROR, "%s/%s: binding parameter \"%s\": invalid shader parameter (%s)", name.c_str(),
                          technique->text.c_str(), P->getName() != nullptr ? P->getName() : "", programParameter);
    }
    return bound;
}

// The checks here cover the base technique. Variants with fewer passes are skipped further down.
bool CMaterialRendererManager::SCreationContext::bindParameter(SParameter* parameter, u8 semantic,
                                                               const STechniqueDefinition* technique, u32 pass,
                                                               const char* programParameter, u32 stage)
{
    if (!m_state || parameter == nullptr || technique == nullptr || programParameter == nullptr) {
        return false;
    }
    if (pass >= technique->passes.size()) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: invalid pass (%u) in technique \"%s\"",
                          m_state->name.c_str(), pass, technique->text.c_str());
        return false;
    }
    // INVALID_ID as the global id marks this as a binding to a material parameter.
    return m_state->bindParameterByName(&parameter->definition, parameter, INVALID_ID, semantic, technique, pass,
                                        programParameter, stage);
}

// Binds a global parameter that already exists, identified by its id.
bool CMaterialRendererManager::SCreationContext::bindGlobalParameter(u16 globalId, u8 semantic,
                                                                     const STechniqueDefinition* technique, u32 pass,
                                                                     const char* programParameter, u32 stage)
{
    if (!m_state || programParameter == nullptr) {
        return false;
    }
    const char* renderer = m_state->name.c_str();
    CGlobalMaterialParameterManager* globals = m_state->driver->getGlobalMaterialParameterManager();
    const SShaderParameterDef* definition = globals->getParameterDef(globalId);
    if (definition == nullptr || definition->getName() == nullptr) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: invalid global parameter: %u", renderer, globalId);
        return false;
    }
    if (technique == nullptr) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: invalid technique on bind global parameter", renderer);
        return false;
    }
    if (pass >= technique->passes.size()) {
        os::Printer::logf(ELL_ERROR,
                          "creating renderer %s: invalid pass (%u) for technique \"%s\" on bind global parameter",
                          renderer, pass, technique->text.c_str());
        return false;
    }
    // The binding code takes a definition it may write to, so it gets a copy and the manager's own
    // stays unchanged.
    SShaderParameterDef copy = *definition;
    return m_state->bindParameterByName(&copy, nullptr, globalId, semantic, technique, pass, programParameter, stage);
}

// Binds a global by name. With create set, an unknown name is added first, modelled on the program
// parameter it is to feed.
bool CMaterialRendererManager::SCreationContext::bindGlobalParameter(const char* globalName, u8 semantic,
                                                                     const STechniqueDefinition* technique, u32 pass,
                                                                     const char* programParameter, u32 stage,
                                                                     bool create)
{
    if (!m_state || programParameter == nullptr || globalName == nullptr) {
        return false;
    }
    SCreationState& state = *m_state;
    const char* renderer = state.name.c_str();
    if (technique == nullptr) {
        os::Printer::logf(ELL_ERROR, "creating renderer %s: invalid technique on bind global parameter", renderer);
        return false;
    }
    if (pass >= technique->passes.size()) {
        os::Printer::logf(ELL_ERROR,
                          "creating renderer %s: invalid pass (%u) for technique \"%s\" on bind global parameter",
                          renderer, pass, technique->text.c_str());
        return false;
    }
    CGlobalMaterialParameterManager* globals = state.driver->getGlobalMaterialParameterManager();
    u16 g = globals->getParameterID(globalName);
    if (g == INVALID_ID) {
        if (!create) {
            os::Printer::logf(ELL_ERROR, "creating renderer %s: unknown global parameter (%s) source for binding",
                              renderer, globalName);
            return false;
        }
        const u8 n = state.generatedModifierCount();
        const u32 variants = n > 0 ? (1u << n) : 1u;
        // The first variant whose program has the parameter supplies the semantic, type, size and
        // unit; the loop ends as soon as an id exists.
        for (u32 v = 0; v < variants && g == INVALID_ID && technique->index + v < state.techniques.size(); ++v) {
            const STechniqueDefinition& t = state.techniques[technique->index + v];
            const IShaderProgram* program = pass < t.passes.size() ? t.passes[pass].program.get() : nullptr;
            const u16 k = program != nullptr ? program->findParameterByName(programParameter, stage, 0) : 0xFFFF;
            if (k == 0xFFFF) {
                continue;
            }
            const SShaderParameterDef& q = *program->getParameter(stage, k);
            // A single light component stands for the whole light, so the global is created as a
            // light and not as, say, a position.
            const bool light = isLightKind(q.semantic);
            g = globals
                    ->addParameter(globalName, light ? u8{ESPS_LIGHT} : q.semantic,
                                   light ? u8{ESPT_LIGHT} : q.valueType, q.arraySize, q.subId)
                    .id;
        }
        if (g == INVALID_ID) {
            os::Printer::logf(ELL_ERROR, "%s/%s: binding global parameter \"%s\": invalid shader parameter (%s)",
                              renderer, technique->text.c_str(), globalName, programParameter);
            return false;
        }
    }
    // Read after the global may have been created, when g is known to be valid.
    SShaderParameterDef copy = *globals->getParameterDef(g);
    return state.bindParameterByName(&copy, nullptr, g, semantic, technique, pass, programParameter, stage);
}

// Chooses a source for one program parameter, in this order: a material light while the limit
// allows, a global named by the driver, the engine for scene values, and last a material parameter
// with the program's name. Returns the updated light count.
u32 CMaterialRendererManager::SCreationState::autoBindParameter(const STechniqueDefinition* technique, bool byName,
                                                                u32 pass, u32 k, u32 stage, u32 lightCounter,
                                                                u32 lightLimit, bool* engine)
{
    const IShaderProgram& program = *technique->passes[pass].program;
    const SShaderParameterDef& q = *program.getParameter(stage, k);
    const char* qName = q.getName() != nullptr ? q.getName() : "";
    auto bind = [&](SShaderParameterDef* P, SParameter* parameter, u16 g, u8 s) {
        // By name reaches the variants too; by index binds only this pass, which is what finalise
        // needs as it visits each technique itself.
        if (byName) {
            bindParameterByName(P, parameter, g, s, technique, pass, qName, stage);
        } else {
            bindParameter(P, parameter, g, s, technique, pass, k, stage);
        }
    };
    // finalise passes 0 for both numbers, so no new material lights are made at that stage.
    if (isLightKind(q.semantic) && lightCounter < lightLimit) {
        const std::string lightName = lightParameterName(qName);
        // Only a new name uses up the limit: the position and the colour of light 0 share "light0"
        // and count once.
        if (parametersByName.find(lightName) == parametersByName.end()) {
            ++lightCounter;
        }
        // Returns the existing light if there is one, so all its components end up bound to the
        // same parameter.
        SParameter* light = addParameter(lightName.c_str(), ESPS_LIGHT, ESPT_LIGHT, 0xFFFF, false);
        if (light != nullptr) {
            bind(&light->definition, light, INVALID_ID, q.semantic);
        }
        return lightCounter;
    }
    const u16 g = driver->resolveGlobalParameter(&program, static_cast<u16>(k), stage, lightLimit);
    if (g != INVALID_ID) {
        CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
        SShaderParameterDef copy = *globals->getParameterDef(g);
        // A light component must keep its own semantic, or the program could not tell position
        // from colour; other values use the global's.
        bind(&copy, nullptr, g, isLightKind(q.semantic) ? q.semantic : copy.semantic);
        return lightCounter;
    }
    // Lights beyond the limit arrive here as well, because the range includes them. The slot stays
    // empty and its id becomes UNBOUND.
    if (isSceneValue(q.semantic)) {
        ++const_cast<STechniqueDefinition*>(technique)->passes[pass].engineCount;
        *engine = true;
        return lightCounter;
    }
    // Programs that use the same parameter name share one material parameter. The array size is
    // left open and filled in by finalise.
    SParameter* parameter = addParameter(qName, q.semantic, q.valueType, 0xFFFF, false);
    if (parameter != nullptr) {
        bind(&parameter->definition, parameter, INVALID_ID, parameter->definition.semantic);
    }
    return lightCounter;
}

// Deferred bindings name a program parameter of stage 0 by its index. They apply to the technique
// just finished and are then dropped, including those whose pass does not exist.
void CMaterialRendererManager::SCreationState::applyDeferredBindings(const STechniqueDefinition* technique)
{
    for (const SDeferredBinding& binding : deferredBindings) {
        if (binding.parameter != nullptr && binding.pass < technique->passes.size()) {
            bindParameter(&binding.parameter->definition, binding.parameter, INVALID_ID,
                          binding.parameter->definition.semantic, technique, binding.pass, binding.programParameter, 0);
        }
    }
    deferredBindings.clear();
}

// ---- Finalisation ----

std::vector<u16> CMaterialRendererManager::SCreationState::finalise(std::vector<const SParameter*>& used,
                                                                    u32& valueBlockSize)
{
    // Returns the binding ids in the order the renderer reads them and fills used with the
    // parameters that get an id. The steps depend on each other: offsets need the deduced types
    // and sizes, and the id list needs the numbers given out before it.
    const char* renderer = name.c_str();
    // F1: deduction, and automatic binding of what the creator left open.
    for (STechniqueDefinition& technique : techniques) {
        for (u32 p = 0; p < technique.passes.size(); ++p) {
            SCreationPass& pass = technique.passes[p];
            const IShaderProgram* program = pass.program.get();
            for (u32 s = 0; program != nullptr && s < 2; ++s) {
                const IShaderProgram::SStage& stage = program->getStage(s);
                for (u32 k = stage.firstBindable; k < stage.count; ++k) {
                    const SShaderParameterDef& q = *program->getParameter(s, k);
                    SCreationBindingSlot* slot = &pass.slots[static_cast<u32>(slotOf(*program, s, k))];
                    // Globals are already described by their manager, and derived values are
                    // settled at the end.
                    if (isTextureDerived(q.semantic) || slot->global) {
                        continue;
                    }
                    if (slot->parameter == nullptr) {
                        // Scene values may stay open without a warning, since the engine can
                        // supply them.
                        if (!isSceneValue(q.semantic)) {
                            os::Printer::logf(ELL_WARNING,
                                              "finalizing renderer %s: unbound parameter \"%s\" for shader \"%s\" in "
                                              "technique \"%s\"",
                                              renderer, q.getName() != nullptr ? q.getName() : "",
                                              program->getName().c_str(), technique.text.c_str());
                        }
                        bool engine = false;
                        // Binds by index with a light limit of 0, so the result is a global, the
                        // engine or a material parameter.
                        autoBindParameter(&technique, false, p, k, s, 0, 0, &engine);
                        slot = &pass.slots[static_cast<u32>(slotOf(*program, s, k))];
                        // Nothing to deduce if a global or the engine took over, or if the binding
                        // was refused.
                        if (slot->global || engine || slot->parameter == nullptr) {
                            continue;
                        }
                    }
                    SParameter& P = *slot->parameter;
                    SShaderParameterDef& d = P.definition;
                    // The first program parameter met decides. Later ones that disagree cause a
                    // warning, and the first choice stays.
                    if (P.deduceSemantic) {
                        if (d.semantic == ESPS_NONE) {
                            d.semantic = q.semantic;
                        } else if (d.semantic != q.semantic &&
                                   !(isTextureKind(d.semantic) && isTextureKind(q.semantic))) {
                            os::Printer::logf(ELL_WARNING,
                                              "finalizing renderer %s: type deduction ambiguous for parameter \"%s\" "
                                              "(was assigned '%s', now want '%s')",
                                              renderer, d.getName(), semanticName(d.semantic),
                                              semanticName(q.semantic));
                        }
                    }
                    if (P.deduceValueType) {
                        // A light parameter holds the whole light, even if the program parameter
                        // is only one of its components.
                        const u8 wanted = d.semantic == ESPS_LIGHT ? u8{ESPT_LIGHT} : q.valueType;
                        if (d.valueType == ESPT_NONE) {
                            d.valueType = wanted;
                        } else if (d.valueType != wanted) {
                            os::Printer::logf(ELL_WARNING,
                                              "finalizing renderer %s: value type deduction ambiguous for parameter "
                                              "\"%s\" (was assigned '%s', now want '%s')",
                                              renderer, d.getName(), getParameterTypeName(d.valueType),
                                              getParameterTypeName(wanted));
                        }
                    }
                    if (P.deduceArraySize) {
                        if (d.arraySize == 0xFFFF) {
                            d.arraySize = q.arraySize;
                            // If the program's own size is open too, deduction stays switched on
                            // for the next binding.
                            P.deduceArraySize = q.arraySize == 0xFFFF;
                        } else if (d.arraySize != q.arraySize) {
                            os::Printer::logf(ELL_WARNING,
                                              "finalizing renderer %s: parameter %s array size deduction ambiguous "
                                              "(was assigned %u, now want %u)",
                                              renderer, d.getName(), d.arraySize, q.arraySize);
                        }
                    }
                }
            }
        }
    }
    // F2 and F3: ids in order of addition, value offsets in id order.
    valueBlockSize = 0;
    for (SParameter& P : parameters) {
        // A parameter bound nowhere gets no id and no bytes.
        if (P.useCount == 0) {
            os::Printer::logf(ELL_WARNING, "finalizing renderer %s: unused parameter: %s", renderer,
                              P.definition.getName());
            continue;
        }
        // The id is the position in used, so ids have no gaps even when parameters were skipped.
        P.id = static_cast<u16>(used.size());
        used.push_back(&P);
        // From here on index is a byte offset. Element sizes 16 and 4 with array sizes 3 and 1
        // give offsets 0 and 48 and a block of 52 bytes, with no padding in between.
        P.definition.index = static_cast<s32>(valueBlockSize);
        // A size still open at this point counts as one element.
        const u32 size = P.definition.arraySize == 0xFFFF ? 1u : P.definition.arraySize;
        valueBlockSize += static_cast<u32>(getParameterTypeElementSize(P.definition.valueType)) * size;
    }
    // F4 and F5: the binding ids; texture-derived values follow the texture
    // of their unit in their pass.
    std::vector<u16> ids;
    ids.reserve(bindingSlotCount);
    using Key = std::tuple<u32, u32, u8>;
    // Position in ids of the texture on each unit, keyed by technique, pass and unit, because the
    // same unit can hold another texture in another pass.
    std::map<Key, std::size_t> textures;
    std::vector<std::pair<Key, std::size_t>> derived;
    // Technique, pass, stage, then parameter index: CMaterialRenderer consumes the ids in exactly
    // this order, without any separators.
    for (const STechniqueDefinition& technique : techniques) {
        for (u32 p = 0; p < technique.passes.size(); ++p) {
            const SCreationPass& pass = technique.passes[p];
            const IShaderProgram* program = pass.program.get();
            for (u32 s = 0; program != nullptr && s < 2; ++s) {
                const IShaderProgram::SStage& stage = program->getStage(s);
                for (u32 k = stage.firstBindable; k < stage.count; ++k) {
                    const SShaderParameterDef& q = *program->getParameter(s, k);
                    const SCreationBindingSlot& slot = pass.slots[static_cast<u32>(slotOf(*program, s, k))];
                    const Key key{technique.index, p, q.subId};
                    if (isTextureKind(q.semantic)) {
                        textures[key] = ids.size();
                    } else if (isTextureDerived(q.semantic)) {
                        // Only noted for now, as the texture may come later in the program than
                        // the value derived from it.
                        derived.emplace_back(key, ids.size());
                    }
                    // Derived values have no binding, so they enter as UNBOUND and may be replaced
                    // below.
                    ids.push_back(slot.global ? static_cast<u16>(CMaterialRenderer::GLOBAL_BINDING | slot.globalId)
                                  : slot.parameter != nullptr ? slot.parameter->id
                                                              : CMaterialRenderer::UNBOUND);
                }
            }
        }
    }
    // If the texture of a unit is entry 2 with id 9 and a derived value of that unit is entry 5,
    // entry 5 becomes 9. Without a texture on the unit it stays UNBOUND.
    for (const auto& [key, entry] : derived) {
        auto texture = textures.find(key);
        if (texture != textures.end()) {
            ids[entry] = ids[texture->second];
        }
    }
    return ids;
}

}  // namespace tessel::video
