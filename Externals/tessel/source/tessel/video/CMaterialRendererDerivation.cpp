/*
 * Copies the first pass of chosen techniques from a source renderer into a new renderer, keeping
 * just the modifier variants that a mask allows. The work runs inside a creation context that
 * beginMaterialRenderer opens and endMaterialRenderer closes. Within it each technique is begun,
 * given its pass and newly needed parameters, ended, and then bound, because binding needs the
 * definition that endTechnique returns. Two arrays indexed by source parameter id live across all
 * techniques and lead from a source parameter to its new counterpart.
 */
#include <algorithm>
#include <vector>

#include "CMaterialRendererCreationState.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CModifierSubsetFactory.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"

// Renderers made from the first passes of another renderer's techniques.

namespace tessel::video {

boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::createRendererFromTechniques(
    CMaterialRenderer* source, const u8* techniques, u32 count, const char* name, u8 modifierMask)
{
    if (source == nullptr || (techniques == nullptr && count != 0)) {
        return nullptr;
    }
    const u32 n = source->getModifierBitCount();
    // With n = 2 this is 3, so a modifierMask of 6 leaves selected = 2: bits beyond the source's
    // modifiers are dropped.
    const u32 allModifiers = (1u << n) - 1u;
    const u8 selected = static_cast<u8>(modifierMask & allModifiers);
    CModifierSubsetFactory factory(source, selected);
    SCreationContext context;
    if (boost::intrusive_ptr<CMaterialRenderer> existing = beginMaterialRenderer(
            source->getVideoDriver(), name != nullptr ? name : source->getName(), &factory, name != nullptr, context)) {
        return existing;
    }
    if (!context.isOpen()) {
        return nullptr;
    }
    const u16 parameterCount = source->getParameterCount();
    std::vector<bool> added(parameterCount, false);
    std::vector<SParameter*> parameters(parameterCount, nullptr);
    const u32 variants = selected != 0 ? (1u << n) : 1u;
    for (u32 i = 0; i < count; ++i) {
        // With modifiers selected, the entries are base techniques; otherwise they are full
        // technique indices. For n = 2, selected = 2 and an entry of 3, t runs from 12 to 15 and
        // the test below keeps 12 and 14.
        const u32 first = selected != 0 ? static_cast<u32>(techniques[i]) << n : techniques[i];
        for (u32 t = first; t < first + variants && t < source->getTechniqueCount(); ++t) {
            if (selected != 0 && (t & allModifiers & ~static_cast<u32>(selected)) != 0) {
                continue;
            }
            const u8 technique = static_cast<u8>(t);
            const SRenderPass* pass = source->getPass(technique, 0);
            if (pass == nullptr || !context.beginTechnique(source->getTechnique(technique)->text, true)) {
                continue;
            }
            context.beginPass(const_cast<IShaderProgram*>(pass->program), pass->renderState, pass);
            // Declared once, by the first pass that uses them, in id order.
            std::vector<u16> used;
            const u16* ids = pass->getBindingIds();
            for (u32 k = 0; ids != nullptr && k < pass->getBindableCount(); ++k) {
                const u16 id = ids[k];
                if ((id & CMaterialRenderer::GLOBAL_BINDING) == 0 && id < parameterCount && !added[id]) {
                    added[id] = true;
                    used.push_back(id);
                }
            }
            std::sort(used.begin(), used.end());
            for (u16 id : used) {
                const SShaderParameterDef& p = *source->getParameterDef(id);
                parameters[id] = context.addParameter(p.getName(), p.semantic, p.valueType, p.arraySize);
            }
            const STechniqueDefinition* definition =
                context.endTechnique(false, source->getPassLightParameterCount(technique, 0));
            // The loop below reads pass->program, so a pass without one must stop here.
            if (definition == nullptr || pass->program == nullptr) {
                continue;
            }
            const u32* entries = pass->getBoundEntries();
            const u32 materialEntries = static_cast<u32>(pass->getStaticCount()) + pass->getPerDrawCount();
            for (u32 e = 0; entries != nullptr && e < pass->getBoundCount(); ++e) {
                // An entry packs the parameter id in the upper 16 bits, the stage in bits 14 and
                // 15 and the program's parameter index in the low 14. 0x00054003 is id 5, stage 1,
                // index 3.
                const u16 id = static_cast<u16>(entries[e] >> 16);
                const u32 stage = (entries[e] >> 14) & 3u;
                const SShaderParameterDef* q = pass->program->getParameter(stage, entries[e] & 0x3FFFu);
                if (q == nullptr || (q->semantic >= ESPS_TEXTURE_BIAS && q->semantic <= ESPS_TEXTURE_SCALE_OFFSET)) {
                    continue;
                }
                // Static entries come first, then per-draw ones; from this position on, id is a
                // global parameter id and must not index the parameters array.
                if (e >= materialEntries) {
                    context.bindGlobalParameter(id, q->semantic, definition, 0, q->getName(), stage);
                } else if (id < parameterCount && parameters[id] != nullptr) {
                    context.bindParameter(parameters[id], q->semantic, definition, 0, q->getName(), stage);
                }
            }
        }
    }
    return endMaterialRenderer(context);
}

}  // namespace tessel::video
