/*
 * Writes a renderer into an attribute tree: name, parameters with their default values, modifier
 * names, then the techniques with their passes. Each beginGroup has its endGroup at the same
 * level, so a return added in between would leave a group open for the caller.
 */
#include <cstdio>

#include "MaterialParameterDump.h"
#include "tessel/io/IAttributes.h"
#include "tessel/video/CMaterialRenderer.h"

namespace tessel::video {

void CMaterialRenderer::serializeParameters(io::IAttributes* out, const io::SAttributeReadWriteOptions* options) const
{
    serializeMaterialParameters(out, *this, m_defaultValues, options);
}

void CMaterialRenderer::serializeAttributes(io::IAttributes* out, const io::SAttributeReadWriteOptions* options) const
{
    if (out == nullptr) {
        return;
    }
    out->addString("Name", m_name, 1);
    out->addInt("Parameter Count", m_parameterCount, 1);
    out->beginGroup("Parameters and Default Values");
    serializeParameters(out, options);
    out->endGroup();

    out->beginGroup("Technique Modifier");
    out->addInt("count", m_modifierBitCount, 1);
    if (m_modifierBitCount != 0) {
        out->beginGroup("names");
        for (u8 m = 0; m < m_modifierBitCount; ++m) {
            // Wide enough, as a renderer keeps at most 7 modifiers.
            char index[8];
            std::snprintf(index, sizeof(index), "%d", int(m));
            const core::SSharedString& name = getTechniqueModifierName(m);
            out->addString(index, name.isNull() ? "" : name.c_str(), 1);
        }
        out->endGroup();
    }
    out->endGroup();

    out->addInt("Technique Count", m_techniqueCount, 1);
    out->beginGroup("Techniques");
    for (u8 t = 0; t < m_techniqueCount; ++t) {
        const STechniqueEntry& technique = m_techniques[t];
        // The interned name can be null, in which case the text stored in the renderer serves.
        const char* name = !technique.name.isNull() ? technique.name.c_str() : technique.text;
        out->beginGroup(name != nullptr ? name : "");
        out->addInt("Id", t, 1);
        for (u8 p = 0; p < technique.passCount; ++p) {
            // The longest text, with a three-digit pass number, takes 9 bytes with its terminator.
            char pass[16];
            std::snprintf(pass, sizeof(pass), "Pass %u", unsigned(p));
            out->beginGroup(pass);
            technique.passes[p].serializeAttributes(out, options);
            out->endGroup();
        }
        out->endGroup();
    }
    out->endGroup();
}

}  // namespace tessel::video
