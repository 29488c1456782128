#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The driver's registry of textures. Only the creation-flag word lives here
// so far; loading, naming and the memory budget build on this class.
class CTextureManager {
public:
    CTextureManager() = default;
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // Creation flags given to every texture the manager creates from now on.
    // True when any bit of `flag` is set.
    bool getFlag(u32 flag) const { return (m_creationFlags & flag) != 0; }
    // Sets or clears the bits of `flag` directly.
    void setFlag(u32 flag, bool on)
    {
        if (on) {
            m_creationFlags |= flag;
        } else {
            m_creationFlags &= ~flag;
        }
    }
    u32 getFlags() const { return m_creationFlags; }

private:
    u32 m_creationFlags = 0;
};

}  // namespace tessel::video
