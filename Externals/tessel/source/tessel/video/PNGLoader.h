#pragma once

#include "tessel/video/IImageLoader.h"

namespace tessel::video {

// Reads PNG files through libpng: whole images as 8-bit RGB or RGBA, and
// the single level straight into textures.
class PNGLoader : public IImageLoader {
public:
    // Only the text after the last '.' counts: ".png" or ".PNG".
    bool isALoadableFileExtension(const char* fileName) const override;
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool canLoadImages() const override { return true; }
    bool loadHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadData(io::IReadFile* file, const STextureDesc& desc,
                  const boost::intrusive_ptr<ITexture>& texture) const override;
};

}  // namespace tessel::video
