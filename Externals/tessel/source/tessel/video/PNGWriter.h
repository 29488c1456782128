#pragma once

#include "tessel/video/IImageWriter.h"

namespace tessel::video {

// Writes images of integer formats as PNG files through libpng.
class PNGWriter : public IImageWriter {
public:
    bool isAWriteableFileExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 parameter) const override;
    // PNG files hold whole images only.
    bool writeData(io::IWriteFile* /*file*/, const STextureDesc& /*desc*/, const void* const* /*levels*/,
                   u8 /*levelCount*/, u32 /*parameter*/) const override
    {
        return false;
    }
};

}  // namespace tessel::video
