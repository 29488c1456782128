#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/rect.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"
#include "tessel/video/SColor.h"

namespace tessel::video {

// An image in main memory: one pixel format, a size, the pixels of level 0
// and optionally a table of smaller mipmap levels. Loaders return it, writers
// take it, the texture manager makes textures of it; every change of format
// goes through convertPixels. Memory the image owns comes from new[] and goes
// back with delete[]; adopted blocks must come from new[] too.
class CImage : public IReferenceCounted {
public:
    // Pitch x height bytes of undefined contents, no levels.
    CImage(u32 format, const core::dimension2du& size);
    // With `hasMipmaps` also the buffers of every smaller level down to 1x1.
    CImage(u32 format, const core::dimension2du& size, bool hasMipmaps);
    // Over the caller's `data` (adopt) or over a copy of pitch x height bytes
    // of it. An adopted block is freed with the image when `ownsData` is set;
    // a copy always belongs to the image.
    CImage(u32 format, const core::dimension2du& size, void* data, bool adopt, bool ownsData);
    // Over one block of `dataSize` bytes holding level 0 and up to
    // `levelCount` further levels back to back. Only the levels that lie
    // wholly inside the block are kept (and counted): a short block never
    // yields level pointers past its end.
    CImage(u32 format, const core::dimension2du& size, void* data, u32 dataSize, u32 levelCount, bool adopt,
           bool ownsData);
    // A copy of `source` converted to `format` (level 0; the level buffers
    // are made but not filled). When the conversion is refused the image is
    // empty: format EPF_UNKNOWN, size 0, no data.
    CImage(u32 format, const CImage& source);
    ~CImage() override;

    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    u8* getData() const { return m_data; }
    // Levels 1, 2, ... then a null; null when the image has no table.
    u8* const* getMipLevels() const { return m_mipLevels; }
    // Level 0 is the data; null past the last level.
    u8* getLevelData(u32 level) const;
    core::dimension2du getDimension() const { return {m_width, m_height}; }
    u32 getWidth() const { return m_width; }
    u32 getHeight() const { return m_height; }
    u32 getPitch() const { return m_pitch; }
    u32 getDataSize() const { return m_dataSize; }
    u32 getPixelFormat() const { return m_format; }
    // Levels after level 0.
    u32 getMipLevelCount() const { return m_mipLevelCount; }
    bool hasMipmaps() const { return m_hasMipmaps; }
    bool ownsData() const { return m_ownsData; }

    // Size of `level`: each side halved per level down to 1; a zero side
    // stays 0.
    core::dimension2du getMipLevelSize(u32 level) const;
    // A level-0 pixel for the formats A8, R5G6B5, A1R5G5B5, R8G8B8,
    // A8R8G8B8, B8G8R8A8 and R8G8B8A8; (0, 0, 0, 0) for others and outside.
    SColor getPixel(u32 x, u32 y) const;
    // Every pixel of level 0, as whole 32-bit words over the data (trailing
    // bytes stay), for R5G6B5, A1R5G5B5, A8R8G8B8, B8G8R8A8 and R8G8B8A8.
    void fill(SColor colour);
    // Copies `sourceRect` of level 0 to `position` of `level` of `target`,
    // clipped to `clipRect` (or to the target level) and to this image.
    // PVRTC images copy whole blocks into level 0 of a PVRTC image of their
    // own format and nothing anywhere else.
    void copyTo(CImage* target, const core::vector2di& position, const core::recti& sourceRect,
                const core::recti* clipRect, u32 level = 0) const;
    void copyTo(CImage* target, const core::vector2di& position = {0, 0}, u32 level = 0) const;
    // Fills level 0 of `target` with this image scaled to its size by area
    // averaging; `targetPitch` 0 means the natural pitch.
    void copyToScaled(CImage* target, u32 targetPitch = 0) const;

private:
    void allocateLevelBuffers();
    void clear();
    void copyPVRTCBlocks(CImage* target, const core::vector2di& position, const core::recti& sourceRect) const;

    u8* m_data = nullptr;
    u8** m_mipLevels = nullptr;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_pitch = 0;
    u32 m_dataSize = 0;
    u32 m_format = 0;
    u32 m_mipLevelCount = 0;
    bool m_hasMipmaps = false;
    bool m_ownsData = true;
    // Levels of constructor 4 lie inside m_data and are never freed alone.
    bool m_levelsInBlock = false;
};

}  // namespace tessel::video
