#include "tessel/video/CMaterialRenderer.h"

#include "zkf/core/Assert.h"

namespace tessel::video {

namespace {
constexpr u32 kNoPass = 0xFFFFFFFFu;
}  // namespace

CMaterialRenderer::CMaterialRenderer(const char* name, const std::vector<STechnique>& techniques, u8 modifierBitCount)
    : m_name(name != nullptr ? name : ""), m_modifierBitCount(modifierBitCount < 8 ? modifierBitCount : 7)
{
    const size_t count = techniques.size() < 255 ? techniques.size() : 255;
    ZKF_ASSERT_MSG(count == techniques.size(), "renderer \"%s\": %zu techniques, at most 255 kept", m_name.c_str(),
                   techniques.size());
    m_techniques.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const u8 passCount = techniques[i].passCount > 0 ? techniques[i].passCount : 1;
        m_techniques.push_back({techniques[i].name, static_cast<u16>(m_passes.size()), passCount});
        m_passes.resize(m_passes.size() + passCount);
    }
}

u8 CMaterialRenderer::getTechniqueID(const char* name) const
{
    if (name == nullptr) {
        return 0xFF;
    }
    for (size_t i = 0; i < m_techniques.size(); ++i) {
        if (m_techniques[i].name == name) {
            return static_cast<u8>(i);
        }
    }
    return 0xFF;
}

u32 CMaterialRenderer::passIndex(u8 technique, u8 pass) const
{
    if (technique >= m_techniques.size() || pass >= m_techniques[technique].passCount) {
        return kNoPass;
    }
    return m_techniques[technique].firstPass + pass;
}

const SRenderPass* CMaterialRenderer::getPass(u8 technique, u8 pass) const
{
    const u32 index = passIndex(technique, pass);
    return index == kNoPass ? nullptr : &m_passes[index];
}

const SRenderState& CMaterialRenderer::getRenderState(u8 technique, u8 pass) const
{
    static const SRenderState sDefault;
    const u32 index = passIndex(technique, pass);
    ZKF_ASSERT_MSG(index != kNoPass, "renderer \"%s\" has no pass %u in technique %u", m_name.c_str(),
                   static_cast<unsigned>(pass), static_cast<unsigned>(technique));
    return index == kNoPass ? sDefault : m_passes[index].renderState;
}

bool CMaterialRenderer::setRenderState(u8 technique, u8 pass, const SRenderState& state)
{
    const u32 index = passIndex(technique, pass);
    ZKF_ASSERT_MSG(index != kNoPass, "renderer \"%s\" has no pass %u in technique %u", m_name.c_str(),
                   static_cast<unsigned>(pass), static_cast<unsigned>(technique));
    if (index == kNoPass) {
        return false;
    }
    m_passes[index].setRenderState(state);
    return true;
}

}  // namespace tessel::video
