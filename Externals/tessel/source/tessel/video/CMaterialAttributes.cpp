/*
 * Writes a material into an attribute set: identifying strings first, then the technique choice as
 * enumerations and flags, then the parameter values. serializeAttributes drives the sequence and
 * calls serializeParameters inside its own group. A technique index keeps the base technique in
 * its high bits and one on/off bit per modifier below them, and the lists are built from that
 * layout.
 */
#include <mutex>
#include <string>
#include <vector>

#include "MaterialParameterDump.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/IAttributes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

namespace {

// Falls back from the shared name to the raw text to an empty string. It never returns null, which
// would end an enumeration list early.
const char* techniqueName(const CMaterialRenderer& renderer, u8 technique)
{
    const CMaterialRenderer::STechniqueEntry* entry = renderer.getTechnique(technique);
    if (entry == nullptr) {
        return "";
    }
    if (!entry->name.isNull()) {
        return entry->name.c_str();
    }
    return entry->text != nullptr ? entry->text : "";
}

}  // namespace

void CMaterial::serializeParameters(io::IAttributes* out, const io::SAttributeReadWriteOptions* options) const
{
    if (m_renderer) {
        serializeMaterialParameters(out, *m_renderer, m_values, options);
    }
}

void CMaterial::serializeAttributes(io::IAttributes* out, const io::SAttributeReadWriteOptions* options) const
{
    if (out == nullptr) {
        return;
    }
    out->addString("Name", m_name != nullptr ? m_name : "", 1);
    const CMaterialRenderer* renderer = m_renderer.get();
    out->addString("Material Renderer", renderer != nullptr ? renderer->getName() : "", 1);
    std::string file;
    // The file stays empty when there is no renderer or no file manager instance.
    if (renderer != nullptr) {
        if (const collada::CColladaResFileManager* files = collada::CColladaResFileManager::getInstance()) {
            file = files->findFileDefiningEffect(renderer->getName());
        }
    }
    out->addString("BDAE File", file.c_str(), 1);
    if (renderer == nullptr) {
        return;
    }

    // Enumeration lists end with a null.
    const u8 modifierBits = renderer->getModifierBitCount();
    std::vector<const char*> names;
    for (u32 base = 0; base < renderer->getBaseTechniqueCount(); ++base) {
        // Shifting leaves every modifier bit clear: with 2 modifier bits, base 3 is looked up as
        // technique 12.
        names.push_back(techniqueName(*renderer, u8(base << modifierBits)));
    }
    names.push_back(nullptr);
    out->addEnum("BaseTechnique", getBaseTechnique(), names.data(), 0);

    if (modifierBits != 0) {
        out->beginGroup("Technique Modifiers");
        for (u8 m = 0; m < modifierBits; ++m) {
            const core::SSharedString& name = renderer->getTechniqueModifierName(m);
            // Bit m of the technique index is modifier m, so index 13 with 2 modifier bits reports
            // modifier 0 on and modifier 1 off.
            out->addBool(name.isNull() ? "" : name.c_str(), (m_technique & (1u << m)) != 0, 0);
        }
        out->endGroup();
    }

    names.clear();
    for (u32 t = 0; t < renderer->getTechniqueCount(); ++t) {
        // Unlike the base list, this one has an entry for each full index, modifier combinations
        // included.
        names.push_back(techniqueName(*renderer, u8(t)));
    }
    names.push_back(nullptr);
    out->addEnum("Used Technique", getTechnique(), names.data(), 1);

    // The renderer manager names no groups yet: the list is empty.
    const char* const noGroups[] = {nullptr};
    out->addEnum("Group", m_group, noGroups, 0);

    out->beginGroup("Parameters");
    serializeParameters(out, options);
    out->endGroup();
}

}  // namespace tessel::video
