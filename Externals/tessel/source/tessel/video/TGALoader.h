#pragma once

#include "tessel/video/IImageLoader.h"

namespace tessel::video {

// Reads uncompressed and run-length true-colour and greyscale TGA files.
class TGALoader : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* fileName) const override;
    // Files with the TGA 2.0 footer; others are found by their extension.
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool canLoadImages() const override { return true; }
    bool loadHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadData(io::IReadFile* file, const STextureDesc& desc,
                  const boost::intrusive_ptr<ITexture>& texture) const override;
};

}  // namespace tessel::video
