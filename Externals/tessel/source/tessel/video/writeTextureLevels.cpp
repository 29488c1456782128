/*
 * Gathers pointers to the stored levels of a texture or an image, describes their layout and hands
 * both to an image writer. The texels are not copied here, so the source has to keep its data
 * until writeData returns. Missing data is answered with false before the writer is called.
 */
#include "writeTextureLevels.h"

#include <vector>

#include "tessel/video/CImage.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

bool writeTextureLevels(const IImageWriter& writer, io::IWriteFile* file, const boost::intrusive_ptr<ITexture>& texture,
                        u32 parameter)
{
    if (!texture || !texture->getClientData()) {
        return false;
    }
    STextureDesc desc = texture->getDescription();
    const bool topOnly = (texture->getFlags() & ITexture::EF_LEVEL0_ONLY) != 0;
    const u8 levelCount = topOnly ? 1 : texture->getLevelCount();
    desc.hasMipmaps = !topOnly;
    std::vector<const void*> levels;
    // All levels of one face come before the next face. With 6 faces of 3 levels the list has 18
    // entries, and level 1 of face 2 is entry 2 * 3 + 1 = 7. The writer is given the count per
    // face, 3, not 18.
    for (u8 face = 0; face < texture->getFaceCount(); ++face) {
        for (u8 level = 0; level < levelCount; ++level) {
            levels.push_back(texture->getData(face, level));
        }
    }
    return writer.writeData(file, desc, levels.data(), levelCount, parameter);
}

bool writeImageLevels(const IImageWriter& writer, io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                      u32 parameter)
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
    const u32 count = desc.hasMipmaps ? getMipmapLevelCount(image->getWidth(), image->getHeight(), 1) : 1;
    std::vector<const void*> levels;
    for (u32 level = 0; level < count; ++level) {
        levels.push_back(image->getLevelData(level));
        // One missing level gives up the whole image, so the writer never sees a null entry.
        if (!levels.back()) {
            return false;
        }
    }
    return writer.writeData(file, desc, levels.data(), static_cast<u8>(count), parameter);
}

}  // namespace tessel::video
