/*
 * Builds the shader of a pass when technique modifiers are switched on. Each bit of a mask stands
 * for one modifier record in the modifier block; the chosen records are merged in order into
 * shader files, defines and render state, and the pass shader is created with the result.
 * setCurrentTechnique has to name the technique before getShader is called. Modifier data is read
 * through m_database, the technique through the database set with it.
 */
#include "tessel/collada/CColladaMaterialRendererFactory.h"

#include <cstring>

#include "tessel/collada/ColladaMaterialRenderers.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/RenderStateOverrides.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

namespace {

namespace lay = res::layout;

}  // namespace

CColladaMaterialRendererFactory::CColladaMaterialRendererFactory(video::IShaderManager* shaders,
                                                                 const CColladaDatabase& db, CColladaFactory& factory,
                                                                 const u8* modifiers)
    : m_shaders(shaders), m_database(db), m_factory(factory), m_modifiers(modifiers)
{
}

// The technique data is read again in each getShader call, so it must stay loaded until then. With
// a null database or technique getShader returns nothing.
void CColladaMaterialRendererFactory::setCurrentTechnique(const CColladaDatabase* db, const u8* effect,
                                                          const u8* technique)
{
    m_currentDatabase = db;
    m_currentEffect = effect;
    m_currentTechnique = technique;
}

// The count is cut to MAX_MODIFIERS, with an error in the log, so callers can size their tables by
// that limit.
u8 CColladaMaterialRendererFactory::getTechniqueModifierCount() const
{
    if (m_modifiers == nullptr || hasNoTechniqueModifiers()) {
        return 0;
    }
    const u8 count = m_modifiers[lay::ModifierBlockCount];
    if (count > video::CMaterialRendererManager::MAX_MODIFIERS) {
        os::Printer::logf(ELL_ERROR, "%s: %u technique modifiers, only the first %u are used", m_database.getFileName(),
                          static_cast<unsigned>(count),
                          static_cast<unsigned>(video::CMaterialRendererManager::MAX_MODIFIERS));
        return video::CMaterialRendererManager::MAX_MODIFIERS;
    }
    return count;
}

const char* CColladaMaterialRendererFactory::getTechniqueModifierName(u8 index) const
{
    if (m_modifiers == nullptr || index >= m_modifiers[lay::ModifierBlockCount]) {
        ZKF_ASSERT_MSG(false, "invalid modifier query");
        return nullptr;
    }
    // The range asked for ends with the wanted entry: index 2 needs 12 bytes and reads the last
    // four of them.
    const u8* names = m_database.getSelfRelative(m_modifiers + lay::ModifierBlockNames, 4u * (index + 1u));
    return names != nullptr ? m_database.getString(names + 4u * index) : nullptr;
}

// A block whose present word is 0 counts the same as no block.
bool CColladaMaterialRendererFactory::hasNoTechniqueModifiers() const
{
    return m_modifiers == nullptr || core::loadBytes<u32>(m_modifiers + lay::ModifierBlockPresent) == 0;
}

// Follows two self-relative steps: from the table field to an array of four-byte entries, and from
// the entry to the record. The range checked includes the first 8 bytes of the render-state
// overrides, which getShader needs to find their full size. m_modifiers must not be null.
const u8* CColladaMaterialRendererFactory::recordAt(u32 table, u32 index) const
{
    const u8* pointers = m_database.getSelfRelative(m_modifiers + table, 4u * (index + 1u));
    return pointers != nullptr ? m_database.getSelfRelative(pointers + 4u * index, lay::ModifierOverrides + 8u)
                               : nullptr;
}

// Returns a shader or nullopt, never an optional that holds a null pointer. The modifiers are
// collected first, then merged, and the pass is looked up last.
std::optional<boost::intrusive_ptr<video::IShaderProgram>> CColladaMaterialRendererFactory::getShader(
    u8 /*baseTechnique*/, u8 pass, u8 mask, video::IShaderProgram* /*program*/, SPassState state)
{
    if (hasNoTechniqueModifiers()) {
        ZKF_ASSERT_MSG(false, "should never come here, logic error!!");
        return std::nullopt;
    }
    if (m_currentDatabase == nullptr || m_currentTechnique == nullptr) {
        return std::nullopt;
    }
    std::vector<const u8*> records;
    const u32 combinations = core::loadBytes<u32>(m_modifiers + lay::ModifierBlockCombinationCount);
    // Only 1 to 255 combinations are accepted; any other count leaves masks null and the loop
    // below does not run.
    const u8* masks = combinations != 0 && combinations < 256
                          ? m_database.getSelfRelative(m_modifiers + lay::ModifierBlockCombinationMasks, combinations)
                          : nullptr;
    for (u32 c = 0; masks != nullptr && c < combinations; ++c) {
        // A combination fits when all its bits are in the mask; a zero mask would fit everything
        // and is passed over. With mask 0b0111 and a combination 0b0011, its record is used and
        // 0b0100 remains for the single records. Only the first fit is considered.
        if (masks[c] != 0 && (masks[c] & mask) == masks[c]) {
            if (const u8* record = recordAt(lay::ModifierBlockCombinations, c)) {
                records.push_back(record);
                // The bits are cleared only when the record was found; otherwise the single
                // records of those modifiers are used instead.
                mask = static_cast<u8>(mask & ~masks[c]);
            }
            break;
        }
    }
    const u32 modifierCount = m_modifiers[lay::ModifierBlockCount];
    for (u32 bit = 0; bit < 8; ++bit) {
        if (((mask >> bit) & 1u) == 0) {
            continue;
        }
        // A bit at or past the modifier count has no record, and the whole request fails instead
        // of dropping that modifier.
        const u8* record = bit < modifierCount ? recordAt(lay::ModifierBlockRecords, bit) : nullptr;
        if (record == nullptr) {
            os::Printer::logf(ELL_ERROR, "%s: no record for technique modifier %u", m_database.getFileName(), bit);
            return std::nullopt;
        }
        records.push_back(record);
    }

    SPassShaderOverrides overrides;
    // The order matters: a later record replaces the file of an earlier one and overwrites defines
    // of the same name.
    for (const u8* record : records) {
        for (u32 stage = 0; stage < 2; ++stage) {
            const u8* entry = record + stage * lay::ModifierStageSize;
            const char* file = m_database.getString(entry);
            // An empty file name keeps the file chosen by an earlier record, if there is one.
            if (file != nullptr && *file != '\0') {
                overrides.files[stage] = file;
            }
            // Clears what earlier records defined before this record adds its own. The flag
            // carries the request on to createPassShader.
            if (record[lay::ModifierDropDefines + stage] != 0) {
                overrides.defines[stage].clear();
                overrides.dropDefines[stage] = true;
            }
            const u32 count = core::loadBytes<u32>(entry + lay::ModifierStageDefines);
            for (u32 d = 0; d < count; ++d) {
                const u8* define =
                    m_database.getArrayElement(entry + lay::ModifierStageDefines, lay::ModifierDefineSize, d);
                const char* name = define != nullptr ? m_database.getString(define) : nullptr;
                // The first define that cannot be read ends the list for this stage; those already
                // added stay.
                if (name == nullptr) {
                    break;
                }
                const char* value = m_database.getString(define + 4);
                overrides.defines[stage][name] = value != nullptr ? value : "";
            }
        }
        if (state.renderState != nullptr) {
            const u8* overridesRecord = record + lay::ModifierOverrides;
            // The masks say how long the record is; it must lie in the file.
            const size_t size = video::getRenderStateOverrideSize(overridesRecord, 8);
            // A record that does not fit in the file gets a room of 0. A failure here is logged,
            // and the remaining records are still merged.
            const size_t room = m_database.contains(overridesRecord, static_cast<u32>(size)) ? size : 0;
            if (video::applyRenderStateOverrides(overridesRecord, *state.renderState, room) == nullptr) {
                os::Printer::logf(ELL_ERROR, "%s: a technique modifier's render-state overrides leave the file",
                                  m_database.getFileName());
            }
        }
    }
    const u32 passCount = core::loadBytes<u32>(m_currentTechnique + lay::EffectTechniquePasses);
    // The pass is read from the technique's own database, which need not be the one that holds the
    // modifiers.
    const u8* passRecord = pass < passCount
                               ? m_currentDatabase->getArrayElement(m_currentTechnique + lay::EffectTechniquePasses,
                                                                    lay::EffectPassSize, pass)
                               : nullptr;
    if (passRecord == nullptr) {
        return std::nullopt;
    }
    boost::intrusive_ptr<video::IShaderProgram> shader =
        createPassShader(m_shaders, *m_currentDatabase, m_currentEffect, m_currentTechnique, passRecord, &overrides);
    if (!shader) {
        return std::nullopt;
    }
    return shader;
}

}  // namespace tessel::collada
