#pragma once

#include "tessel/video/IImageLoader.h"

namespace tessel::video {

// Reads Windows bitmaps with the 40-byte information header: 1-, 4- and
// 8-bit palettes (also run-length encoded), 16- and 32-bit with or without
// bit fields, and 24-bit files.
class BMPLoader : public IImageLoader {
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
