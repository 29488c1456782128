#pragma once

#include "tessel/video/IImageLoader.h"

namespace tessel::video {

// Reads version-2 PVR files, the main container of PVRTC and the other GPU
// formats: whole mip chains, cube maps and volumes, twiddled block formats.
// Textures are filled straight from the file; whole images are made of one
// surface of the pixel types that have an image format.
class PVRLoader : public IImageLoader {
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
