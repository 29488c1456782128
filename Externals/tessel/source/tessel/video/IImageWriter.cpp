/*
 * Prepares images and textures for writeData: both entry points fill in a description and a table
 * of level pointers, then pass them on with the file and the parameter. The table only borrows the
 * pointers, so the source must stay alive and unchanged until writeData returns. A null source, or
 * one without pixels in client memory, gives false before writeData is reached.
 */
#include "tessel/video/IImageWriter.h"

#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

bool IImageWriter::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 parameter) const
{
    if (!image || !image->getData()) {
        return false;
    }
    STextureDesc desc;
    desc.type = ETT_2D;
    desc.pixelFormat = image->getPixelFormat();
    desc.width = static_cast<s32>(image->getWidth());
    desc.height = static_cast<s32>(image->getHeight());
    desc.depth = 1;
    desc.hasMipmaps = image->hasMipmaps();
    // A mipmapped 256x64 image gets 9 entries, since the longer side halves eight times before it
    // reaches 1.
    const u8 count =
        desc.hasMipmaps ? static_cast<u8>(getMipmapLevelCount(image->getWidth(), image->getHeight(), 1)) : u8(1);
    const core::SScopedProcessArray<const void*> levels(count);
    if (!levels) {
        return false;
    }
    for (u8 level = 0; level < count; ++level) {
        levels[level] = image->getLevelData(level);
        // A writer would read through a missing level.
        if (levels[level] == nullptr) {
            return false;
        }
    }
    return writeData(file, desc, levels.get(), count, parameter);
}

bool IImageWriter::writeTexture(io::IWriteFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                u32 parameter) const
{
    if (!texture || !texture->getClientData()) {
        return false;
    }
    STextureDesc desc = texture->getDescription();
    const bool topOnly = (texture->getFlags() & ITexture::EF_LEVEL0_ONLY) != 0;
    // With only level 0 in client memory the table has one entry per face, and the description
    // must not promise further levels.
    const u8 levelCount = topOnly ? 1 : texture->getLevelCount();
    desc.hasMipmaps = !topOnly;
    const u32 faceCount = texture->getFaceCount();
    const size_t total = size_t(faceCount) * levelCount;
    if (total == 0) {
        return writeData(file, desc, nullptr, levelCount, parameter);
    }
    const core::SScopedProcessArray<const void*> levels(total);
    if (!levels) {
        return false;
    }
    for (u32 face = 0; face < faceCount; ++face) {
        for (u8 level = 0; level < levelCount; ++level) {
            // Entries are grouped by face: with 3 levels, level 1 of face 2 lands at 2 * 3 + 1 =
            // 7.
            levels[face * levelCount + level] = texture->getData(static_cast<u8>(face), level);
        }
    }
    return writeData(file, desc, levels.get(), levelCount, parameter);
}

}  // namespace tessel::video
