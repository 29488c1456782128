#pragma once

#include "tessel/video/IImageLoader.h"

namespace tessel::video {

// Reads DirectDraw Surface files: formats described by channel masks or
// named by a FourCC, with complete mip chains, cube maps and volumes.
// Textures are filled straight from the file; whole images are made of the
// three S3TC FourCCs only.
class DDSLoader : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* fileName) const override;
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool canLoadImages() const override { return true; }
    bool loadHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadData(io::IReadFile* file, const STextureDesc& desc,
                  const boost::intrusive_ptr<ITexture>& texture) const override;
};

}  // namespace tessel::video
