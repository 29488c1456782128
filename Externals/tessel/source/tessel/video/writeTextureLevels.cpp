#include "writeTextureLevels.h"

#include <vector>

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
    for (u8 face = 0; face < texture->getFaceCount(); ++face) {
        for (u8 level = 0; level < levelCount; ++level) {
            levels.push_back(texture->getData(face, level));
        }
    }
    return writer.writeData(file, desc, levels.data(), levelCount, parameter);
}

}  // namespace tessel::video
