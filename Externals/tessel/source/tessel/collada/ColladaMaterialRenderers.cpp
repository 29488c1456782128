/*
 * Builds material renderers from the effect records of Collada databases and composes the shader
 * sources of their passes. One renderer can draw on several effects: parameters and techniques are
 * matched by name, and those of an earlier effect win over later ones. Each effect goes through
 * the same creation context, first its parameters, then its techniques with their passes, and the
 * bindings of a technique once that technique is finished. The scratch array of parameter handles
 * links these steps, as bindings name a parameter by its position in the effect. Default values
 * come last, since they are written into the finished renderer.
 */
#include "tessel/collada/ColladaMaterialRenderers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMaterialRendererFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SShaderParameterDef.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

namespace {

namespace lay = res::layout;

// Strings from a database may be null, and neither std::string nor a "%s" in a log line may be
// given a null pointer.
const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// Element `index` of the counted array at `record` + `field`, or null.
const u8* effectElement(const CColladaDatabase& db, const u8* record, u32 field, u32 size, u32 index)
{
    return db.getArrayElement(record + field, size, index);
}

u32 effectCount(const u8* record, u32 field)
{
    return core::loadBytes<u32>(record + field);
}

// The pass's render state, as the material system stores it at the start of
// the pass record's render-state block.
video::SRenderState readPassRenderState(const u8* pass)
{
    video::SRenderState state;
    // The copy overwrites the whole object, so the block in the file must have exactly the memory
    // layout of SRenderState. A change to that struct breaks the reading of existing files.
    std::memcpy(static_cast<void*>(&state), pass + lay::EffectPassRenderState, sizeof(state));
    return state;
}

// Looks at the counts of both shader stages and not at the bindings themselves. The renderer build
// uses it to skip declareBindings for a technique in which no pass binds anything.
bool passHasBindings(const u8* pass)
{
    for (u32 stage = 0; stage < 2; ++stage) {
        const u8* s = pass + lay::EffectPassStages[stage];
        if (effectCount(s, lay::EffectStageBindings) != 0 || effectCount(s, lay::EffectStageGlobalBindings) != 0) {
            return true;
        }
    }
    return false;
}

using Context = video::CMaterialRendererManager::SCreationContext;
using Parameter = video::CMaterialRendererManager::SParameter;
using Technique = video::CMaterialRendererManager::STechniqueDefinition;

// The effect's parameter count as far as its records can lie inside the
// file's image: a count from the file sizes the handle array.
u32 parameterCountOf(const CColladaDatabase& db, const u8* effect)
{
    const CColladaResFile* file = db.getResFile().get();
    // If records took 40 bytes, an image of 1000 bytes could hold no more than 25, whatever count
    // the effect claims. Without a file the limit is 0 and the effect counts as having no
    // parameters.
    const u32 most = file != nullptr ? file->getImage().LoadedSize / lay::EffectParameterSize : 0;
    return std::min(effectCount(effect, lay::EffectParameters), most);
}

// `handles` holds one entry for each of the effect's `parameterCount`
// parameters.
void declareBindings(Context& context, const CColladaDatabase& db, const u8* technique, Parameter* const* handles,
                     u32 parameterCount, const Technique* definition)
{
    const u32 passCount = effectCount(technique, lay::EffectTechniquePasses);
    for (u32 p = 0; p < passCount; ++p) {
        const u8* pass = effectElement(db, technique, lay::EffectTechniquePasses, lay::EffectPassSize, p);
        // A pass that cannot be read is stepped over while p still advances, so the bindings of
        // later passes keep their own pass number.
        if (pass == nullptr) {
            continue;
        }
        for (u32 stage = 0; stage < 2; ++stage) {
            const u8* s = pass + lay::EffectPassStages[stage];
            for (u32 b = 0; b < effectCount(s, lay::EffectStageBindings); ++b) {
                const u8* binding = effectElement(db, s, lay::EffectStageBindings, lay::EffectBindingSize, b);
                if (binding == nullptr) {
                    break;
                }
                // A binding record starts with the reference to the shader symbol's name. The 16
                // bits at byte 4 give the parameter's position in this effect, which `handles`
                // turns into the renderer's parameter.
                const char* symbol = db.getString(binding);
                const u16 index = core::loadBytes<u16>(binding + 4);
                // The index comes from the file, so it is compared with the size of `handles`
                // before it is used. Once past the assertion, a bad index costs its own binding
                // and no other.
                if (index >= parameterCount) {
                    ZKF_ASSERT_MSG(false, "corrupt bdae bind symbol data");
                    continue;
                }
                // The renderer's parameter keeps its own semantic; a light
                // parameter is bound as a whole light.
                context.bindParameter(handles[index], video::ESPS_NONE, definition, p, symbol, 0);
            }
            for (u32 b = 0; b < effectCount(s, lay::EffectStageGlobalBindings); ++b) {
                const u8* binding = effectElement(db, s, lay::EffectStageGlobalBindings, lay::EffectBindingSize, b);
                if (binding == nullptr) {
                    break;
                }
                // A global binding keeps a 32-bit number at the same offset. It is narrowed to 16
                // bits and goes to the context directly, as global parameters have no entry in
                // `handles`.
                context.bindGlobalParameter(static_cast<u16>(core::loadBytes<u32>(binding + 4)), video::ESPS_NONE,
                                            definition, p, db.getString(binding), 0);
            }
        }
    }
}

// The renderer's parameters take their defaults from the effects' parameters
// of the same names, in order: each effect continues where the previous one
// found no more of them.
void setParameterDefaults(video::CMaterialRenderer& renderer, const std::vector<SRendererSource>& sources,
                          CRootSceneNode* root)
{
    // `running` carries over from effect to effect while `position` restarts in each. With
    // renderer parameters A, B, C and effects {A, B} and {B, C}, the first effect sets A and B and
    // misses C. The second then looks for C from its start, passes over B and sets C. B therefore
    // keeps the default of the first effect.
    u16 running = 0;
    for (const SRendererSource& source : sources) {
        const CColladaDatabase& db = source.database;
        const u32 count = effectCount(source.effect, lay::EffectParameters);
        u32 position = 0;
        for (; running < renderer.getParameterCount(); ++running) {
            const video::SShaderParameterDef* definition = renderer.getParameterDef(running);
            const char* wanted = definition != nullptr ? definition->getName() : nullptr;
            const u8* found = nullptr;
            // The step still runs after a match, so `position` ends up one past the record that
            // was found and the next search starts behind it. Records are not revisited within an
            // effect, which is why both lists need the same order.
            for (; position < count && found == nullptr; ++position) {
                const u8* parameter =
                    effectElement(db, source.effect, lay::EffectParameters, lay::EffectParameterSize, position);
                const char* parameterName = parameter != nullptr ? db.getString(parameter) : nullptr;
                if (wanted != nullptr && parameterName != nullptr && std::strcmp(wanted, parameterName) == 0) {
                    found = parameter;
                }
            }
            // The miss has used up this effect's records. `running` stays on the same parameter,
            // which the next effect gets to try.
            if (found == nullptr) {
                break;
            }
            setRendererParameterDefault(db, &renderer, running, found, root);
        }
    }
}

}  // namespace

const char* const* getDefaultEffectNames()
{
    // The renderer manager keeps the names; this is its table with a null
    // at the end.
    static const std::array<const char*, video::CMaterialRendererManager::DEFAULT_EFFECT_COUNT + 1> names = [] {
        // The braces set each entry to null, and the loop leaves the extra last one that way. As
        // the array is static, the returned pointer stays valid after the call, and the table is
        // filled just once.
        std::array<const char*, video::CMaterialRendererManager::DEFAULT_EFFECT_COUNT + 1> table{};
        for (u32 i = 0; i < video::CMaterialRendererManager::DEFAULT_EFFECT_COUNT; ++i) {
            table[i] = video::CMaterialRendererManager::getDefaultEffectName(i);
        }
        return table;
    }();
    return names.data();
}

// Collects the file and the define text of both stages, along with a program name made from the
// same parts, so that passes with different defines get different names. With files a.vs and a.fs,
// no defines from the factory and the override FOG = 1 on stage 0, the name becomes
// "a.vs;FOG=1a.fs".
SPassShaderSources composePassShaderSources(const CColladaDatabase& db, const u8* effect, const u8* technique,
                                            const u8* pass, const SPassShaderOverrides* overrides)
{
    SPassShaderSources out;
    const char* defines[2] = {nullptr, nullptr};
    // The factory may leave either entry null, which then counts as no defines for that stage.
    db.getFactory().getShaderDefines(db, effect, technique, pass, defines);
    for (u32 stage = 0; stage < 2; ++stage) {
        const char* file = overrides != nullptr ? overrides->files[stage] : nullptr;
        // An empty override name means the same as none: the stage keeps the file named in its
        // pass record.
        if (file == nullptr || *file == '\0') {
            file = db.getString(pass + lay::EffectPassStages[stage] + lay::EffectStageFile);
        }
        out.files[stage] = orEmpty(file);
        out.programName += out.files[stage];
        std::string& text = out.defines[stage];
        // Dropped defines are left out of the program name as well as the text, so the name still
        // describes what is compiled. Overriding defines are added in either case.
        if (overrides != nullptr && overrides->dropDefines[stage]) {
            text.clear();
        } else {
            text = orEmpty(defines[stage]);
            out.programName += text;
        }
        if (overrides == nullptr || overrides->defines[stage].empty()) {
            continue;
        }
        // A preprocessor directive has to start on a line of its own, so text without a final line
        // break gets one before the first #ifdef.
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        bool first = true;
        // std::map keeps the names in ascending byte order.
        for (const auto& [name, value] : overrides->defines[stage]) {
            if (!first) {
                text += '\n';
            }
            first = false;
            // The name is undefined first because the text before it may already define it, and a
            // second #define with another value would be an error in the shader. The override thus
            // wins over the factory's value.
            text += "#ifdef " + name + "\n#undef " + name + "\n#endif\n#define " + name;
            out.programName += ";" + name;
            if (!value.empty()) {
                text += " " + value;
                out.programName += "=" + value;
            }
        }
    }
    return out;
}

// Returns null without a shader manager or a pass record. Overrides may be null, in which case the
// record and the factory alone decide the sources.
boost::intrusive_ptr<video::IShaderProgram> createPassShader(video::IShaderManager* shaders, const CColladaDatabase& db,
                                                             const u8* effect, const u8* technique, const u8* pass,
                                                             const SPassShaderOverrides* overrides)
{
    if (shaders == nullptr || pass == nullptr) {
        return nullptr;
    }
    const SPassShaderSources sources = composePassShaderSources(db, effect, technique, pass, overrides);
    // The composed files and defines are of use to the GLSL manager alone. With another kind of
    // manager the pass gets a placeholder program under the same name.
    if (auto* glsl = dynamic_cast<video::CGLSLShaderManager*>(shaders)) {
        return glsl->getShaderProgram(sources.programName.c_str(), sources.files[0].c_str(), sources.defines[0].c_str(),
                                      sources.files[1].c_str(), sources.defines[1].c_str(), nullptr, nullptr);
    }
    return shaders->getOrCreatePlaceholderProgram(sources.programName.c_str());
}

// Returns null, after logging an error in the later stages, when the renderer cannot be made. The
// order of `sources` matters: the first effect supplies the modifiers for the callbacks and takes
// precedence wherever names are shared.
boost::intrusive_ptr<video::CMaterialRenderer> buildProgrammableMaterialRenderer(
    video::IVideoDriver* driver, const char* name, const std::vector<SRendererSource>& sources, CRootSceneNode* root,
    CColladaFactory& factory)
{
    video::CMaterialRendererManager* manager = driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
    if (sources.empty() || manager == nullptr || name == nullptr) {
        return nullptr;
    }
    // One selection for each source, filled by the factory of that source's own database. A
    // selection that stays empty is taken further down as a request for every technique of the
    // effect in file order.
    std::vector<SPassSelection> selections(sources.size());
    for (size_t e = 0; e < sources.size(); ++e) {
        const CColladaDatabase& db = sources[e].database;
        db.getFactory().getTechniqueMap(db, sources[e].effect, sources[e].effect + lay::EffectTechniqueMap,
                                        selections[e]);
    }
    // The parameter handles of each effect in turn live in one scratch array
    // of the thread's process buffer heap, sized for the effect with the
    // most parameters; building a renderer must not fail for want of it.
    const core::ScopedThreadFlagRestore restoreFallback;
    core::setProcessBufferHeapFallbackEnabled(true);
    // Starting at 1 keeps the request above zero when none of the effects has parameters, so a
    // missing array can be treated as a failed allocation.
    u32 largestParameterCount = 1;
    for (const SRendererSource& source : sources) {
        largestParameterCount = std::max(largestParameterCount, parameterCountOf(source.database, source.effect));
    }
    core::SScopedProcessArray<Parameter*> handles(largestParameterCount);
    if (!handles) {
        os::Printer::logf(ELL_ERROR, "failed to create material renderer %s", name);
        return nullptr;
    }
    const CColladaDatabase& first = sources.front().database;
    // The manager receives the address of this object, so it has to live until the renderer is
    // ended below.
    CColladaMaterialRendererFactory callbacks(driver->getShaderManager(), first, factory,
                                              sources.front().effect + lay::EffectModifiers);
    Context context;
    boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        manager->beginMaterialRenderer(driver, name, &callbacks, true, context);
    // Three outcomes are possible here. A renderer handed back at once skips the build and goes on
    // to the defaults, an open context is filled effect by effect, and neither of the two ends in
    // the error below.
    if (!renderer && context.isOpen()) {
        for (size_t e = 0; e < sources.size(); ++e) {
            const CColladaDatabase& db = sources[e].database;
            const u8* effect = sources[e].effect;
            const char* effectId = orEmpty(db.getString(effect + lay::EffectId));
            const u32 parameterCount = parameterCountOf(db, effect);
            // The array still holds the handles of the previous effect. They must go, because the
            // loop below can stop early and declareBindings would then bind this effect's symbols
            // to parameters of another.
            std::fill(handles.get(), handles.get() + parameterCount, nullptr);
            for (u32 i = 0; i < parameterCount; ++i) {
                const u8* parameter = effectElement(db, effect, lay::EffectParameters, lay::EffectParameterSize, i);
                if (parameter == nullptr) {
                    break;
                }
                const char* parameterName = db.getString(parameter);
                // The comparison is signed, so a stored 0xFFFFFFFF reads as -1 and passes without
                // a warning. The warning does not stop the parameter, which is added like the
                // others.
                if (static_cast<s32>(core::loadBytes<u32>(parameter + lay::EffectParameterDimensions)) > 1) {
                    os::Printer::logf(ELL_WARNING, "%s/%s: multidimensional parameters not supported yet", name,
                                      orEmpty(parameterName));
                }
                // Effects share parameters by name. After a first effect {A, B}, a second effect
                // {B, C} finds B and adds just C, yet both of its handles are filled. The first
                // effect has nothing to look up.
                handles[i] = e > 0 ? context.findParameter(parameterName) : nullptr;
                if (handles[i] == nullptr) {
                    // The element count is reached through a relative reference. A parameter
                    // without one counts as a single element.
                    const u8* count = db.getSelfRelative(parameter + lay::EffectParameterElementCount, 4);
                    const u32 elements = count != nullptr ? core::loadBytes<u32>(count) : 1;
                    // The cap prevents the cast to 16 bits from wrapping: 70000 elements become
                    // 65534, where a bare cast would give 4464.
                    handles[i] = context.addParameter(
                        parameterName, video::ESPS_NONE,
                        static_cast<u8>(core::loadBytes<u32>(parameter + lay::EffectParameterEngineType)),
                        static_cast<u16>(std::min<u32>(elements, 0xFFFE)));
                }
            }

            const SPassSelection& selection = selections[e];
            const u32 techniqueCount = effectCount(effect, lay::EffectTechniques);
            // A selection with rows {2, 0} builds technique 2 and then technique 0, under names[0]
            // and names[1]. Without a selection, k is itself the technique's index and the name
            // comes from its record.
            const u32 count = selection.getCount() != 0 ? selection.getCount() : techniqueCount;
            for (u32 k = 0; k < count; ++k) {
                const u32 index = selection.getCount() != 0 ? selection.row[k] : k;
                // A row comes from the technique map, so it is checked against the effect's own
                // count. One that does not fit is logged and skipped, and the remaining techniques
                // are still built.
                const u8* technique = index < techniqueCount ? effectElement(db, effect, lay::EffectTechniques,
                                                                             lay::EffectTechniqueSize, index)
                                                             : nullptr;
                if (technique == nullptr) {
                    os::Printer::logf(ELL_ERROR, "%s/%s: technique map names technique %u of %u", db.getFileName(),
                                      effectId, index, techniqueCount);
                    continue;
                }
                const char* techniqueName =
                    selection.getCount() != 0 ? selection.names[k] : orEmpty(db.getString(technique));
                // Set before the context begins the technique, so that callbacks made while it is
                // built refer to this record.
                callbacks.setCurrentTechnique(&db, effect, technique);
                // A technique that an earlier effect already supplied under this name is kept, and
                // this one is not built.
                if (e > 0 && context.findTechnique(techniqueName) != nullptr) {
                    continue;
                }
                if (!context.beginTechnique(techniqueName, true)) {
                    continue;
                }
                const u32 passCount = effectCount(technique, lay::EffectTechniquePasses);
                bool anyBinding = false;
                for (u32 p = 0; p < passCount; ++p) {
                    const u8* pass = effectElement(db, technique, lay::EffectTechniquePasses, lay::EffectPassSize, p);
                    if (pass == nullptr) {
                        break;
                    }
                    boost::intrusive_ptr<video::IShaderProgram> shader =
                        createPassShader(driver->getShaderManager(), db, effect, technique, pass);
                    // A failed shader is logged but the pass is still begun, with a null program.
                    // Leaving it out would shift the later passes, and declareBindings counts
                    // passes by their position in the record.
                    if (!shader) {
                        os::Printer::logf(ELL_ERROR, "%s/%s/%s/pass_%i: shader creation failed", db.getFileName(),
                                          effectId, techniqueName, static_cast<int>(p));
                    }
                    context.beginPass(shader.get(), readPassRenderState(pass), pass);
                    anyBinding = anyBinding || passHasBindings(pass);
                }
                const Technique* definition =
                    context.endTechnique(effect[lay::EffectCloseValue] != 0,
                                         core::loadBytes<u16>(technique + lay::EffectTechniqueCloseValue));
                // Bindings refer to the finished definition, which exists only after endTechnique
                // has returned it. If it returns null there is nothing to bind to.
                if (anyBinding && definition != nullptr) {
                    declareBindings(context, db, technique, handles.get(), parameterCount, definition);
                }
            }
        }
        // Clears the last record from the callbacks, so that ending the renderer does not run with
        // a technique that is already closed.
        callbacks.setCurrentTechnique(nullptr, nullptr, nullptr);
        renderer = manager->endMaterialRenderer(context);
    }
    if (!renderer) {
        os::Printer::logf(ELL_ERROR, "failed to create material renderer %s", name);
        return nullptr;
    }
    // Matching by name reads the parameter definitions back from the renderer, so this has to wait
    // until it is complete.
    setParameterDefaults(*renderer, sources, root);
    return renderer;
}

}  // namespace tessel::collada
