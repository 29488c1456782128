/*
 * Presents a chosen part of an existing renderer's modifiers as a factory. The constructor turns
 * the mask into a list of source positions, and names are looked up through that list; shaders are
 * not supplied here.
 */
#include "tessel/video/CModifierSubsetFactory.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CMaterialRenderer.h"

namespace tessel::video {

CModifierSubsetFactory::CModifierSubsetFactory(const CMaterialRenderer* source, u8 mask) : m_source(source)
{
    const u8 count = source != nullptr ? source->getModifierBitCount() : 0;
    for (u8 i = 0; i < count && i < 8; ++i) {
        if ((mask & (1u << i)) != 0) {
            // Closes the gaps in the mask: 0b1010 on a source of four modifiers stores positions 1
            // and 3, so index 1 here names modifier 3 there.
            m_positions[m_count++] = i;
        }
    }
}

const char* CModifierSubsetFactory::getTechniqueModifierName(u8 index) const
{
    // Also covers a null source, which leaves the count at 0, so m_source is not touched below.
    if (index >= m_count) {
        os::Printer::logf(ELL_ERROR, "CModifierSubsetFactory: modifier overflow (%u of %u)", index, m_count);
        return nullptr;
    }
    return m_source->getTechniqueModifierName(m_positions[index]).c_str();
}

std::optional<boost::intrusive_ptr<IShaderProgram>> CModifierSubsetFactory::getShader(u8 /*baseTechnique*/, u8 /*pass*/,
                                                                                      u8 /*mask*/,
                                                                                      IShaderProgram* /*program*/,
                                                                                      SPassState /*state*/)
{
    os::Printer::logf(ELL_ERROR, "CModifierSubsetFactory::getShader should not come here");
    // An empty optional, as opposed to an engaged one holding a null program.
    return std::nullopt;
}

}  // namespace tessel::video
