#pragma once

#include "tessel/video/IImageWriter.h"

namespace tessel::video {

// Writes uncompressed 16-, 24- or 32-bit TGA 2.0 files with their footer.
class TGAWriter : public IImageWriter {
public:
    bool isAWriteableFileExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 parameter) const override;
    // Level 0 of a two-dimensional description only.
    bool writeData(io::IWriteFile* file, const STextureDesc& desc, const void* const* levels, u8 levelCount,
                   u32 parameter) const override;
};

}  // namespace tessel::video
