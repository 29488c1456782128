#pragma once

#include "tessel/video/IImageLoader.h"

namespace tessel::video {

// Reads KTX 1.1 files (OpenGL format enumerants, cube faces, whole mip
// chains) in either byte order, straight into textures: it makes no images.
class KTXLoader : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* fileName) const override;
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool canLoadImages() const override { return false; }
    bool loadHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadData(io::IReadFile* file, const STextureDesc& desc,
                  const boost::intrusive_ptr<ITexture>& texture) const override;
};

}  // namespace tessel::video
