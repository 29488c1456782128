/*
 * Maps one level of a texture at a time and chooses whether a reader fills it directly or through
 * a staging buffer. The buffer is allocated for the first staged level and reused until
 * destruction, while a mapping ends with release, the next request or destruction.
 */
#include "CTextureLevelTarget.h"

#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/loadTextureData.h"
#include "zkf/mem/MemoryImpl.h"

namespace tessel::video {

namespace {

// Staging buffers are counted as the engine's tracked allocations.
constexpr uint32_t STAGING_ALLOCATION_FLAGS = 4096;

}  // namespace

CTextureLevelTarget::CTextureLevelTarget(ITexture* texture, u32 stagingSize, bool direct, u32 fileFormat)
    : m_texture(texture), m_stagingSize(stagingSize), m_direct(direct), m_fileFormat(fileFormat)
{
}

CTextureLevelTarget::~CTextureLevelTarget()
{
    release();
    ::MemoryImpl::Free(m_staging);
}

void CTextureLevelTarget::release()
{
    if (m_mapped) {
        unmapTextureData(m_texture);
        m_mapped = false;
    }
    m_texturePointer = nullptr;
}

u8* CTextureLevelTarget::getReadPointer(u8 face, u8 level)
{
    release();
    m_texturePointer = static_cast<u8*>(mapTextureData(m_texture, face, level));
    if (!m_texturePointer) {
        return nullptr;
    }
    m_mapped = true;
    const core::dimension2di size = m_texture->getLevelDimension(level);
    // The shift can reach 0 for small levels, so the depth is raised to 1 below: depth 4 at level
    // 3 gives 4 >> 3 = 0, then 1.
    const u32 depth = static_cast<u32>(m_texture->getDepth()) >> level;
    const u32 fileLevelSize = computeLayeredImageSize(m_fileFormat, static_cast<u32>(size.Width),
                                                      static_cast<u32>(size.Height), depth > 0 ? depth : 1u);
    m_staged = !m_direct || m_texture->getLevelSize(level) != fileLevelSize;
    if (!m_staged) {
        return m_texturePointer;
    }
    if (!m_staging) {
        m_staging = static_cast<u8*>(::MemoryImpl::AllocWithFlags(m_stagingSize, STAGING_ALLOCATION_FLAGS));
    }
    // A level larger than the buffer is refused with null, although the texture stays mapped until
    // release.
    return fileLevelSize <= m_stagingSize ? m_staging : nullptr;
}

}  // namespace tessel::video
