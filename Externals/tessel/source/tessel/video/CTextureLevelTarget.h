#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

class ITexture;

// Where a reader puts one (face, level) of the file and where that level
// goes in the texture. A level is read straight into the texture's storage
// when the caller allows it and the texture stores the level in exactly the
// file's bytes; otherwise into a staging buffer of the file's level-0 size,
// from which the caller converts.
class CTextureLevelTarget {
public:
    CTextureLevelTarget(ITexture* texture, u32 stagingSize, bool direct, u32 fileFormat);
    ~CTextureLevelTarget();
    CTextureLevelTarget(const CTextureLevelTarget&) = delete;
    CTextureLevelTarget& operator=(const CTextureLevelTarget&) = delete;

    // Maps (face, level) of the texture, releasing the previous mapping, and
    // answers the memory the reader fills; null when either is unavailable.
    u8* getReadPointer(u8 face, u8 level);
    // The mapped texture memory of the last request.
    u8* getTexturePointer() const { return m_texturePointer; }
    // The buffer staged levels are read into.
    u8* getStaging() const { return m_staging; }
    // The last level went to the staging buffer and still needs converting.
    bool isStaged() const { return m_staged; }
    // Releases the current mapping.
    void release();

private:
    ITexture* m_texture;
    u32 m_stagingSize;
    u8* m_staging = nullptr;
    u8* m_texturePointer = nullptr;
    bool m_direct;
    bool m_staged = false;
    bool m_mapped = false;
    u32 m_fileFormat;
};

}  // namespace tessel::video
