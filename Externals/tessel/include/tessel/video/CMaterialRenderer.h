#pragma once

#include <string>
#include <vector>

#include "tessel/IReferenceCountedBase.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/SRenderPass.h"

namespace tessel::video {

// An effect: techniques indexed by an 8-bit index, each a run of passes in
// the renderer's array of all passes (a pass's global index is its position
// there). The low `modifierBitCount` bits of a technique index are modifiers
// and the upper bits the base technique.
class CMaterialRenderer : public IReferenceCountedBase {
public:
    struct STechnique {
        std::string name;
        u8 passCount = 0;
    };

    // Every technique has at least one pass; at most 255 techniques.
    CMaterialRenderer(const char* name, const std::vector<STechnique>& techniques, u8 modifierBitCount);

    CMaterialRenderer(const CMaterialRenderer&) = delete;
    CMaterialRenderer& operator=(const CMaterialRenderer&) = delete;

    const std::string& getName() const { return m_name; }
    u8 getTechniqueCount() const { return static_cast<u8>(m_techniques.size()); }
    u8 getModifierBitCount() const { return m_modifierBitCount; }
    u8 getBaseTechniqueCount() const { return static_cast<u8>(getTechniqueCount() >> m_modifierBitCount); }
    u8 getPassCount(u8 technique) const
    {
        return technique < m_techniques.size() ? m_techniques[technique].passCount : 0;
    }

    // 0xFF when no technique has that name.
    u8 getTechniqueID(const char* name) const;

    // The state of a pass; a technique or pass that does not exist is
    // reported and answered with the default state.
    const SRenderState& getRenderState(u8 technique, u8 pass) const;
    // Copies the whole state into the pass and marks it changed.
    bool setRenderState(u8 technique, u8 pass, const SRenderState& state);

    const SRenderPass* getPass(u8 technique, u8 pass) const;

private:
    struct STechniqueEntry {
        std::string name;
        u16 firstPass;
        u8 passCount;
    };

    u32 passIndex(u8 technique, u8 pass) const;

    std::string m_name;
    std::vector<STechniqueEntry> m_techniques;
    std::vector<SRenderPass> m_passes;
    u8 m_modifierBitCount;
};

inline void intrusive_ptr_release(const CMaterialRenderer* renderer)
{
    if (renderer->drop()) {
        delete renderer;
    }
}

}  // namespace tessel::video
