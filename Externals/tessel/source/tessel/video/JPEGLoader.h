#pragma once

#include "tessel/video/IImageLoader.h"

namespace tessel::video {

// Reads baseline and progressive JPEG files through libjpeg: whole images as
// 8-bit RGB, and the single level straight into textures (grey files stay
// one channel there).
class JPEGLoader : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* fileName) const override;
    // Files with a JFIF marker; others are found by their extension.
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool canLoadImages() const override { return true; }
    bool loadHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadData(io::IReadFile* file, const STextureDesc& desc,
                  const boost::intrusive_ptr<ITexture>& texture) const override;
};

}  // namespace tessel::video
